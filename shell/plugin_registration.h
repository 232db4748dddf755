#pragma once
// Registers the native plug-ins on the view controller's messenger, in their fixed order.

class PluginRegistry;

void registerPlugins(PluginRegistry& registry);
