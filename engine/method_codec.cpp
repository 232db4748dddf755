#include "engine/method_codec.h"

#include <QDataStream>
#include <QIODevice>

namespace {

constexpr quint8 kSuccess = 0;
constexpr quint8 kError = 1;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;

// Both sides must agree on the stream format whatever Qt version built them.
void useFormat(QDataStream& stream) {
    stream.setVersion(kStreamVersion);
}

QVariant readValue(QDataStream& stream) {
    QVariant value;
    stream >> value;
    if (stream.status() != QDataStream::Ok) throw CodecException("malformed message");
    return MethodCodec::normalized(value);
}

void expectEnd(QDataStream& stream) {
    if (stream.status() != QDataStream::Ok || !stream.atEnd()) throw CodecException("malformed message");
}

} // namespace

QVariant MethodCodec::normalized(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return {};
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QVariant::fromValue<qint64>(value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const auto number = value.toULongLong();
        if (number > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            throw CodecException("integer out of range");
        return QVariant::fromValue<qint64>(static_cast<qint64>(number));
    }
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const auto& element : value.toList())
            list.append(normalized(element));
        return list;
    }
    case QMetaType::QStringList: {
        QVariantList list;
        for (const auto& element : value.toStringList())
            list.append(element);
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const auto source = value.toMap();
        for (auto it = source.begin(); it != source.end(); ++it)
            map.insert(it.key(), normalized(it.value()));
        return map;
    }
    default:
        throw CodecException(std::string("unsupported value type ") + value.typeName());
    }
}

QByteArray MethodCodec::encodeMethodCall(const MethodCall& call) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    useFormat(stream);
    stream << call.method << normalized(call.arguments);
    return bytes;
}

MethodCall MethodCodec::decodeMethodCall(const QByteArray& message) {
    QDataStream stream(message);
    useFormat(stream);
    MethodCall call;
    stream >> call.method;
    call.arguments = readValue(stream);
    expectEnd(stream);
    return call;
}

QByteArray MethodCodec::encodeSuccess(const QVariant& result) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    useFormat(stream);
    stream << kSuccess << normalized(result);
    return bytes;
}

QByteArray MethodCodec::encodeError(const QString& code, const QString& message, const QVariant& details) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    useFormat(stream);
    stream << kError << code << message << normalized(details);
    return bytes;
}

QVariant MethodCodec::decodeReply(const QByteArray& reply) {
    if (reply.isEmpty()) throw MissingPluginException(QStringLiteral("not implemented"));
    QDataStream stream(reply);
    useFormat(stream);
    quint8 kind = 0;
    stream >> kind;
    if (kind == kSuccess) {
        QVariant result = readValue(stream);
        expectEnd(stream);
        return result;
    }
    if (kind != kError) throw CodecException("malformed reply");
    QString code, message;
    stream >> code >> message;
    QVariant details = readValue(stream);
    expectEnd(stream);
    throw PlatformException(code, message, details);
}
