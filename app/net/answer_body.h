#pragma once
// Reading a server answer's body, the part of an exchange the server controls: the text in the
// character set the answer names, parsed as a depth-limited JSON object, and its failure message.

#include "core/json.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The body as a JSON object: decoded in the answer's character set, in UTF-8 for JSON that names
// none, and in Latin-1 otherwise. Fails with a MessageFailure for an unknown character set or a
// body that is not a JSON object.
Json decodeAnswerBody(const QByteArray& body, const QByteArray& contentType);

// The text at "error" → "message", when the answer carries one.
std::optional<QString> answerErrorMessage(const Json& answer);
