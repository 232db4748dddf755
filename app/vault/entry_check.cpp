#include "vault/entry_check.h"

#include "core/failures.h"
#include "vault/otp.h"
#include "vault/password_health.h"

#include <QDateTime>
#include <QRegularExpression>

std::optional<EntryFieldFailure> entryFieldFailure(const Json& record) {
    if (jsonText(record, "title").trimmed().isEmpty())
        return EntryFieldFailure{QStringLiteral("title"), QStringLiteral("Informe o nome do acesso.")};
    // Checked whatever the kind shows: a key typed as a login stays in the record of a card.
    if (const QString key = jsonText(record, "totp"); !key.isEmpty()) {
        try {
            [[maybe_unused]] const OtpConfig checked = otpConfig(key);
        } catch (const Failure& f) {
            return EntryFieldFailure{QStringLiteral("totp"), f.text()};
        }
    }
    static const QRegularExpression monthAndYear(QStringLiteral("^(0[1-9]|1[0-2])/[0-9]{2}$"));
    const QString expiry = jsonText(record, "card_expiry").trimmed();
    if (jsonText(record, "kind") == u"card" && !expiry.isEmpty() && !monthAndYear.match(expiry).hasMatch())
        return EntryFieldFailure{QStringLiteral("card_expiry"),
                                 QStringLiteral("Use a validade no formato MM/AA, com o mês de 01 a 12.")};
    return std::nullopt;
}

Json finishedEntry(Json record, const Json& original) {
    record["title"] = jsonText(record, "title").trimmed().toStdString();
    const Json& sites = jsonMember(record, "uris");
    record["url"] = sites.is_array() && !sites.empty() ? Json(jsonText(sites[0], "uri").toStdString()) : Json("");
    // "Antigas" in the health view counts from here; a record that never had it is not called old.
    if (jsonText(record, "password") != jsonText(original, "password"))
        record[kPasswordChangedKey] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    return record;
}
