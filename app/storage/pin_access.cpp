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

void refuseWhileWaiting(const PinAttempts& attempts, qint64 now) {
    const qint64 remaining = attempts.until - now;
    if (remaining > 0)
        throw MessageFailure(QStringLiteral("Muitas tentativas. Aguarde %1 segundos para tentar novamente.")
                                 .arg((remaining + 999) / 1000));
}

QString wrongPinMessage(qint64 wait) {
    return wait > 0 ? QStringLiteral("PIN incorreto. Aguarde %1 segundos para tentar novamente.").arg(wait)
                    : QStringLiteral("PIN incorreto. Tente novamente.");
}

} // namespace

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
    const Json record = readPinRecord(*stored);

    const std::optional<QString> earlierAttempts = co_await m_store.read(QString::fromLatin1(kAttemptsKey));
    if (!self) throw cancelled();
    refuseWhileWaiting(readPinAttempts(earlierAttempts), m_clock());

    QString pin = co_await _ask(false);
    const WipedOnExit wipePin(pin); // also when the record turns out damaged
    if (!self) throw cancelled();
    SecureKey pinKey = m_crypto.derive(pin, pinRecordSalt(record).view());
    wipeText(pin); // at once: the rest of the read awaits the keychain

    // Counted from the record as it is now: another instance of the app may have counted
    // attempts while the person typed.
    const std::optional<QString> currentAttempts = co_await m_store.read(QString::fromLatin1(kAttemptsKey));
    if (!self) throw cancelled();
    const PinAttempts attempts = readPinAttempts(currentAttempts);
    refuseWhileWaiting(attempts, m_clock());

    // The attempt counts before its outcome is known, so ending the app meanwhile does not undo it.
    const qint64 attempt = attempts.count + 1;
    const qint64 wait = waitAfterFailure(attempt);
    co_await m_store.write(QString::fromLatin1(kAttemptsKey), pinAttemptsText({attempt, m_clock() + wait * 1000}));
    if (!self) throw cancelled();

    Json saved;
    try {
        saved = openPinBox(m_crypto, record, pinKey);
    } catch (const CryptoFailure&) {
        throw MessageFailure(wrongPinMessage(wait));
    }

    co_await m_store.write(QString::fromLatin1(kAttemptsKey), pinAttemptsText({}));
    if (!self) throw cancelled();
    if (m_locks == locks) {
        m_cachedKey = std::move(pinKey);
        m_cachedSalt = QString::fromStdString(record.value("salt", std::string()));
    }
    co_return saved;
}

QCoro::Task<void> PinAccess::save(Json record) {
    const WipeTextMembers wipeRecord(record); // it carries the vault key
    QPointer<PinAccess> self{this};
    if (m_cachedKey.isNull()) {
        const bool pinExists = co_await exists();
        if (!self) throw cancelled();
        if (pinExists)
            co_await read(); // only for the key it caches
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
    QString pin = co_await _ask(true);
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

QCoro::Task<QString> PinAccess::_ask(bool create) {
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    const std::optional<QString> pin = co_await m_prompt(create);
    if (!pin) throw cancelled();
    if (!sixDigits.match(*pin).hasMatch()) throw MessageFailure(QStringLiteral("Use um PIN de 6 dígitos."));
    co_return *pin;
}
