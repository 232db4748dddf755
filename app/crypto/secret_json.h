#pragma once
// Small JSON objects that carry a key as Base64 text (grant contents, the vault key handed to a new
// device), written and read without leaving an unwiped copy of the key's text behind.

#include "core/json.h"
#include "crypto/secret_bytes.h"
#include "crypto/secure_key.h"

#include <string_view>

// The compact JSON text of value, for sealing or storing a record that carries secrets, in a buffer
// that is wiped when it goes away (the copy made on the way is wiped at once).
SecretBytes secretJsonText(const Json& value);

// The compact JSON text of head's members followed by member = Base64 of key, built in a buffer
// that is wiped when it goes away.
SecretBytes jsonWithSecretKey(const Json& head, std::string_view member, const SecureKey& key);

// Overwrites every text in value, at any depth, with zeros (each keeps its length), so that what
// was decrypted or typed is gone before the memory is released.
void wipeTexts(Json& value);

// Wipes every text of a parsed value, at any depth, when it goes away, on every path.
class WipeTextMembers {
public:
    explicit WipeTextMembers(Json& object)
        : m_object(object) {}
    ~WipeTextMembers();
    WipeTextMembers(const WipeTextMembers&) = delete;
    WipeTextMembers& operator=(const WipeTextMembers&) = delete;

private:
    Json& m_object;
};
