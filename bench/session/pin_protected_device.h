#pragma once
// A device whose vault opens offline with a PIN: its saved access (holding the vault key) sealed
// under the PIN, and an offline copy of 10 000 sealed logins, so benchmarks get an open vault of
// that size without a server.

#include "bench_records.h"
#include "session/device_fixture.h"
#include "session/saved_access.h"
#include "storage/device_access.h"
#include "storage/vault_cache.h"

#include <QUuid>
#include <vector>

constexpr int kItems = 10000;
inline const QString kPin = QStringLiteral("482915");

inline const VaultCrypto& crypto() {
    static const VaultCrypto instance;
    return instance;
}

// A device without an owner check, so its saved access, holding the vault key, is sealed under a
// PIN; its offline copy holds 10 000 sealed entries.
struct PinProtectedDevice {
    QString userId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    VaultCrypto::NewVault vault = crypto().createDevice(userId);
    Device device{crypto(), QStringLiteral("https://127.0.0.1:1/api/v1"), QString()}; // the server is never asked
    // Every envelope of the copy with the label it is sealed under.
    std::vector<std::pair<Json, QString>> envelopes;

    PinProtectedDevice() {
        const QString keyId = QString::fromStdString(vault.keyring["key_id"].get<std::string>());
        Json items = Json::array();
        for (int n = 0; n < kItems; ++n) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QString label = VaultCrypto::itemAAD(userId, id, keyId, 1);
            const std::string record = loginOfAboutOneKiB(n).dump();
            Json envelope = crypto().encrypt(QByteArrayView(record.data(), static_cast<qsizetype>(record.size())),
                                             vault.vaultKey, label);
            envelopes.emplace_back(envelope, label);
            items.push_back({{"id", id.toStdString()},
                             {"revision", 1},
                             {"key_id", keyId.toStdString()},
                             {"envelope", std::move(envelope)},
                             {"deleted", false}});
        }
        VaultCache(device.support.path())
            .write({{"format", VaultCache::kFormat},
                    {"user_id", userId.toStdString()},
                    {"keyring", vault.keyring},
                    {"items", std::move(items)}});

        device.owner.canAuthenticate = false;
        device.prompts.pins = {kPin};
        const SavedAccess access{
            userId,      QStringLiteral("pessoa@example.com"), QStringLiteral("token"), vault.keyring, &vault.vaultKey,
            std::nullopt};
        runTask(device.session->device().save(access.record()));
    }
};
