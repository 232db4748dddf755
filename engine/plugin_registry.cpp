/*
 * Connects each accepted plug-in to the messenger and keeps it alive, refusing null ones and
 * repeated keys.
 */
#include "engine/plugin_registry.h"

#include "engine/binary_messenger.h"

bool PluginRegistry::registerPlugin(const QString& key, std::unique_ptr<Plugin> plugin) {
    if (!plugin || m_keys.contains(key)) return false;
    plugin->registerWith(m_messenger);
    m_keys.append(key);
    m_plugins.push_back(std::move(plugin));
    return true;
}
