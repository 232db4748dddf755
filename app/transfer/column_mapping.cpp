/*
 * Decides what each imported column becomes from its header text alone, without looking at the
 * values below it. guessMapping sends every header through guessColumnTarget, which tries the
 * export's own prefixes, then the table of known names, and last a search for words that hint at a
 * secret. customFieldName then strips the prefix that the guess went by. The target ids are plain
 * strings shared by the name table, the guess and the list of targets, so they have to agree in
 * all three.
 */
#include "transfer/column_mapping.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Known header names, lower case, and where they go.
const QHash<QString, QString>& knownHeaders() {
    // Built on the first call and kept for the rest of the run. Names must be entered in lower
    // case, because guessColumnTarget lowers the header and then looks for an exact match. A name
    // listed under two targets would keep only the later one, since insert replaces.
    static const QHash<QString, QString> known = [] {
        QHash<QString, QString> names;
        const auto add = [&](const QString& target, std::initializer_list<const char*> headers) {
            for (const char* header : headers)
                names.insert(QString::fromUtf8(header), target);
        };
        add(QStringLiteral("title"), {"title", "name", "nome", "título", "titulo"});
        add(QStringLiteral("url"), {"url", "uri", "urls", "website", "web site", "site", "login_uri", "hostname"});
        add(QStringLiteral("username"),
            {"username", "user", "user name", "login", "login_username", "email", "e-mail", "usuário", "usuario"});
        add(QStringLiteral("password"), {"password", "login_password", "pass", "senha"});
        add(QStringLiteral("notes"), {"notes", "note", "extra", "comments", "comment", "notas", "anotações"});
        add(QStringLiteral("totp"), {"totp", "otp", "otpauth", "authenticator", "login_totp", "2fa", "autenticador"});
        add(QStringLiteral("folder"), {"folder", "group", "grouping", "collection", "pasta"});
        add(QStringLiteral("favorite"), {"favorite", "favourite", "fav", "favorito"});
        add(QStringLiteral("kind"), {"type", "kind", "tipo"});
        add(QStringLiteral("cardholder"), {"cardholder", "cardholder name", "nome no cartão"});
        add(QStringLiteral("card_number"), {"card_number", "card number", "número do cartão"});
        add(QStringLiteral("card_expiry"), {"card_expiry", "expiry", "expiration", "validade"});
        add(QStringLiteral("card_cvv"), {"card_cvv", "cvv", "cvc", "security code", "código de segurança"});
        add(QStringLiteral("full_name"), {"full_name", "full name", "nome completo"});
        add(QStringLiteral("document"), {"document", "documento"});
        // Plain "email" and "e-mail" already belong to the username above. Adding them here would
        // replace those entries and take the login name away from files that call it so.
        add(QStringLiteral("email"), {"identity_email"});
        add(QStringLiteral("phone"), {"phone", "telephone", "telefone"});
        add(QStringLiteral("address"), {"address", "endereço"});
        return names;
    }();
    return known;
}

// The word must stand between characters other than a to z, or at an end of the header: "api_key"
// and "pin2" match, "keyboard" and "shipping" do not.
bool suggestsSecret(const QString& header) {
    static const QRegularExpression secret(
        QStringLiteral("(^|[^a-z])(pin|cvv|cvc|secret|segredo|token|key|chave|senha|password|passcode)([^a-z]|$)"),
        QRegularExpression::CaseInsensitiveOption);
    return secret.match(header).hasMatch();
}

} // namespace

// An id changed here must also change in the name table and in guessColumnTarget, or
// columnTargetTitle finds no title for their guesses and returns an empty text.
const QList<ColumnTarget>& columnTargets() {
    static const QList<ColumnTarget> targets = {
        {QStringLiteral("title"), QStringLiteral("Nome do acesso")},
        {QStringLiteral("url"), QStringLiteral("Site")},
        {QStringLiteral("username"), QStringLiteral("Usuário ou e-mail")},
        {QStringLiteral("password"), QStringLiteral("Senha")},
        {QStringLiteral("notes"), QStringLiteral("Anotações")},
        {QStringLiteral("totp"), QStringLiteral("Chave do autenticador")},
        {QStringLiteral("folder"), QStringLiteral("Pasta")},
        {QStringLiteral("favorite"), QStringLiteral("Favorito")},
        {QStringLiteral("kind"), QStringLiteral("Tipo")},
        {QStringLiteral("cardholder"), QStringLiteral("Nome no cartão")},
        {QStringLiteral("card_number"), QStringLiteral("Número do cartão")},
        {QStringLiteral("card_expiry"), QStringLiteral("Validade MM/AA")},
        {QStringLiteral("card_cvv"), QStringLiteral("Código de segurança")},
        {QStringLiteral("full_name"), QStringLiteral("Nome completo")},
        {QStringLiteral("document"), QStringLiteral("Documento")},
        {QStringLiteral("email"), QStringLiteral("E-mail")},
        {QStringLiteral("phone"), QStringLiteral("Telefone")},
        {QStringLiteral("address"), QStringLiteral("Endereço")},
        {QStringLiteral("custom"), QStringLiteral("Campo personalizado")},
        {QStringLiteral("custom_hidden"), QStringLiteral("Campo personalizado protegido")},
        {QStringLiteral("ignore"), QStringLiteral("Ignorar")},
    };
    return targets;
}

QString columnTargetTitle(const QString& id) {
    for (const ColumnTarget& target : columnTargets())
        if (target.id == id) return target.title;
    return {};
}

QString guessColumnTarget(const QString& header) {
    const QString name = header.trimmed().toLower();
    // The prefixes come before any guess by name, so "field:senha" comes back as the plain custom
    // field it was exported as, although "senha" alone would map to the password.
    if (name.startsWith(QLatin1String(kHiddenFieldPrefix))) return QStringLiteral("custom_hidden");
    if (name.startsWith(QLatin1String(kCustomFieldPrefix))) return QStringLiteral("custom");
    const auto known = knownHeaders().find(name);
    if (known != knownHeaders().end()) return *known;
    // A column without a header would otherwise become a custom field with no name.
    if (name.isEmpty()) return QStringLiteral("ignore");
    return suggestsSecret(name) ? QStringLiteral("custom_hidden") : QStringLiteral("custom");
}

// Gives one mapping per column in column order, so positions match the fields of a row. Targets
// may repeat: "url" and "website" side by side both map to "url".
QList<ColumnMapping> guessMapping(const QStringList& header) {
    QList<ColumnMapping> mapping;
    for (const QString& name : header)
        mapping.append({name, guessColumnTarget(name)});
    return mapping;
}

// The prefix is matched in any case, as in the guess, but the rest keeps its spelling: " Field:Cor
// " gives "Cor". One prefix at most is removed, and a space right after it stays in the name.
QString customFieldName(const QString& header) {
    const QString name = header.trimmed();
    for (const char* prefix : {kHiddenFieldPrefix, kCustomFieldPrefix})
        if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return name.mid(static_cast<qsizetype>(qstrlen(prefix)));
    return name;
}
