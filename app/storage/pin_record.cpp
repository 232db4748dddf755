/*
 * Turns the text of the two keychain records into checked values and back, and moves the saved
 * access in and out of the sealed box. To open one, the text goes through readPinRecord,
 * pinRecordSalt yields the salt for the key, and openPinBox takes the record with that key. No
 * state is kept between calls.
 */
#include "storage/pin_record.h"

#include "core/failures.h"
#include "crypto/base64.h"
#include "crypto/secret_json.h"
#include "crypto/vault_crypto.h"

#include <algorithm>

namespace {

// Sealing and opening both pass this label, so the two must change together.
const QString kBoxLabel = QStringLiteral("fv:device-pin:1");

qint64 integerOr(const Json& object, const char* key, qint64 fallback) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<qint64>() : fallback;
}

MessageFailure damaged() {
    return MessageFailure(QStringLiteral("Proteção local inválida."));
}

} // namespace

Json readPinRecord(const QString& text) {
    Json record = parseJsonObject(text.toStdString());
    if (!jsonIsInteger(jsonMember(record, "version"), 1))
        throw MessageFailure(QStringLiteral("Proteção local incompatível."));
    return record;
}

// A missing salt, a non-string, broken Base64 and a wrong length all end in the same failure, so
// callers have one case to handle.
SecretBytes pinRecordSalt(const Json& record) {
    const auto salt = record.find("salt");
    if (salt == record.end() || !salt->is_string()) throw damaged();
    SecretBytes bytes;
    try {
        bytes = fromBase64(salt->get_ref<const std::string&>());
    } catch (const MessageFailure&) {
        throw damaged();
    }
    if (bytes.size() != VaultCrypto::kSaltBytes) throw damaged();
    return bytes;
}

Json sealPinBox(const VaultCrypto& crypto, const Json& savedAccess, const SecureKey& pinKey) {
    return crypto.encrypt(secretJsonText(savedAccess).view(), pinKey, kBoxLabel);
}

Json openPinBox(const VaultCrypto& crypto, const Json& record, const SecureKey& pinKey) {
    const SecretBytes plaintext = crypto.decrypt(jsonMember(record, "box"), pinKey, kBoxLabel);
    return parseJsonObject(plaintext.text());
}

PinAttempts readPinAttempts(const std::optional<QString>& text) {
    if (!text) return {};
    const Json record = parseJsonObject(text->toStdString());
    // A negative count is raised to 0 while until is taken as read: {"count": -3, "until": 5000}
    // gives 0 and 5000.
    return {std::max<qint64>(0, integerOr(record, "count", 0)), integerOr(record, "until", 0)};
}

QString pinAttemptsText(const PinAttempts& attempts) {
    Json record;
    record["count"] = attempts.count;
    record["until"] = attempts.until;
    return QString::fromStdString(dumpJson(record));
}
