/*
 * Fills the whole widget with one VaultScreen, using a layout without margins, and gives it the
 * settings read from the environment.
 */
#include "screens/ferrovane.h"

#include "core/settings.h"
#include "screens/vault_screen.h"

#include <QVBoxLayout>

Ferrovane::Ferrovane(const VaultCrypto& crypto, BinaryMessenger* messenger, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ferrovane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_screen = new VaultScreen(crypto, AppSettings::fromEnvironment(), messenger, {}, this);
    layout->addWidget(m_screen);
}
