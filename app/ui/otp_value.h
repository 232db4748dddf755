#pragma once
// The current one-time code of an entry with its countdown, refreshed every second while shown.

#include "vault/otp.h"

#include <QWidget>

class QLabel;
class QTimer;
class SecretClipboard;
class SecretValue;

class OtpValue : public QWidget {
    Q_OBJECT
public:
    // totpText is the entry's "totp" as stored; the code is copied as a secret through clipboard.
    OtpValue(const QString& totpText, SecretClipboard& clipboard, WallClock clock = systemWallClock,
             QWidget* parent = nullptr);

    // Recomputes the code and the countdown from the clock.
    void redraw();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString m_totpText;
    WallClock m_clock;
    QTimer* m_refresh;
    // Kept across redraws, so "Copiado" stays while the view is shown.
    SecretValue* m_code;
    QLabel* m_invalid;
};
