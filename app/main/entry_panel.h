#pragma once
// The sign-in and unlock panel shown while no vault key is held. It keeps no state of its own:
// every redraw reads the vault screen's state.

#include "main/vault_screen_state.h"

#include <QWidget>

class QLabel;

class EntryPanel : public QWidget {
    Q_OBJECT
public:
    explicit EntryPanel(QWidget* parent = nullptr);
    void redraw(const VaultScreenState& state);

    static QString heading(const VaultScreenState& state);
    static QString subheading(const VaultScreenState& state);

private:
    QLabel* m_heading = nullptr;
    QLabel* m_subheading = nullptr;
};
