#pragma once
// Native plug-ins answering their own channels on the messenger, registered once each by key.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class BinaryMessenger;

class Plugin {
public:
    virtual ~Plugin() = default;
    // Installs the plug-in's channel handlers on the messenger.
    virtual void registerWith(BinaryMessenger& messenger) = 0;
};

class PluginRegistry {
public:
    explicit PluginRegistry(BinaryMessenger& messenger)
        : m_messenger(messenger) {}

    // Registers a plug-in under its key; a key already taken is left as it is and false is returned.
    bool registerPlugin(const QString& key, std::unique_ptr<Plugin> plugin);
    bool has(const QString& key) const { return m_keys.contains(key); }
    const QStringList& keys() const { return m_keys; }

private:
    BinaryMessenger& m_messenger;
    QStringList m_keys;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};
