// Export files as a damaged disk or another program may hold them: plain exports read into rows,
// sealed ones opened part by part with the fixed key (the password's derivation would take most
// of every run; the checks before it are the outline's). An entry that comes in holds only the
// entry record's own keys and is of a kind a person sees.

#include "fixed_key.h"
#include "fuzz_input.h"

#include "core/failures.h"
#include "transfer/export_document.h"
#include "transfer/import_file.h"
#include "transfer/sealed_export.h"
#include "vault/entry.h"

#include <cstdlib>
#include <sodium.h>

namespace {

void checkRows(const Json& document) {
    for (const ImportRow& row : importRowsFromExport(document))
        if (row.refusal.isEmpty() && (row.record.size() != 21 || !isEntryKind(row.record["kind"]) ||
                                      !jsonText(row.record, "folder_id").isEmpty()))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool sodiumReady = sodium_init() >= 0;
    static const VaultCrypto crypto;
    static const SecureKey key = fixedKey(crypto);
    if (!sodiumReady) return 0;
    try {
        const ImportFile file = readImportFile(QByteArrayView(data, static_cast<qsizetype>(size)));
        if (file.kind == ImportFile::Kind::PlainExport) checkRows(file.document);
        if (file.kind == ImportFile::Kind::SealedExport) checkRows(openSealedParts(file.document, key, crypto));
    } catch (const MessageFailure&) {
    }
    return 0;
}
