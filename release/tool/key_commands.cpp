/*
 * Makes or loads a ReleaseKey and prints its public half alone on standard output, where a script
 * can capture it.
 */
#include "release/tool/key_commands.h"

#include "crypto/base64.h"
#include "release/release_signing.h"
#include "release/tool/options.h"

#include <iostream>

int runKeygen(const QStringList& arguments) {
    const Options options(arguments, {"key"});
    const ReleaseKey key = ReleaseKey::generate();
    // Saving comes before printing: if it throws, no public key is shown for a key that was not
    // stored.
    key.save(options.required("key"));
    std::cout << toBase64(key.publicKey()).toStdString() << std::endl;
    return 0;
}

int runPublicKey(const QStringList& arguments) {
    const Options options(arguments, {"key"});
    std::cout << toBase64(ReleaseKey::load(options.required("key")).publicKey()).toStdString() << std::endl;
    return 0;
}
