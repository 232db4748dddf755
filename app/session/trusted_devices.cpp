// The account's trusted devices, as the devices dialog lists them, and signing out one of them
// from another: a person who lost a device ends its access here.

#include "session/vault_session.h"

#include "core/failures.h"
#include "net/api_client.h"

namespace {

bool isDevice(const Json& device) {
    return jsonMember(device, "id").is_string() && jsonMember(device, "device_name").is_string() &&
           jsonMember(device, "last_seen_at").is_number_integer() && jsonMember(device, "current").is_boolean();
}

} // namespace

QCoro::Task<Json> VaultSession::trustedDevices() {
    const Json answer = co_await api(QStringLiteral("/devices"));
    const Json& devices = jsonMember(answer, "devices");
    if (!devices.is_array() || !std::all_of(devices.begin(), devices.end(), isDevice))
        throw MessageFailure(invalidServerAnswerText());
    co_return devices;
}

QCoro::Task<bool> VaultSession::runDeviceSignOut(QString deviceId) {
    Operation signOut = [this, deviceId] { return signOutDevice(deviceId); };
    co_return co_await run(std::move(signOut));
}

QCoro::Task<void> VaultSession::signOutDevice(QString deviceId) {
    QPointer<VaultSession> self{this};
    co_await api(QStringLiteral("/devices/") + apiPathSegment(deviceId), QStringLiteral("DELETE"), std::nullopt);
    if (!self) co_return;
    m_state.message = QStringLiteral("Aparelho desconectado. Para voltar a usar o cofre nele, será preciso entrar "
                                     "na conta de novo.");
    emit changed();
}
