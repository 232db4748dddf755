#pragma once
// Native side of keychain storage: read, write, delete and contains by service and key, kept in
// the Secret Service through QtKeychain. A missing item reads as null; failures are error replies
// whose details carry a status code (see keychain_status.h).
//
// Every call names the protections of its item ("options": "accessibility", "synchronizable",
// "user_presence"). Secret Service items never leave this device and are never synchronised, so
// those two hold by themselves; a presence check per item is beyond this backend, so a write that
// asks for one is refused rather than stored without it.

#include "engine/plugin_registry.h"

class KeychainPlugin final : public Plugin {
public:
    static constexpr const char* kChannel = "ferrovane.plugins/keychain";
    void registerWith(BinaryMessenger& messenger) override;
};
