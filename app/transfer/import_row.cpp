/*
 * Turns a record from outside into the form the vault stores, or into a refusal with its reason.
 * The record is normalised first, then its kind is checked, the known keys are copied, the title
 * is filled in and the authenticator key is tried. The order matters: the title fallback reads the
 * sites and user name from the copied, normalised record.
 */
#include "transfer/import_row.h"

#include "core/failures.h"
#include "vault/entry.h"
#include "vault/otp.h"

#include <QUrl>
#include <array>

namespace {

// The keys the entry record defines; anything else in an imported record is dropped, so that a
// file cannot bring in a key another feature gives meaning to (an archived entry's "moved_to").
constexpr std::array<const char*, 21> kRecordKeys = {
    "schema",    "kind",      "favorite", "title",  "folder_id", "username", "password",
    "url",       "notes",     "totp",     "cardholder", "card_number", "card_expiry", "card_cvv",
    "full_name", "document",  "email",    "phone",  "address",   "uris",     "fields"};

// Uses the first address that is not blank: "example.com/login" gives "example.com", and an
// address in which QUrl finds no host is used whole. The user name serves only when no address is
// left, and the result may still be empty.
QString fallbackTitle(const Json& record) {
    for (const Json& site : record["uris"]) {
        const QString address = QString::fromStdString(site["uri"].get<std::string>()).trimmed();
        if (address.isEmpty()) continue;
        const QUrl url = QUrl::fromUserInput(address);
        return url.host().isEmpty() ? address : url.host();
    }
    return QString::fromStdString(record["username"].get<std::string>()).trimmed();
}

} // namespace

ImportRow checkedImportRow(int line, const Json& input, QString folder) {
    ImportRow row{line, Json::object(), folder.trimmed(), {}};
    const Json normal = normalizeEntry(input);
    if (!isEntryKind(normal["kind"])) {
        row.refusal = QStringLiteral("Este tipo de registro não é um acesso.");
        return row;
    }
    // normal is const, so a lookup cannot add a missing key: a key added to kRecordKeys must also
    // be one that normalizeEntry supplies.
    for (const char* key : kRecordKeys)
        row.record[key] = normal[key];
    // A folder id from the file means nothing in this vault; the folder's name travels in
    // row.folder instead.
    row.record["folder_id"] = "";
    const Json& sites = row.record["uris"];
    row.record["url"] = sites.empty() ? Json("") : sites.front()["uri"];

    QString title = QString::fromStdString(row.record["title"].get<std::string>()).trimmed();
    if (title.isEmpty()) title = fallbackTitle(row.record);
    if (title.isEmpty()) {
        row.refusal = QStringLiteral("Sem nome, site ou usuário para identificar o acesso.");
        return row;
    }
    row.record["title"] = title.toStdString();

    const QString totp = QString::fromStdString(row.record["totp"].get<std::string>());
    if (!totp.isEmpty()) {
        // The key is parsed only to see whether it opens; the result is dropped, and the parser's
        // own message becomes part of the refusal.
        try {
            (void)otpConfig(totp);
        } catch (const MessageFailure& failure) {
            row.refusal = QStringLiteral("Chave do autenticador: %1").arg(failure.text());
        }
    }
    return row;
}
