#pragma once
// Saved access sealed under a 6-digit PIN, for devices without an owner check (and, once a PIN
// record exists, from then on). Every attempt is counted in the keychain before the PIN is
// checked, and from the fifth failure in a row each further try must wait, doubling up to an
// hour. The key of a successful entry is kept until lock(), so a save in the same unlocked
// session does not ask again.

#include "core/json.h"
#include "core/wall_clock.h"
#include "crypto/secure_key.h"
#include "platform/keychain_store.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class VaultCrypto;

// What the PIN is asked for: chosen (typed twice), to unlock the vault, or to confirm a change
// inside an open vault.
enum class PinQuestion { Choose, Unlock, Confirm };

// Why a typed PIN opened nothing, and for how many seconds no other may be tried.
struct PinRefusal {
    enum class Reason { WrongPin, MustWait };
    Reason reason = Reason::WrongPin;
    qint64 waitSeconds = 0;
};

// What a person reads for a refusal, with waitSeconds still to go.
QString pinRefusalText(PinRefusal::Reason reason, qint64 waitSeconds);

// Tries one typed PIN: nothing when it opened the record, otherwise why not.
using PinCheck = std::function<QCoro::Task<std::optional<PinRefusal>>(QString pin)>;

// Asks the person for the PIN. Choosing one (no check): the PIN chosen. Otherwise every PIN typed
// goes through check and the question stays open until one passes; it then answers an empty text.
// Nothing when the person cancelled.
using PinPrompt = std::function<QCoro::Task<std::optional<QString>>(PinQuestion question, PinCheck check)>;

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
    struct Opening;
    // Asks the PIN for question and opens the record with the PIN that passes.
    QCoro::Task<Json> open(PinQuestion question);
    QCoro::Task<std::optional<PinRefusal>> check(QString pin, std::shared_ptr<Opening> opening);
    QCoro::Task<void> createKey();

    const VaultCrypto& m_crypto;
    PinPrompt m_prompt;
    KeychainStore m_store;
    WallClock m_clock;
    SecureKey m_cachedKey;
    QString m_cachedSalt; // Base64 of the salt the cached key was derived with
    quint64 m_locks = 0;  // raised by lock(), so a read that a lock overtook keeps no key
    bool m_reading = false;
};
