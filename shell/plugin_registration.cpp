/*
 * Creates one instance of each native plug-in and passes its ownership to the registry, together
 * with the name it is registered under.
 */
#include "shell/plugin_registration.h"

#include "engine/plugin_registry.h"
#include "plugins/device_owner_plugin.h"
#include "plugins/keychain_plugin.h"
#include "plugins/url_launcher_plugin.h"

#include <memory>

void registerPlugins(PluginRegistry& registry) {
    registry.registerPlugin(QStringLiteral("keychain"), std::make_unique<KeychainPlugin>());
    registry.registerPlugin(QStringLiteral("device_owner"), std::make_unique<DeviceOwnerPlugin>());
    registry.registerPlugin(QStringLiteral("url_launcher"), std::make_unique<UrlLauncherPlugin>());
}
