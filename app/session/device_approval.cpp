// The trusted device's side of pairing and sign-in approval: it lists the requests of new devices
// waiting for this account and, on the person's word, seals the vault key to the one they chose.
// The comparison code both devices show is what tells the person it is their own device.

#include "session/vault_session.h"

#include "core/failures.h"
#include "crypto/vault_key_payload.h"
#include "net/api_client.h"
#include "session/prompts.h"

namespace {

// The waiting requests of one list, each marked as a sign-in approval or a pairing.
void appendRequests(Json& requests, const Json& answer, bool login) {
    const Json& listed = jsonMember(answer, "requests");
    if (!listed.is_array()) throw MessageFailure(invalidServerAnswerText());
    for (const Json& request : listed) {
        const Json& audience = jsonMember(request, "audience");
        if (!jsonMember(request, "id").is_string() || !jsonMember(request, "device_name").is_string() ||
            !jsonMember(request, "public_key").is_string() || !(audience.is_string() || audience.is_null()))
            throw MessageFailure(invalidServerAnswerText());
        Json marked = request;
        marked["login"] = login;
        requests.push_back(std::move(marked));
    }
}

bool isPartner(const Json& request) {
    return jsonMember(request, "audience") == "partner";
}

QCoro::Task<bool> notDone() {
    co_return false;
}

} // namespace

QCoro::Task<void> VaultSession::devices() {
    QPointer<VaultSession> self{this};
    const Json pairings = co_await api(QStringLiteral("/pairings"));
    if (!self) co_return;
    const Json approvals = co_await api(QStringLiteral("/auth/approvals"));
    if (!self) co_return;
    Json trusted = co_await trustedDevices();
    if (!self) co_return;
    Json requests = Json::array();
    appendRequests(requests, pairings, false);
    appendRequests(requests, approvals, true);
    m_state.deviceRequests = requests;
    emit changed();

    Prompts::DeviceApproval approve = [self](Json request) {
        return self ? self->runApproval(std::move(request)) : notDone();
    };
    Prompts::DeviceSignOut signOut = [self](QString deviceId) {
        return self ? self->runDeviceSignOut(std::move(deviceId)) : notDone();
    };
    const DialogShown shown(*this);
    co_await m_prompts.devices(std::move(requests), std::move(trusted), std::move(approve), std::move(signOut));
}

QCoro::Task<bool> VaultSession::runApproval(Json request) {
    Operation approval = [this, request] { return approveDevice(request); };
    co_return co_await run(std::move(approval));
}

QCoro::Task<void> VaultSession::approveDevice(Json request) {
    // The dialog may outlive the vault being open: nothing is sealed without the key.
    if (!m_state.hasVaultKey() || !m_state.userId || !m_state.keyring)
        throw MessageFailure(QStringLiteral("Desbloqueie seu cofre."));
    QPointer<VaultSession> self{this};
    const QString id = answerText(request, "id");
    Json body = Json::object();
    if (!isPartner(request)) {
        // A partner sign-in is for the partner panel, which never needs the vault key.
        const QString keyId = answerText(*m_state.keyring, "key_id");
        body["key_id"] = keyId.toStdString();
        body["sealed_key"] =
            sealVaultKeyPayload(answerText(request, "public_key"), *m_state.userId, id, keyId, m_state.vaultKey)
                .toStdString();
    }
    const QString path =
        (jsonFlag(jsonMember(request, "login")) ? QStringLiteral("/auth/approvals/") : QStringLiteral("/pairings/")) +
        apiPathSegment(id) + QStringLiteral("/approve");
    co_await api(path, QStringLiteral("POST"), std::move(body));
    if (!self) co_return;
    m_state.message = QStringLiteral("Aparelho autorizado. Conclua a entrada na outra tela.");
    emit changed();
}
