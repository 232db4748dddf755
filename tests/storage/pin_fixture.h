#pragma once
// What the PIN and device-access tests share: a PIN prompt that answers from a script, and a PIN
// record sealed once per run (every derivation costs a third of a second).

#include "crypto/vault_crypto.h"
#include "fixtures/scripted_pin.h"
#include "storage/pin_access.h"

#include <QList>
#include <chrono>

// Answers PIN questions from a script and remembers each question; with a delay, each PIN is
// typed after a real wait, as a person's is.
class ScriptedPinPrompt {
public:
    PinScript answers;
    QList<PinQuestion> asked;
    QStringList refusals;
    std::chrono::milliseconds delay{0};

    PinPrompt function() {
        return [this](PinQuestion question, PinCheck check) {
            asked.append(question);
            return answerPinFromScript(answers, std::move(check), refusals, delay);
        };
    }
};

inline const QString kRightPin = QStringLiteral("123456");
inline const QString kWrongPin = QStringLiteral("000000");

// A saved access record as the vault screen writes it.
inline Json savedAccess(const QString& token) {
    Json record;
    record["version"] = 1;
    record["uid"] = "user-1";
    record["email"] = "ana@example.com";
    record["token"] = token.toStdString();
    record["ring"] = nullptr;
    record["root"] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
    record["recovery"] = nullptr;
    return record;
}

// The PIN record of savedAccess("token-1") under kRightPin, built from the stored format itself.
inline const Json& pinRecord() {
    static const Json record = [] {
        const VaultCrypto crypto;
        const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        const SecureKey key = crypto.derive(kRightPin, salt);
        const std::string text = dumpJson(savedAccess(QStringLiteral("token-1")));
        Json pin;
        pin["version"] = 1;
        pin["salt"] = salt.toBase64().toStdString();
        pin["box"] = crypto.encrypt(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), key,
                                    QStringLiteral("fv:device-pin:1"));
        return pin;
    }();
    return record;
}

inline QString text(const Json& value) {
    return QString::fromStdString(dumpJson(value));
}
