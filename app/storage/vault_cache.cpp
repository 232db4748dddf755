#include "storage/vault_cache.h"

#include "crypto/base64.h"
#include "crypto/vault_crypto.h"
#include "core/failures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <initializer_list>
#include <string_view>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace {

const char* const kFileName = "ferrovane-cache-v1.json";
constexpr std::size_t kNonceBytes = VaultCrypto::kNonceBytes;
constexpr std::size_t kMinCiphertext = VaultCrypto::kTagBytes;
constexpr std::size_t kMaxCiphertext = VaultCrypto::kMaxCiphertext;
constexpr std::size_t kSaltBytes = VaultCrypto::kSaltBytes;

QString invalidText() {
    return QStringLiteral("Arquivo de cofre local inválido.");
}
QString tooLargeText() {
    return QStringLiteral("Cofre local acima do limite de 16 MB.");
}
MessageFailure writeFailure() {
    return MessageFailure(QStringLiteral("Não foi possível gravar o cofre local."));
}

void check(bool condition) {
    if (!condition) throw MessageFailure(invalidText());
}

bool hasOnlyKeys(const Json& object, std::initializer_list<std::string_view> allowed) {
    for (const auto& [key, value] : object.items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) return false;
    }
    return true;
}

// The number of bytes a Base64 member stands for; none for anything that is not valid Base64 text.
// Only the sizes matter here, and a copy holds megabytes of Base64, so nothing is decoded.
std::optional<std::size_t> decodedSize(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return base64DecodedSize(value.get_ref<const std::string&>());
}

void box(const Json& envelope) {
    check(envelope.is_object() && hasOnlyKeys(envelope, {"version", "algorithm", "nonce", "ciphertext"}));
    check(jsonIsInteger(jsonMember(envelope, "version"), 1));
    check(jsonMember(envelope, "algorithm") == "xchacha20poly1305");
    check(decodedSize(jsonMember(envelope, "nonce")) == kNonceBytes);
    const auto ciphertext = decodedSize(jsonMember(envelope, "ciphertext"));
    check(ciphertext && *ciphertext >= kMinCiphertext && *ciphertext <= kMaxCiphertext);
}

void checkKeyring(const Json& keyring) {
    check(keyring.is_object() && hasOnlyKeys(keyring, {"version", "key_id", "kdf", "salt", "wrapped", "recovery"}));
    const Json& version = jsonMember(keyring, "version");
    check(jsonIsInteger(version, 1) || jsonIsInteger(version, 2));
    check(jsonIsIdentifier(jsonMember(keyring, "key_id")));
    if (jsonIsInteger(version, 1)) {
        check(VaultCrypto::isVaultKdf(jsonMember(keyring, "kdf")));
        check(decodedSize(jsonMember(keyring, "salt")) == kSaltBytes);
        box(jsonMember(keyring, "wrapped"));
    }
    box(jsonMember(keyring, "recovery"));
}

// The rules every item of a document whose outline is checked follows, one item at a time, with
// what the ones before it said (no id twice).
class ItemCheck {
public:
    explicit ItemCheck(const Json& document)
        : m_keyId(jsonMember(jsonMember(document, "keyring"), "key_id")) {
        m_seen.reserve(jsonMember(document, "items").size());
    }

    void operator()(const Json& item) {
        check(item.is_object() && hasOnlyKeys(item, {"id", "revision", "key_id", "envelope", "deleted"}));
        const Json& id = jsonMember(item, "id");
        check(jsonIsIdentifier(id) && m_seen.insert(id.get_ref<const std::string&>()).second);
        const Json& revision = jsonMember(item, "revision");
        check(revision.is_number_integer() && revision.get<long long>() > 0);
        check(jsonMember(item, "key_id") == m_keyId);
        check(jsonMember(item, "deleted").is_boolean());
        box(jsonMember(item, "envelope"));
    }

private:
    const Json& m_keyId;
    std::unordered_set<std::string_view> m_seen;
};

// Everything but the items' own rules.
void checkOutline(const Json& document) {
    check(document.is_object() && hasOnlyKeys(document, {"format", "user_id", "keyring", "items", "synced_at"}));
    check(jsonMember(document, "format") == VaultCache::kFormat);
    if (document.contains("synced_at")) {
        const Json& syncedAt = jsonMember(document, "synced_at");
        check(syncedAt.is_string() &&
              QDateTime::fromString(QString::fromStdString(syncedAt.get<std::string>()), Qt::ISODateWithMs).isValid());
    }
    check(jsonIsIdentifier(jsonMember(document, "user_id")));
    checkKeyring(jsonMember(document, "keyring"));
    const Json& items = jsonMember(document, "items");
    check(items.is_array() && items.size() <= VaultCache::kMaxItems);
}

// A fresh file at a path that the encoding is written into in chunks, so that the copy never sits
// whole in memory (its pages faulted in anew on every sync) and the writeback of each chunk starts
// while the next one is encoded. Refuses to grow past the size limit.
class ChunkedFile {
public:
    explicit ChunkedFile(const QByteArray& path)
        : m_fd(::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {
        if (m_fd < 0) throw writeFailure();
        m_chunk.reserve(kChunkBytes + kChunkSlack);
    }
    ~ChunkedFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    ChunkedFile(const ChunkedFile&) = delete;
    ChunkedFile& operator=(const ChunkedFile&) = delete;

    ChunkedFile& operator+=(std::string_view text) {
        m_chunk.append(text);
        if (m_chunk.size() >= kChunkBytes) writeChunk();
        return *this;
    }
    ChunkedFile& operator+=(char c) { return *this += std::string_view(&c, 1); }

    // Writes what is left and makes the whole file durable.
    void finish() {
        writeChunk();
        const bool flushed = ::fsync(m_fd) == 0;
        const bool closed = ::close(std::exchange(m_fd, -1)) == 0;
        if (!flushed || !closed) throw writeFailure();
    }

private:
    static constexpr std::size_t kChunkBytes = 1048576;
    static constexpr std::size_t kChunkSlack = 4096;

    void writeChunk() {
        if (m_written + m_chunk.size() > VaultCache::kMaxBytes) throw MessageFailure(tooLargeText());
        for (std::size_t done = 0; done < m_chunk.size();) {
            const ssize_t result = ::write(m_fd, m_chunk.data() + done, m_chunk.size() - done);
            if (result < 0 && errno == EINTR) continue;
            if (result <= 0) throw writeFailure();
            done += static_cast<std::size_t>(result);
        }
        // Only a head start for the final fsync, which alone makes the file durable.
        ::sync_file_range(m_fd, static_cast<off_t>(m_written), static_cast<off_t>(m_chunk.size()),
                          SYNC_FILE_RANGE_WRITE);
        m_written += m_chunk.size();
        m_chunk.clear();
    }

    int m_fd;
    std::size_t m_written = 0;
    std::string m_chunk;
};

// Appends text as a JSON string. Text that needs no escaping is copied as it is; anything else is
// left to the JSON library. checked: the caller knows the text needs no escaping.
void appendString(ChunkedFile& out, const std::string& text, bool checked) {
    if (!checked) {
        // Without an early exit and on plain bytes, so that the compiler checks many at once.
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        unsigned char special = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char byte = bytes[i];
            special |= static_cast<unsigned char>((byte < 0x20) | (byte >= 0x80) | (byte == '"') | (byte == '\\'));
        }
        if (special != 0) {
            out += dumpJson(Json(text));
            return;
        }
    }
    out += '"';
    out += std::string_view(text);
    out += '"';
}

// Appends value as compact JSON, the very text dumpJson gives, without its byte-by-byte pass over
// strings. checked: every string in value is known to need no escaping.
void appendJson(ChunkedFile& out, const Json& value, bool checked) {
    switch (value.type()) {
    case Json::value_t::object: {
        out += '{';
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it != value.begin()) out += ',';
            appendString(out, it.key(), checked);
            out += ':';
            appendJson(out, it.value(), checked);
        }
        out += '}';
        return;
    }
    case Json::value_t::array:
        out += '[';
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it != value.begin()) out += ',';
            appendJson(out, *it, checked);
        }
        out += ']';
        return;
    case Json::value_t::string:
        appendString(out, value.get_ref<const std::string&>(), checked);
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
        char digits[24];
        const auto end = value.is_number_unsigned()
                             ? std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>()).ptr
                             : std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>()).ptr;
        out += std::string_view(digits, static_cast<std::size_t>(end - digits));
        return;
    }
    default:
        out += dumpJson(value);
        return;
    }
}

// Writes a document whose outline is checked as compact JSON, checking each item just before it is
// written, while it is still in the processor's cache: a copy is megabytes of Base64, read once
// this way instead of once to check and once to write. The items, nearly all of the copy, hold
// only known keys, identifiers, Base64, numbers and flags, which need no escaping once checked.
void encodeDocument(const Json& document, ChunkedFile& out) {
    out += '{';
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (it != document.begin()) out += ',';
        appendString(out, it.key(), true);
        out += ':';
        if (it.key() != "items") {
            appendJson(out, it.value(), false);
            continue;
        }
        ItemCheck checkItem(document);
        out += '[';
        for (auto item = it.value().begin(); item != it.value().end(); ++item) {
            checkItem(*item);
            if (item != it.value().begin()) out += ',';
            appendJson(out, *item, true);
        }
        out += ']';
    }
    out += '}';
}

// Keeps the current copy as ".previous". A second name for the same file is as good as a copy
// here (the rename that follows gives the cache file a new one) and costs no second write.
void keepPrevious(const QString& file, const QString& previous) {
    const QByteArray from = QFile::encodeName(file);
    const QByteArray to = QFile::encodeName(previous);
    if (::unlink(to.constData()) != 0 && errno != ENOENT) throw writeFailure();
    if (::link(from.constData(), to.constData()) == 0) return;
    if (!QFile::copy(file, previous)) throw writeFailure();
}

// Makes a rename in directory survive a crash of the whole system.
void flushDirectory(const QString& directory) {
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // The new copy is in place and visible either way; a failed flush only risks finding the
    // previous copy after a power loss, which is still a valid copy.
    ::fsync(fd);
    ::close(fd);
}

} // namespace

VaultCache::VaultCache(QString directory)
    : m_directory(std::move(directory)) {}

QString VaultCache::filePath() const {
    return QDir(m_directory).filePath(QString::fromLatin1(kFileName));
}

void VaultCache::validate(const Json& document) {
    checkOutline(document);
    ItemCheck checkItem(document);
    for (const Json& item : jsonMember(document, "items"))
        checkItem(item);
}

void VaultCache::write(const Json& document) const {
    checkOutline(document);
    if (!QDir().mkpath(m_directory)) throw writeFailure();
    const QByteArray pending = QFile::encodeName(pendingPath());
    try {
        ChunkedFile file(pending);
        encodeDocument(document, file);
        file.finish();
    } catch (...) {
        ::unlink(pending.constData()); // a refused or failed copy leaves nothing behind
        throw;
    }
    if (QFileInfo::exists(filePath())) keepPrevious(filePath(), previousPath());
    if (::rename(QFile::encodeName(pendingPath()).constData(), QFile::encodeName(filePath()).constData()) != 0)
        throw writeFailure();
    flushDirectory(m_directory);
}

std::optional<Json> VaultCache::read() const {
    QFile file(filePath());
    if (!file.exists()) return std::nullopt;
    if (static_cast<std::size_t>(file.size()) > kMaxBytes) throw MessageFailure(tooLargeText());
    if (!file.open(QIODevice::ReadOnly)) throw MessageFailure(QStringLiteral("Não foi possível ler o cofre local."));
    // Read one byte past the limit, in case the file grew since its size was asked.
    const QByteArray bytes = file.read(static_cast<qint64>(kMaxBytes) + 1);
    if (static_cast<std::size_t>(bytes.size()) > kMaxBytes) throw MessageFailure(tooLargeText());
    Json document;
    try {
        document = parseJsonObject(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const MessageFailure&) {
        throw MessageFailure(invalidText());
    }
    validate(document);
    return document;
}
