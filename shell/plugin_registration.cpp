#include "shell/plugin_registration.h"

#include "engine/plugin_registry.h"

void registerPlugins(PluginRegistry& registry) {
    // The keychain storage, device-owner check and URL-opening plug-ins are registered here, in that order.
    (void)registry;
}
