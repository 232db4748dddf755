#pragma once
// The standard method codec: a method call is a name and arguments; a reply is a success value, an
// error (code, message, details), or empty for "not implemented". Values are null, bool, 64-bit
// integer, double, text, bytes, list and map, carried by QVariant through QDataStream. Decoding
// checks each value's type before reading it and bounds nesting (32 levels) and list and map
// lengths (100 000 elements), so a peer cannot make this side build arbitrary Qt types.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <stdexcept>

struct MethodCall {
    QString method;
    QVariant arguments;
};

// An error answered by the other side of a channel.
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, QString message, QVariant details = {})
        : std::runtime_error(code.toStdString())
        , m_code(std::move(code))
        , m_message(std::move(message))
        , m_details(std::move(details)) {}
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const QVariant& details() const { return m_details; }

private:
    QString m_code;
    QString m_message;
    QVariant m_details;
};

// Nobody on the other side implements this channel or method.
class MissingPluginException : public std::runtime_error {
public:
    explicit MissingPluginException(const QString& what)
        : std::runtime_error(what.toStdString()) {}
};

// A message that is not in the codec's format, or a value of a type the codec does not carry.
class CodecException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace MethodCodec {
// Narrows a value to the types the codec carries (any integer becomes qint64); throws CodecException otherwise.
QVariant normalized(const QVariant& value);

QByteArray encodeMethodCall(const MethodCall& call);
MethodCall decodeMethodCall(const QByteArray& message);

QByteArray encodeSuccess(const QVariant& result);
QByteArray encodeError(const QString& code, const QString& message, const QVariant& details = {});
// The success value of a reply; throws PlatformException for an error and MissingPluginException when empty.
QVariant decodeReply(const QByteArray& reply);
} // namespace MethodCodec
