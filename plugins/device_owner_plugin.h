#pragma once
// Native side of the device-owner check: answers "canAuthenticate" with whether this device can
// confirm its owner (a password or biometrics that the system asks for). The app keeps saved
// access behind that check when the answer is yes, and behind its own PIN when it is no.

#include "engine/plugin_registry.h"

#include <functional>

class DeviceOwnerPlugin final : public Plugin {
public:
    static constexpr const char* kChannel = "ferrovane.plugins/device_owner";
    using OwnerCheck = std::function<bool()>;

    // check answers the question; by default this platform's own answer.
    explicit DeviceOwnerPlugin(OwnerCheck check = platformOwnerCheck)
        : m_check(std::move(check)) {}
    void registerWith(BinaryMessenger& messenger) override;

    // There is no owner check on this platform yet that a keychain read could wait for, so the
    // answer is no and saved access goes under the PIN.
    static bool platformOwnerCheck() { return false; }

private:
    OwnerCheck m_check;
};
