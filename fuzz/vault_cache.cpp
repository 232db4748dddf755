// The offline copy as it may be found on disk, damaged or altered: any bytes in the file must be
// read back as a checked document or refused with a MessageFailure, and every document that
// passes validate must be written and then read back unchanged.

#include "fuzz_input.h"

#include "core/failures.h"
#include "storage/vault_cache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QTemporaryDir directory;
    static const VaultCache cache(directory.path());
    if (!directory.isValid()) std::abort();

    QFile file(cache.filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    try {
        const std::optional<Json> read = cache.read();
        if (!read) std::abort();
    } catch (const MessageFailure&) {
    }

    Json document;
    try {
        document = parseJson(inputText(data, size));
        VaultCache::validate(document);
    } catch (const MessageFailure&) {
        return 0;
    }
    cache.write(document);
    if (cache.read() != document) std::abort();
    return 0;
}
