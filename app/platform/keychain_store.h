#pragma once
// The app's side of the keychain channel for one service: text items by key, each call carrying
// the item's protections. Items are kept only while the device is unlocked, on this device only,
// never synchronised; with userPresence, reading an item waits for the device owner's check.
// A missing item reads as nothing; failures are PlatformFailures carrying the system status.

#include "engine/method_channel.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class BinaryMessenger;

class KeychainStore {
public:
    static constexpr const char* kChannel = "ferrovane.plugins/keychain";

    KeychainStore(BinaryMessenger* messenger, QString service, bool userPresence);

    const QString& service() const { return m_service; }

    QCoro::Task<std::optional<QString>> read(const QString& key) const;
    QCoro::Task<void> write(const QString& key, const QString& value) const;
    // Deleting an item that is not there succeeds.
    QCoro::Task<void> remove(const QString& key) const;
    // Asks whether the item exists without bringing its value over.
    QCoro::Task<bool> contains(const QString& key) const;

private:
    QVariantMap arguments(const QString& key) const;

    MethodChannel m_channel;
    QString m_service;
    bool m_userPresence;
};
