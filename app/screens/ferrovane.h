#pragma once
// The root of App: it holds the one VaultCrypto service and shows its only screen, VaultScreen.

#include "crypto/vault_crypto.h"

#include <QWidget>

class BinaryMessenger;
class VaultScreen;

class Ferrovane : public QWidget {
    Q_OBJECT
public:
    Ferrovane(const VaultCrypto& crypto, BinaryMessenger* messenger, QWidget* parent = nullptr);
    VaultScreen* screen() const { return m_screen; }

private:
    VaultScreen* m_screen = nullptr;
};
