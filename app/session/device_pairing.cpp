// A new device receiving the vault key from a trusted one: it makes a one-off sealed-box key pair,
// registers the public half with the server (as a sign-in approval while signed out, as a pairing
// once signed in), and opens what the trusted device sealed to it. The person compares the code
// both devices show; the device checks what it receives before keeping it.

#include "session/vault_session.h"

#include "core/failures.h"
#include "crypto/vault_key_payload.h"
#include "net/api_client.h"

#include <QUuid>

namespace {

// The id of a new request, made here: the code both devices show covers it, so a server that could
// choose it could search for two keys whose codes match.
QString newRequestId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The server must answer with the request id this device sent, never one of its own.
void requireSameRequestId(const Json& answer, const QString& requestId) {
    if (answerText(answer, "id") != requestId) throw MessageFailure(invalidServerAnswerText());
}

const std::string& sealedKeyText(const Json& answer) {
    const Json& sealed = jsonMember(answer, "sealed_key");
    if (!sealed.is_string()) throw MessageFailure(invalidServerAnswerText());
    return sealed.get_ref<const std::string&>();
}

} // namespace

QCoro::Task<void> VaultSession::loginByDevice() {
    if (m_state.approvalRequest) {
        co_await receiveApproval();
        co_return;
    }
    if (m_state.emailField.isEmpty())
        throw MessageFailure(QStringLiteral("Informe o e-mail da conta para solicitar autorização."));
    QPointer<VaultSession> self{this};
    m_state.approvalKeyPair.release();
    BoxKeyPair pair = BoxKeyPair::generate();
    const QString publicKey = pair.publicKeyText();
    const QString requestId = newRequestId();

    Json body = Json::object();
    body["id"] = requestId.toStdString();
    body["email"] = m_state.emailField.toStdString();
    body["public_key"] = publicKey.toStdString();
    body["device_name"] = deviceName().toStdString();
    Json answer = co_await api(QStringLiteral("/auth/approvals/start"), QStringLiteral("POST"), std::move(body));
    if (!self) co_return;
    requireSameRequestId(answer, requestId);
    const QString code = VaultCrypto::pairingCode(publicKey, requestId);
    m_state.approvalKeyPair = std::move(pair);
    m_state.approvalRequest = std::move(answer);
    m_state.message = QStringLiteral("No aparelho conectado, abra Dispositivos e confira o código %1. "
                                     "A solicitação vale 5 minutos.")
                          .arg(code);
    emit changed();
}

QCoro::Task<void> VaultSession::receiveApproval() {
    QPointer<VaultSession> self{this};
    const quint64 lockEpoch = m_state.lockEpoch;
    const Json request = *m_state.approvalRequest;
    const QString requestId = answerText(request, "id");
    Json answer = co_await api(QStringLiteral("/auth/approvals/receive"), QStringLiteral("POST"), request);
    // Cancelled meanwhile: the person no longer wants this sign-in, and its key pair is gone.
    if (!self || m_state.approvalRequest != request) co_return;
    if (!jsonFlag(jsonMember(answer, "ready"))) {
        m_state.message = QStringLiteral("Aguardando autorização no outro aparelho.");
        emit changed();
        co_return;
    }
    // A key that does not open keeps the request pending; from here on a new request is needed.
    std::optional<ReceivedVaultKey> received;
    if (!jsonMember(answer, "sealed_key").is_null())
        received = ReceivedVaultKey::open(m_state.approvalKeyPair, sealedKeyText(answer));
    m_state.approvalKeyPair.release();
    m_state.approvalRequest.reset();

    co_await acceptLogin(std::move(answer));
    if (!self || !received) co_return;
    if (!co_await keepReceivedKey(*received, requestId, QStringLiteral("Autorização inválida."), lockEpoch) || !self)
        co_return;
    touch();
    co_await sync();
    if (self) emit changed();
}

QCoro::Task<void> VaultSession::startPairing() {
    if (m_state.pairingId) {
        co_await receivePairing();
        co_return;
    }
    if (m_state.offline || !m_state.token || !m_state.keyring)
        throw StateFailure(QStringLiteral("Entre na conta para autorizar este aparelho."));
    QPointer<VaultSession> self{this};
    m_state.pairingKeyPair.release();
    BoxKeyPair pair = BoxKeyPair::generate();
    const QString publicKey = pair.publicKeyText();
    const QString pairingId = newRequestId();

    Json body = Json::object();
    body["id"] = pairingId.toStdString();
    body["public_key"] = publicKey.toStdString();
    body["device_name"] = deviceName().toStdString();
    const Json answer = co_await api(QStringLiteral("/pairings"), QStringLiteral("POST"), std::move(body));
    if (!self) co_return;
    requireSameRequestId(answer, pairingId);
    m_state.pairingKeyPair = std::move(pair);
    m_state.pairingId = pairingId;
    m_state.message = QStringLiteral("No aparelho já desbloqueado, toque em Dispositivos e confira o código %1.")
                          .arg(VaultCrypto::pairingCode(publicKey, pairingId));
    emit changed();
}

QCoro::Task<void> VaultSession::receivePairing() {
    if (!m_state.pairingId || m_state.pairingKeyPair.isNull()) co_return;
    QPointer<VaultSession> self{this};
    const quint64 lockEpoch = m_state.lockEpoch;
    const QString pairingId = *m_state.pairingId;
    const Json answer = co_await api(QStringLiteral("/pairings/") + apiPathSegment(pairingId));
    if (!self || m_state.pairingId != pairingId) co_return;
    if (!jsonFlag(jsonMember(answer, "ready"))) {
        m_state.message = QStringLiteral("Aguardando aprovação no outro aparelho.");
        emit changed();
        co_return;
    }
    // A failed check keeps the request and its key pair, so it can be repeated.
    ReceivedVaultKey received = ReceivedVaultKey::open(m_state.pairingKeyPair, sealedKeyText(answer));
    if (!co_await keepReceivedKey(received, pairingId, QStringLiteral("Autorização de aparelho inválida."),
                                  lockEpoch) ||
        !self)
        co_return;
    co_await api(QStringLiteral("/pairings/") + apiPathSegment(pairingId) + QStringLiteral("/consume"),
                 QStringLiteral("POST"), Json::object());
    if (!self) co_return;
    m_state.pairingKeyPair.release();
    m_state.pairingId.reset();
    touch();
    co_await sync();
    if (self) emit changed();
}

void VaultSession::cancelApprovalRequest() {
    m_state.approvalRequest.reset();
    m_state.approvalKeyPair.release();
    m_state.message.clear();
    emit changed();
}

QCoro::Task<bool> VaultSession::keepReceivedKey(ReceivedVaultKey& received, QString requestId, QString mismatchText,
                                                quint64 lockEpoch) {
    QPointer<VaultSession> self{this};
    const Json keyId = jsonMember(m_state.keyring.value_or(Json()), "key_id");
    SecureKey key = received.take(m_state.userId.value_or(QString()), requestId, keyId, mismatchText);
    co_await proveReceivedKey(key);
    // A lock meanwhile wins: the key is released, not kept.
    if (!self || m_state.lockEpoch != lockEpoch) co_return false;
    m_state.vaultKey = std::move(key);
    co_await saveDevice();
    co_return true;
}

QCoro::Task<void> VaultSession::proveReceivedKey(const SecureKey& key) {
    QPointer<VaultSession> self{this};
    const QString userId = m_state.userId.value_or(QString());
    const Json keyIdValue = jsonMember(m_state.keyring.value_or(Json()), "key_id");
    const QString keyId = keyIdValue.is_string() ? QString::fromStdString(keyIdValue.get<std::string>()) : QString();
    bool sealedItemSeen = false;
    for (std::optional<qint64> cursor = 0; cursor;) {
        const ChangePage page = co_await changePage(*cursor);
        if (!self) co_return;
        for (const Json& change : page.changes) {
            const Json& itemId = jsonMember(change, "item_id");
            const Json& revision = jsonMember(change, "revision");
            const Json& envelope = jsonMember(change, "envelope");
            if (!itemId.is_string() || !revision.is_number_integer() || !envelope.is_object()) continue;
            sealedItemSeen = true;
            try {
                const QString label = VaultCrypto::itemAAD(userId, QString::fromStdString(itemId.get<std::string>()),
                                                           keyId, revision.get<qint64>());
                (void)m_crypto.decrypt(envelope, key, label);
                co_return;
            } catch (const Failure&) {
                // Not this one: a server may have altered an item, so the others still count.
            }
        }
        cursor = page.next;
    }
    if (sealedItemSeen) throw MessageFailure(QStringLiteral("A chave recebida não corresponde ao cofre."));
}
