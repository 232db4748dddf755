/*
 * Converts the update feed between JSON text and a ReleaseFeed. Parsing checks types and ranges as
 * it goes and reports what it refuses with one common MessageFailure, so a returned feed has a
 * version and build that ReleaseVersion accepts and download sizes within the limit. Signatures
 * are only decoded from Base64 here, not verified. Writing repeats none of these checks.
 */
#include "release/release_feed.h"

#include "core/failures.h"
#include "core/json.h"
#include "crypto/base64.h"
#include "release/release_version.h"

#include <QRegularExpression>

namespace {

[[noreturn]] void malformed() {
    throw MessageFailure(QStringLiteral("A lista de versões do Ferrovane está num formato inesperado."));
}

QString text(const Json& object, std::string_view key) {
    const Json& value = jsonMember(object, key);
    if (!value.is_string()) malformed();
    return QString::fromStdString(value.get<std::string>());
}

// A plain file name: the download must sit beside the feed, never elsewhere on the site or the net.
bool isPlainFileName(const QString& name) {
    // The first character must be a letter or digit, which refuses hidden names such as ".a" and
    // names that look like options; a slash matches nowhere.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+-]{0,200}$"));
    return pattern.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

// RFC 3339 in UTC to whole seconds, the one form the publisher writes.
std::optional<QDateTime> utcTime(const Json& object, std::string_view key) {
    const Json& value = jsonMember(object, key);
    if (value.is_null()) return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    const QString text = value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    // The pattern fixes the form and isValid checks the calendar: "2027-02-30T12:00:00Z" has the
    // right form but is no date. A value that is not a string became an empty text above and fails
    // the pattern.
    if (!pattern.match(text).hasMatch() || !time.isValid()) malformed();
    return time.toUTC();
}

std::optional<quint64> sequenceNumber(const Json& object, std::string_view key) {
    const Json& value = jsonMember(object, key);
    if (value.is_null()) return std::nullopt;
    // Negative numbers and fractions are not unsigned to the JSON library, so they are refused
    // together with 0. The publisher counts a missing number as 0 and adds one, so its first
    // number is 1.
    if (!value.is_number_unsigned() || value.get<quint64>() == 0) malformed();
    return value.get<quint64>();
}

} // namespace

QString ReleaseFeed::formatTime(const QDateTime& time) {
    // Converting to UTC first gives the closing "Z", and this format drops milliseconds; utcTime
    // accepts no other form.
    return time.toUTC().toString(Qt::ISODate);
}

ReleaseFeed ReleaseFeed::parse(const QByteArray& json) {
    Json document;
    try {
        document = parseJsonObject(std::string_view(json.constData(), static_cast<std::size_t>(json.size())), 8);
    } catch (const MessageFailure&) {
        malformed();
    }
    ReleaseFeed feed;
    feed.version = text(document, "version");
    feed.build = text(document, "build");
    feed.notes = text(document, "notes");
    if (!ReleaseVersion::parse(feed.version, feed.build)) malformed();
    feed.sequence = sequenceNumber(document, "sequence");
    feed.expires = utcTime(document, "expires");
    const Json& downloads = jsonMember(document, "downloads");
    // An empty object passes and gives a feed without downloads.
    if (!downloads.is_object()) malformed();
    for (const auto& [architecture, entry] : downloads.items()) {
        ReleaseDownload download;
        download.file = text(entry, "file");
        const Json& size = jsonMember(entry, "size");
        if (!isPlainFileName(download.file) || !size.is_number_integer()) malformed();
        download.size = size.get<qint64>();
        // A number beyond the signed range, such as 2^63, has turned negative in the conversion
        // above, so the lower bound refuses it too.
        if (download.size <= 0 || download.size > kLargestDownload) malformed();
        try {
            download.signature = fromBase64(text(entry, "signature").toStdString()).view().toByteArray();
        } catch (const MessageFailure&) {
            malformed();
        }
        feed.downloads.insert(QString::fromStdString(architecture), download);
    }
    return feed;
}

QByteArray ReleaseFeed::toJson() const {
    Json document = Json::object();
    document["version"] = version.toStdString();
    document["build"] = build.toStdString();
    if (sequence) document["sequence"] = *sequence;
    if (expires) document["expires"] = formatTime(*expires).toStdString();
    document["notes"] = notes.toStdString();
    document["downloads"] = Json::object();
    for (auto it = downloads.begin(); it != downloads.end(); ++it) {
        Json entry = Json::object();
        entry["file"] = it->file.toStdString();
        entry["size"] = it->size;
        entry["signature"] = toBase64(it->signature).toStdString();
        document["downloads"][it.key().toStdString()] = entry;
    }
    // The publisher signs exactly these bytes, so the indentation and the final newline are part
    // of what is signed.
    return QByteArray::fromStdString(document.dump(2)) + '\n';
}
