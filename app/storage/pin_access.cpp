#include "storage/pin_access.h"

#include "core/failures.h"
#include "crypto/base64.h"
#include "crypto/secret_json.h"
#include "crypto/vault_crypto.h"

#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <sodium.h>

namespace {

const QString kBoxLabel = QStringLiteral("fv:device-pin:1");
constexpr qint64 kFreeAttempts = 4;
constexpr qint64 kFirstWait = 30;
constexpr qint64 kLongestWait = 3600;
constexpr qint64 kMaxDoublings = 7;

struct Attempts {
    qint64 count = 0;
    qint64 until = 0; // ms since the epoch before which no attempt is accepted
};

// Also what a PIN access that a lock or the end of the screen overtook fails with.
MessageFailure cancelled() {
    return MessageFailure(QStringLiteral("Desbloqueio cancelado."));
}

qint64 integerOr(const Json& object, const char* key, qint64 fallback) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<qint64>() : fallback;
}

Attempts parseAttempts(const std::optional<QString>& text) {
    if (!text) return {};
    const Json record = parseJsonObject(text->toStdString());
    return {std::max<qint64>(0, integerOr(record, "count", 0)), integerOr(record, "until", 0)};
}

QString attemptsText(qint64 count, qint64 until) {
    Json record;
    record["count"] = count;
    record["until"] = until;
    return QString::fromStdString(dumpJson(record));
}

// The 16 salt bytes of a PIN record; anything else means the record was damaged.
SecretBytes recordSalt(const Json& record) {
    const auto salt = record.find("salt");
    if (salt == record.end() || !salt->is_string()) throw MessageFailure(QStringLiteral("Proteção local inválida."));
    SecretBytes bytes;
    try {
        bytes = fromBase64(salt->get_ref<const std::string&>());
    } catch (const MessageFailure&) {
        throw MessageFailure(QStringLiteral("Proteção local inválida."));
    }
    if (bytes.size() != VaultCrypto::kSaltBytes) throw MessageFailure(QStringLiteral("Proteção local inválida."));
    return bytes;
}

// Seals the record's JSON text; the plaintext is wiped on every path.
Json sealRecord(const VaultCrypto& crypto, const Json& record, const SecureKey& key) {
    return crypto.encrypt(secretJsonText(record).view(), key, kBoxLabel);
}

void refuseWhileWaiting(const Attempts& attempts, qint64 now) {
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
    const Json record = parseJsonObject(stored->toStdString());
    if (!jsonIsInteger(jsonMember(record, "version"), 1))
        throw MessageFailure(QStringLiteral("Proteção local incompatível."));

    const std::optional<QString> earlierAttempts = co_await m_store.read(QString::fromLatin1(kAttemptsKey));
    if (!self) throw cancelled();
    refuseWhileWaiting(parseAttempts(earlierAttempts), m_clock());

    QString pin = co_await _ask(false);
    if (!self) throw cancelled();
    SecureKey pinKey = m_crypto.derive(pin, recordSalt(record).view());
    wipeText(pin);

    // Counted from the record as it is now: another instance of the app may have counted
    // attempts while the person typed.
    const std::optional<QString> currentAttempts = co_await m_store.read(QString::fromLatin1(kAttemptsKey));
    if (!self) throw cancelled();
    const Attempts attempts = parseAttempts(currentAttempts);
    refuseWhileWaiting(attempts, m_clock());

    // The attempt counts before its outcome is known, so ending the app meanwhile does not undo it.
    const qint64 attempt = attempts.count + 1;
    const qint64 wait = waitAfterFailure(attempt);
    co_await m_store.write(QString::fromLatin1(kAttemptsKey), attemptsText(attempt, m_clock() + wait * 1000));
    if (!self) throw cancelled();

    Json saved;
    try {
        const SecretBytes plaintext = m_crypto.decrypt(jsonMember(record, "box"), pinKey, kBoxLabel);
        saved = parseJsonObject(plaintext.text());
    } catch (const CryptoFailure&) {
        throw MessageFailure(wrongPinMessage(wait));
    }

    co_await m_store.write(QString::fromLatin1(kAttemptsKey), attemptsText(0, 0));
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
    pinRecord["box"] = sealRecord(m_crypto, record, m_cachedKey);
    co_await m_store.write(QString::fromLatin1(kRecordKey), QString::fromStdString(dumpJson(pinRecord)));
}

QCoro::Task<void> PinAccess::createKey() {
    QPointer<PinAccess> self{this};
    QString pin = co_await _ask(true);
    if (!self) throw cancelled();
    SecretBytes salt(VaultCrypto::kSaltBytes);
    randombytes_buf(salt.data(), salt.size());
    m_cachedKey = m_crypto.derive(pin, salt.view());
    wipeText(pin);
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
