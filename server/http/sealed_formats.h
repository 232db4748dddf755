#pragma once
// Shapes of what clients seal: the server cannot open them, but it stores only well-formed
// envelopes and keyrings, so every device can read back whatever another one wrote.

#include "core/json.h"

// {"version": 1, "algorithm": "xchacha20poly1305", "nonce": 24 bytes, "ciphertext": 16 bytes to 1 MiB},
// nothing else.
bool isEnvelope(const Json& value);

// Version 2: "version", "key_id", "recovery". Version 1 adds "kdf" (Argon2id, 3 passes, 64 MiB),
// a 16-byte "salt" and the "wrapped" envelope.
bool isKeyring(const Json& value);

// {"sealed_key": a sealed box of a small JSON text, "signature": 64 bytes}, nothing else.
bool isGrant(const Json& value);
