#pragma once
// The one way the app puts text on the clipboard. A secret (a password, a one-time code, a
// protected field, a card's number or code) is marked for clipboard histories to skip and is taken
// off again after the chosen time, when the vault locks and when the app quits; but only while the
// clipboard still holds that text, so whatever the person copied since stays. The copy is
// recognised by a keyed hash: no second clear copy of the secret is kept. Other values stay.

#include "core/device_preferences.h"
#include "core/idle_timer.h"
#include "crypto/secure_key.h"

#include <QObject>
#include <array>
#include <chrono>
#include <memory>

class SecretClipboard : public QObject {
    Q_OBJECT
public:
    // timer defaults to a real one.
    explicit SecretClipboard(std::unique_ptr<IdleTimer> timer = {}, QObject* parent = nullptr);
    // Going away is quitting: the secret goes too.
    ~SecretClipboard() override;
    Q_DISABLE_COPY(SecretClipboard)

    // How long a secret copied from now on stays; zero: until the vault locks or the app quits.
    void setClearDelay(std::chrono::seconds delay);
    std::chrono::seconds clearDelay() const { return m_delay; }

    void copySecret(const QString& text);
    void copyText(const QString& text);
    // Takes the last secret off the clipboard if the clipboard still holds it (on lock, on quit).
    void clear();

private:
    using Digest = std::array<unsigned char, 32>;
    Digest digest(const QString& text) const;
    void forget();

    std::unique_ptr<IdleTimer> m_timer;
    std::chrono::seconds m_delay = DevicePreferences::kDefaultClipboardClearDelay;
    // Set while a secret of ours may be on the clipboard.
    SecureKey m_key;
    Digest m_digest{};
};
