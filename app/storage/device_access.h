#pragma once
// The saved access of one account on this device (session token, keyring, vault key), kept either
// in a keychain item that the system releases only after the device owner's check, or inside the
// PIN record of PinAccess. A PIN record, once present, takes precedence for reading, saving and
// forgetting; whether one exists is asked from the keychain every time, never cached.

#include "platform/device_owner_check.h"
#include "platform/keychain_store.h"
#include "storage/pin_access.h"

#include <QObject>

class BinaryMessenger;

class DeviceAccess : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kItemKey = "active_account";

    // The keychain services are appIdentifier + ".device" and appIdentifier + ".pin"; pinPrompt
    // asks the person for the PIN whenever PinAccess needs it.
    DeviceAccess(const VaultCrypto& crypto, BinaryMessenger* messenger, const QString& appIdentifier,
                 PinPrompt pinPrompt, WallClock clock = systemWallClock, QObject* parent = nullptr);

    // The saved access record, or nothing when none is stored.
    QCoro::Task<std::optional<Json>> read();
    QCoro::Task<void> save(Json record);
    QCoro::Task<void> forget();
    // Whether any saved access exists, without reading it and so without any prompt.
    QCoro::Task<bool> hasSavedAccess();
    // Whether this device unlocks with its PIN alone: a PIN record exists, or there is no owner
    // check to keep the access behind. Asks nobody.
    QCoro::Task<bool> unlocksWithPinOnly();
    // Drops the cached PIN key.
    void lock();

private:
    // Fails unless this device can check its owner.
    QCoro::Task<void> _check();
    // Runs a keychain action behind the owner check, turning platform failures into messages.
    template <typename T> QCoro::Task<T> _protected(std::function<QCoro::Task<T>()> action);

    KeychainStore m_deviceStore;
    DeviceOwnerCheck m_ownerCheck;
    PinAccess* m_pin;
};
