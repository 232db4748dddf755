/*
 * Turns the raw bytes of an answer into a JSON object and picks the failure text out of one.
 * Content-Type decides the path: UTF-8 bytes are parsed directly, while other text is converted to
 * UTF-8 first. ApiClient::request decodes before it looks at the status code, so a 502 with an
 * HTML body ends in the decoding failure and never reaches answerErrorMessage.
 */
#include "net/answer_body.h"

#include "core/failures.h"

#include <QList>
#include <QStringDecoder>

namespace {

// The "charset" parameter of a Content-Type value, without quotes; empty when it names none.
QByteArray charsetOf(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    // Part 0 is the media type, so the search starts at 1: `text/html; Charset="ISO-8859-1"` gives
    // ISO-8859-1, its case kept.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset") continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

bool isUtf8(const QByteArray& charset) {
    const QByteArray name = charset.toLower();
    return name == "utf-8" || name == "utf8";
}

} // namespace

// UTF-8 bytes go to the parser as they are, which also refuses malformed sequences.
Json decodeAnswerBody(const QByteArray& body, const QByteArray& contentType) {
    const QByteArray charset = charsetOf(contentType);
    const QByteArray mediaType = contentType.split(';').first().trimmed().toLower();
    if (isUtf8(charset) || (charset.isEmpty() && mediaType == "application/json"))
        return parseJsonObject(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    QString text;
    if (charset.isEmpty()) {
        text = QString::fromLatin1(body);
    } else {
        QStringDecoder decoder(charset.constData());
        if (!decoder.isValid())
            throw MessageFailure(QStringLiteral("Conjunto de caracteres desconhecido na resposta: %1.")
                                     .arg(QString::fromLatin1(charset)));
        text = decoder(body);
    }
    const QByteArray utf8 = text.toUtf8();
    return parseJsonObject(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::optional<QString> answerErrorMessage(const Json& answer) {
    const auto error = answer.find("error");
    if (error == answer.end() || !error->is_object()) return std::nullopt;
    const auto message = error->find("message");
    if (message == error->end() || message->is_null()) return std::nullopt;
    // A message that is not a string comes back as its JSON text, so 42 reads "42"; a null one
    // counted as absent above, which leaves the caller its fallback text.
    return message->is_string() ? QString::fromStdString(message->get<std::string>())
                                : QString::fromStdString(dumpJson(*message));
}
