#include "storage/pin_access.h"

#include "core/failures.h"
#include "crypto/base64.h"
#include "crypto/secret_json.h"
#include "crypto/vault_crypto.h"
#include "storage/pin_record.h"

#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <sodium.h>

namespace {

constexpr qint64 kFreeAttempts = 4;
constexpr qint64 kFirstWait = 30;
constexpr qint64 kLongestWait = 3600;
constexpr qint64 kMaxDoublings = 7;

// Also what a PIN access that a lock or the end of the screen overtook fails with.
MessageFailure cancelled() {
    return MessageFailure(QStringLiteral("Desbloqueio cancelado."));
}

std::optional<PinRefusal> waitStillRunning(const PinAttempts& attempts, qint64 now) {
    const qint64 remaining = attempts.until - now;
    if (remaining <= 0) return std::nullopt;
    return PinRefusal{PinRefusal::Reason::MustWait, (remaining + 999) / 1000};
}

QString sixDigitsOrThrow(const std::optional<QString>& pin) {
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    if (!pin) throw cancelled();
    if (!sixDigits.match(*pin).hasMatch()) throw MessageFailure(QStringLiteral("Use um PIN de 6 dígitos."));
    return *pin;
}

} // namespace

QString pinRefusalText(PinRefusal::Reason reason, qint64 waitSeconds) {
    const QString first = reason == PinRefusal::Reason::WrongPin ? QStringLiteral("PIN incorreto.")
                                                                 : QStringLiteral("Muitas tentativas.");
    if (waitSeconds <= 0) return first + QStringLiteral(" Tente novamente.");
    const QString wait = waitSeconds == 1
                             ? QStringLiteral(" Aguarde 1 segundo para tentar novamente.")
                             : QStringLiteral(" Aguarde %1 segundos para tentar novamente.").arg(waitSeconds);
    return first + wait;
}

// What one PIN question found, shared with the checks it runs: a check may outlive the question
// when a lock closes the dialog meanwhile.
struct PinAccess::Opening {
    // The opened record carries the vault key: wiped here when no caller took it (a lock came in).
    ~Opening() { wipeTexts(saved); }

    Json record;
    bool passed = false;
    Json saved;
    SecureKey key;
};

PinAccess::PinAccess(const VaultCrypto& crypto, PinPrompt prompt, KeychainStore store, WallClock clock, QObject* parent)
    : QObject(parent)
    , m_crypto(crypto)
    , m_prompt(std::move(prompt))
    , m_store(std::move(store))
    , m_clock(std::move(clock)) {}

qint64 PinAccess::waitAfterFailure(qint64 attempt) {
    if (attempt <= kFreeAttempts) return 0;
    const qint64 doublings = std::min(attempt - kFreeAttempts - 1, kMaxDoublings);
    return std::clamp(kFirstWait << doublings, kFirstWait, kLongestWait);
}

QCoro::Task<bool> PinAccess::exists() const {
    return m_store.contains(QString::fromLatin1(kRecordKey));
}

QCoro::Task<Json> PinAccess::read() {
    return open(PinQuestion::Unlock);
}

QCoro::Task<Json> PinAccess::open(PinQuestion question) {
    // A second read meanwhile would count its attempt from the same stored count as the first.
    if (m_reading) throw MessageFailure(QStringLiteral("Já há um desbloqueio por PIN em andamento."));
    m_reading = true;
    struct EndOfRead {
        QPointer<PinAccess> access;
        ~EndOfRead() {
            if (access) access->m_reading = false;
        }
    } endOfRead{this};
    lock();
    const quint64 locks = m_locks;
    QPointer<PinAccess> self{this};

    const std::optional<QString> stored = co_await m_store.read(QString::fromLatin1(kRecordKey));
    if (!self) throw cancelled();
    if (!stored) throw MessageFailure(QStringLiteral("Crie seu PIN ao entrar na conta."));
    auto opening = std::make_shared<Opening>();
    opening->record = readPinRecord(*stored);

    const std::optional<QString> earlierAttempts = co_await m_store.read(QString::fromLatin1(kAttemptsKey));
    if (!self) throw cancelled();
    if (const std::optional<PinRefusal> waiting = waitStillRunning(readPinAttempts(earlierAttempts), m_clock()))
        throw MessageFailure(pinRefusalText(waiting->reason, waiting->waitSeconds));

    const PinCheck checkTyped = [this, opening](QString pin) { return check(std::move(pin), opening); };
    const std::optional<QString> answer = co_await m_prompt(question, checkTyped);
    if (!self || !answer || !opening->passed) throw cancelled();
    if (m_locks == locks) {
        m_cachedKey = std::move(opening->key);
        m_cachedSalt = QString::fromStdString(opening->record.value("salt", std::string()));
    }
    co_return std::move(opening->saved);
}

QCoro::Task<std::optional<PinRefusal>> PinAccess::check(QString pin, std::shared_ptr<Opening> opening) {
    const WipedOnExit wipePin(pin); // also when the record turns out damaged
    QPointer<PinAccess> self{this};
    sixDigitsOrThrow(pin);
    SecureKey pinKey = m_crypto.derive(pin, pinRecordSalt(opening->record).view());
    wipeText(pin); // at once: the rest of the check awaits the keychain

    // Counted from the record as it is now: another instance of the app may have counted
    // attempts while the person typed.
    const std::optional<QString> currentAttempts = co_await m_store.read(QString::fromLatin1(kAttemptsKey));
    if (!self) throw cancelled();
    const PinAttempts attempts = readPinAttempts(currentAttempts);
    if (const std::optional<PinRefusal> waiting = waitStillRunning(attempts, m_clock())) co_return waiting;

    // The attempt counts before its outcome is known, so ending the app meanwhile does not undo it.
    const qint64 attempt = attempts.count + 1;
    const qint64 wait = waitAfterFailure(attempt);
    co_await m_store.write(QString::fromLatin1(kAttemptsKey), pinAttemptsText({attempt, m_clock() + wait * 1000}));
    if (!self) throw cancelled();

    Json saved;
    try {
        saved = openPinBox(m_crypto, opening->record, pinKey);
    } catch (const CryptoFailure&) {
        co_return PinRefusal{PinRefusal::Reason::WrongPin, wait};
    }

    co_await m_store.write(QString::fromLatin1(kAttemptsKey), pinAttemptsText({}));
    if (!self) throw cancelled();
    opening->saved = std::move(saved);
    opening->key = std::move(pinKey);
    opening->passed = true;
    co_return std::nullopt;
}

QCoro::Task<void> PinAccess::save(Json record) {
    const WipeTextMembers wipeRecord(record); // it carries the vault key
    QPointer<PinAccess> self{this};
    if (m_cachedKey.isNull()) {
        const bool pinExists = co_await exists();
        if (!self) throw cancelled();
        if (pinExists)
            co_await open(PinQuestion::Confirm); // only for the key it caches
        else
            co_await createKey();
        if (!self) throw cancelled();
    }
    // A lock that came in while the PIN was asked leaves nothing to seal with.
    if (m_cachedKey.isNull()) throw cancelled();

    Json pinRecord;
    pinRecord["version"] = 1;
    pinRecord["salt"] = m_cachedSalt.toStdString();
    pinRecord["box"] = sealPinBox(m_crypto, record, m_cachedKey);
    co_await m_store.write(QString::fromLatin1(kRecordKey), QString::fromStdString(dumpJson(pinRecord)));
}

QCoro::Task<void> PinAccess::createKey() {
    QPointer<PinAccess> self{this};
    const PinCheck nothingToCheck; // a new PIN opens nothing yet
    const std::optional<QString> chosen = co_await m_prompt(PinQuestion::Choose, nothingToCheck);
    QString pin = sixDigitsOrThrow(chosen);
    const WipedOnExit wipePin(pin);
    if (!self) throw cancelled();
    SecretBytes salt(VaultCrypto::kSaltBytes);
    randombytes_buf(salt.data(), salt.size());
    m_cachedKey = m_crypto.derive(pin, salt.view());
    m_cachedSalt = toBase64(salt.view());
}

QCoro::Task<void> PinAccess::forget() {
    QPointer<PinAccess> self{this};
    co_await m_store.remove(QString::fromLatin1(kRecordKey));
    if (!self) throw cancelled();
    co_await m_store.remove(QString::fromLatin1(kAttemptsKey));
    if (!self) throw cancelled();
    lock();
}

void PinAccess::lock() {
    ++m_locks;
    m_cachedKey.release();
    m_cachedSalt.clear();
}
