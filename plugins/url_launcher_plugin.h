#pragma once
// Native side of URL opening: "openUrl" with {"url": text} hands a web address to the system's
// browser and answers whether it opened. Only http and https are opened: any other scheme could
// start a local program or open a file, which no caller of this channel needs.

#include "engine/plugin_registry.h"

class UrlLauncherPlugin final : public Plugin {
public:
    static constexpr const char* kChannel = "ferrovane.plugins/url_launcher";
    void registerWith(BinaryMessenger& messenger) override;
};
