#pragma once
// The sign-in and unlock panel shown while no vault key is held. It keeps no state of its own:
// every redraw reads the vault screen's state.

#include "session/session_state.h"

#include <QWidget>

class QLabel;

class EntryPanel : public QWidget {
    Q_OBJECT
public:
    explicit EntryPanel(QWidget* parent = nullptr);
    void redraw(const VaultSessionState& state);

    static QString heading(const VaultSessionState& state);
    static QString subheading(const VaultSessionState& state);

private:
    QLabel* m_heading = nullptr;
    QLabel* m_subheading = nullptr;
};
