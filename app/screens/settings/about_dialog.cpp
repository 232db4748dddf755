/*
 * Shows the app's version and build date, a paragraph on what protects the vault and a list of
 * third-party licences. The constructor fills the body supplied by the base class and leaves the
 * licence list hidden. One button then shows or hides that list through toggleLicences(), and the
 * other accepts the dialog. The list comes from a static function, so it can be read without
 * creating a dialog.
 */
#include "screens/settings/about_dialog.h"

#include "screens/settings/build_info.h"
#include "ui/dialog_layout.h"
#include "ui/text_button.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 460;
constexpr int kSymbolSize = 56;
} // namespace

AboutDialog::AboutDialog(const QString& site, QWidget* parent)
    : FvDismissibleDialog(QStringLiteral("Sobre o Ferrovane"), kWidth, parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    QVBoxLayout* layout = body();

    auto* symbol = new QLabel(this);
    // The image is fitted inside the square without distortion: one of 112 by 84 pixels becomes 56
    // by 42.
    symbol->setPixmap(QPixmap(QStringLiteral(":/assets/simbolo.png"))
                          .scaled(kSymbolSize, kSymbolSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Index 0 puts the symbol above anything the base class has already placed in the body; the
    // other items are appended.
    layout->insertWidget(0, symbol);

    // An ISO build date is shown as day/month/year. Text that does not parse gives an invalid
    // date, and is then shown as it stands.
    const QDate built = QDate::fromString(QString::fromLatin1(build_info::kBuildDate), Qt::ISODate);
    QLabel* version = wrappedLabel(QStringLiteral("version"),
                                   QStringLiteral("Versão %1 · compilada em %2")
                                       .arg(QString::fromLatin1(build_info::kVersion),
                                            built.isValid() ? built.toString(QStringLiteral("dd/MM/yyyy"))
                                                            : QString::fromLatin1(build_info::kBuildDate)),
                                   this);
    version->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(version);

    QLabel* security = wrappedLabel(
        QStringLiteral("security"),
        QStringLiteral("O desbloqueio do dispositivo protege a chave do cofre e a sessão salva. Após sincronizar, o "
                       "cache cifrado permite consultar seus acessos offline. A auditoria independente está "
                       "pendente; veja o estado de segurança em %1/seguranca.")
            .arg(site),
        this);
    // Plain text keeps the label from guessing the format, so nothing in site can be read as
    // markup.
    security->setTextFormat(Qt::PlainText);
    layout->addWidget(security);

    m_licences = wrappedLabel(QStringLiteral("licences"), thirdPartyLicences().join(u'\n'), this);
    // In plain text each line break separates one component from the next; rich text would fold
    // them into spaces.
    m_licences->setTextFormat(Qt::PlainText);
    m_licences->setProperty("role", QStringLiteral("muted"));
    m_licences->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_licences->hide();
    layout->addWidget(m_licences);

    auto* buttons = new QHBoxLayout;
    m_licencesButton = textButton(QStringLiteral("licencesButton"), QStringLiteral("Licenças de terceiros"),
                                  QStringLiteral("outlined"), this);
    buttons->addWidget(m_licencesButton);
    buttons->addStretch(1);
    QPushButton* close =
        textButton(QStringLiteral("closeButton"), QStringLiteral("Fechar"), QStringLiteral("filled"), this);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_licencesButton, &QPushButton::clicked, this, &AboutDialog::toggleLicences);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

QStringList AboutDialog::thirdPartyLicences() {
    return {
        QStringLiteral("Qt 6 — interface e rede — LGPL 3.0"),
        QStringLiteral("QCoro — tarefas assíncronas — MIT"),
        QStringLiteral("QtKeychain — chaveiro do sistema — BSD 3-Clause"),
        QStringLiteral("libsodium — criptografia — ISC"),
        QStringLiteral("nlohmann/json — JSON — MIT"),
        QStringLiteral("simdjson — leitura de JSON — Apache 2.0"),
        QStringLiteral("OpenSSL — conexões seguras — Apache 2.0"),
        QStringLiteral("Manrope — fonte do texto — SIL Open Font License 1.1"),
        QStringLiteral("Material Icons — ícones — Apache 2.0"),
    };
}

// isVisible() is true only when the dialog itself is on screen too, so this works as a toggle only
// while the dialog is open. Before that, each call would take the "show" branch.
void AboutDialog::toggleLicences() {
    const bool show = !m_licences->isVisible();
    m_licences->setVisible(show);
    // The button names what the next click does, not the present state.
    m_licencesButton->setText(show ? QStringLiteral("Ocultar licenças") : QStringLiteral("Licenças de terceiros"));
}
