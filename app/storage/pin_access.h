#pragma once
// Saved access sealed under a 6-digit PIN, for devices without an owner check (and, once a PIN
// record exists, from then on). Every attempt is counted in the keychain before the PIN is
// checked, and from the fifth failure in a row each further try must wait, doubling up to an
// hour. The key of a successful entry is kept until lock(), so a save in the same unlocked
// session does not ask again.

#include "crypto/secure_key.h"
#include "core/json.h"
#include "core/wall_clock.h"
#include "platform/keychain_store.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <optional>

class VaultCrypto;

// Asks the person for the PIN; create is true while one is being chosen. Nothing when cancelled.
using PinPrompt = std::function<QCoro::Task<std::optional<QString>>(bool create)>;

class PinAccess : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kRecordKey = "pin_account";
    static constexpr const char* kAttemptsKey = "pin_attempts";

    // store is the keychain service that holds the PIN record and the attempt record.
    PinAccess(const VaultCrypto& crypto, PinPrompt prompt, KeychainStore store, WallClock clock,
              QObject* parent = nullptr);

    // Seconds to wait after attempt number `attempt` (1 = the first since the last success) fails.
    static qint64 waitAfterFailure(qint64 attempt);

    QCoro::Task<bool> exists() const;
    // Asks the PIN and opens the saved access record with it.
    QCoro::Task<Json> read();
    // Seals the record under the cached key; without one, asks the PIN (creating it when there is
    // no PIN record yet).
    QCoro::Task<void> save(Json record);
    // Deletes the PIN record and the attempt record, and drops the cached key.
    QCoro::Task<void> forget();
    // Drops the cached key and its salt.
    void lock();

private:
    QCoro::Task<QString> _ask(bool create);
    QCoro::Task<void> createKey();

    const VaultCrypto& m_crypto;
    PinPrompt m_prompt;
    KeychainStore m_store;
    WallClock m_clock;
    SecureKey m_cachedKey;
    QString m_cachedSalt; // Base64 of the salt the cached key was derived with
    quint64 m_locks = 0;  // raised by lock(), so a read that a lock overtook keeps no key
};
