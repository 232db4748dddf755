#pragma once
// The offline copy of the personal vault: one JSON file holding only what the server holds (the
// user id, the keyring and the sealed items). Every document is checked in full before it is
// written and after it is read, and a write replaces the file atomically, so a crash at any moment
// leaves either the old copy or the new one.

#include "core/json.h"

#include <QString>
#include <cstddef>
#include <optional>

class VaultCache {
public:
    static constexpr std::size_t kMaxBytes = 16777216;
    static constexpr std::size_t kMaxItems = 10000;
    static constexpr const char* kFormat = "ferrovane.cache.v1"; // the document's "format"

    // A store bound to "ferrovane-cache-v1.json" in directory.
    explicit VaultCache(QString directory);

    QString filePath() const;
    // The write in progress, and the copy the last write replaced (written only, never read back).
    QString pendingPath() const { return filePath() + QStringLiteral(".pending"); }
    QString previousPath() const { return filePath() + QStringLiteral(".previous"); }

    // None when there is no copy; otherwise the checked document.
    std::optional<Json> read() const;
    // Checks the document and replaces the file with it. On failure the file is left as it was.
    void write(const Json& document) const;
    // Fails with MessageFailure "Arquivo de cofre local inválido." at the first rule the document breaks.
    static void validate(const Json& document);

private:
    QString m_directory;
};
