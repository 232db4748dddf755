#pragma once
// A browser profile as the bridge sees it, scripted: its own key pair (kept across connections, as
// a profile keeps it), the greeting, and sealed requests numbered as the protocol wants. It speaks
// over any byte stream: the bridge's socket, or the standard input and output of the browser host.

#include "bridge/bridge_frames.h"
#include "core/failures.h"
#include "crypto/base64.h"
#include "crypto/secret_bytes.h"
#include "crypto/secure_key.h"
#include "crypto/vault_crypto.h"

#include <QIODevice>
#include <QTest>
#include <functional>
#include <sodium.h>

struct BrowserProfile {
    unsigned char publicKey[crypto_kx_PUBLICKEYBYTES];
    SecretBytes secretKey{crypto_kx_SECRETKEYBYTES};

    BrowserProfile() { crypto_kx_keypair(publicKey, secretKey.data()); }
    QString publicKeyText() const { return toBase64(std::span<const unsigned char>(publicKey)); }
};

class ScriptedBrowser {
public:
    // write sends bytes to the app; device is where its answers arrive; closed says whether the
    // app's side ended.
    ScriptedBrowser(const VaultCrypto& crypto, const BrowserProfile& profile, QIODevice& device,
                    std::function<bool()> closed)
        : m_crypto(crypto)
        , m_profile(profile)
        , m_device(device)
        , m_closed(std::move(closed)) {}

    void sendRaw(const QByteArray& bytes) { m_device.write(bytes); }
    void send(const Json& message) { sendRaw(bridgeFrame(message)); }

    // The next message from the app, or null when none came before the app closed or 5 s passed.
    Json receive() {
        Json message;
        const bool settled = QTest::qWaitFor(
            [&] {
                // Asked first: what the other side wrote before it closed is still read.
                const bool closed = m_closed();
                m_reader.append(m_device.readAll());
                if (std::optional<Json> next = m_reader.next()) {
                    message = std::move(*next);
                    return true;
                }
                return closed;
            },
            5000);
        return settled ? message : Json();
    }

    // Whether the app closed this side within 5 s.
    bool waitClosed() { return QTest::qWaitFor(m_closed, 5000); }

    // Greets the app; keeps the keys agreed with the public key it answers with.
    Json hello(const char* name = "Chromium") {
        send(Json{{"type", "hello"}, {"name", name}, {"public_key", m_profile.publicKeyText().toStdString()}});
        Json answer = receive();
        const std::string appKey = jsonText(answer, "public_key").toStdString();
        if (base64DecodedSize(appKey) != crypto_kx_PUBLICKEYBYTES) return answer;
        m_appPublicKey = QString::fromStdString(appKey);
        const std::vector<unsigned char> server = fromPublicBase64(appKey);
        SecretBytes receiveKey(crypto_kx_SESSIONKEYBYTES);
        SecretBytes sendKey(crypto_kx_SESSIONKEYBYTES);
        if (crypto_kx_client_session_keys(receiveKey.data(), sendKey.data(), m_profile.publicKey,
                                          m_profile.secretKey.data(), server.data()) == 0) {
            m_receiveKey = SecureKey::copyAndWipe(receiveKey.span());
            m_sendKey = SecureKey::copyAndWipe(sendKey.span());
        }
        return answer;
    }

    // The code the browser shows beside the app's question.
    QString pairingCode() const { return VaultCrypto::pairingCode(m_profile.publicKeyText(), m_appPublicKey); }

    // The sealed form of the next request, numbered next unless counter says otherwise.
    Json seal(const Json& request, std::optional<qint64> counter = {}) {
        const qint64 number = counter.value_or(++m_sent);
        const std::string text = dumpJson(request);
        return Json{{"counter", number},
                    {"envelope", m_crypto.encrypt(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                                  m_sendKey, label("browser", number))}};
    }

    // Opens the app's next sealed message; null when none came or it does not open in order.
    Json receiveSealed() {
        const Json sealed = receive();
        if (sealed.is_null() || !jsonIsInteger(jsonMember(sealed, "counter"), m_received + 1)) return {};
        try {
            const SecretBytes text = m_crypto.decrypt(sealed["envelope"], m_receiveKey, label("app", ++m_received));
            return parseJsonObject(text.text());
        } catch (const Failure&) {
            return {};
        }
    }

    // Sends request sealed and answers the app's reply, opened.
    Json ask(Json request) {
        request["id"] = ++m_requests;
        send(seal(request));
        return receiveSealed();
    }

private:
    static QString label(const char* direction, qint64 counter) {
        return QStringLiteral("fv:bridge:1:%1:%2").arg(QLatin1String(direction)).arg(counter);
    }

    const VaultCrypto& m_crypto;
    const BrowserProfile& m_profile;
    QIODevice& m_device;
    std::function<bool()> m_closed;
    BridgeMessageReader m_reader;
    QString m_appPublicKey;
    SecureKey m_receiveKey;
    SecureKey m_sendKey;
    qint64 m_sent = 0;
    qint64 m_received = 0;
    qint64 m_requests = 0;
};
