#pragma once
// The app's side of the device-owner channel: whether this device can confirm its owner, so that
// saved access may wait for that check instead of a PIN.

#include "engine/method_channel.h"

#include <QCoro/QCoroTask>

class DeviceOwnerCheck {
public:
    static constexpr const char* kChannel = "ferrovane.plugins/device_owner";

    explicit DeviceOwnerCheck(BinaryMessenger* messenger)
        : m_channel(messenger, QString::fromLatin1(kChannel)) {}

    // True only when the plug-in answers exactly true; failures are PlatformFailures.
    QCoro::Task<bool> canAuthenticate() const;

private:
    MethodChannel m_channel;
};
