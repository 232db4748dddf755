#include "main/app_start.h"

#include "crypto/vault_crypto.h"
#include "screens/ferrovane.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <sodium.h>

namespace {

void installPortuguese(QApplication& app) {
    // Portuguese (Brazil) is the only locale, whatever the system says.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    static QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);
}

} // namespace

int startApp(BinaryMessenger* messenger, QWidget* host) {
    // 0 is "initialised", 1 "already initialised"; anything else leaves the process without cryptography.
    const int sodium = sodium_init();
    if (sodium != 0 && sodium != 1) return 1;

    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || !host) return 2;
    app->setApplicationDisplayName(QStringLiteral("Ferrovane"));
    installPortuguese(*app);
    FvTheme::applyBase(*app);

    // The single cryptographic service lives as long as the process.
    static const VaultCrypto crypto;
    auto* root = new Ferrovane(crypto, messenger, host);
    if (host->layout()) host->layout()->addWidget(root);
    root->show();
    return 0;
}
