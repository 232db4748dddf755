/*
 * Encodes calls and replies with QDataStream and checks them while decoding. Outgoing values pass
 * through normalized(), which narrows them to the types readValue() accepts, so the two type lists
 * must stay in step. A call is a method name and its arguments; a reply is a kind byte followed by
 * a result, or by code, message and details. Decoding ends in expectEnd(), which refuses leftover
 * bytes.
 */
#include "engine/method_codec.h"

#include <QDataStream>
#include <QIODevice>

namespace {

// Typed as quint8 so that streaming one writes a single byte, which decodeReply reads back as the
// same type.
constexpr quint8 kSuccess = 0;
constexpr quint8 kError = 1;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;

// Both sides must agree on the stream format whatever Qt version built them.
void useFormat(QDataStream& stream) {
    stream.setVersion(kStreamVersion);
}

// Bounds on what a peer may make this side build: nesting of lists and maps, and elements per list
// or map (a count is claimed before the elements arrive).
constexpr int kMaxDepth = 32;
constexpr quint32 kMaxElements = 100000;

void expectOk(QDataStream& stream) {
    if (stream.status() != QDataStream::Ok) throw CodecException("malformed message");
}

template <typename T> T readPlain(QDataStream& stream) {
    T value{};
    stream >> value;
    expectOk(stream);
    return value;
}

quint32 readCount(QDataStream& stream) {
    const auto count = readPlain<quint32>(stream);
    // Tested before any element is read: 100000 passes, 100001 is refused.
    if (count > kMaxElements) throw CodecException("too many elements");
    return count;
}

// Reads one value in QVariant's stream layout (type id, null flag, data), checking the type id
// before anything is decoded: only the types normalized() produces are accepted, and lists and maps
// are read here element by element so that no nested value escapes the check.
QVariant readValue(QDataStream& stream, int depth = 0) {
    // For example, true arrives as 00 00 00 01 (the type id of bool), 00 (not null) and 01 (the
    // data).
    const auto type = readPlain<quint32>(stream);
    readPlain<qint8>(stream); // the null flag; the type alone says what follows
    switch (type) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Bool:
        return readPlain<bool>(stream);
    case QMetaType::LongLong:
        return QVariant::fromValue<qint64>(readPlain<qint64>(stream));
    case QMetaType::Double:
        return readPlain<double>(stream);
    case QMetaType::QString:
        return readPlain<QString>(stream);
    case QMetaType::QByteArray:
        return readPlain<QByteArray>(stream);
    case QMetaType::QVariantList: {
        // The outermost value has depth 0, so lists and maps may open at depths 0 to 31. At depth
        // 32 plain values still pass, but another container is refused.
        if (depth >= kMaxDepth) throw CodecException("nesting too deep");
        const quint32 count = readCount(stream);
        // Grows as elements arrive instead of reserving the claimed count, so a message that ends
        // early throws at the first missing element.
        QVariantList list;
        for (quint32 i = 0; i < count; ++i)
            list.append(readValue(stream, depth + 1));
        return list;
    }
    case QMetaType::QVariantMap: {
        if (depth >= kMaxDepth) throw CodecException("nesting too deep");
        const quint32 count = readCount(stream);
        QVariantMap map;
        for (quint32 i = 0; i < count; ++i) {
            // Read in its own statement because the order in which function arguments are
            // evaluated is not fixed, and the key comes first in the stream. A repeated key keeps
            // its last value.
            const auto key = readPlain<QString>(stream);
            map.insert(key, readValue(stream, depth + 1));
        }
        return map;
    }
    default:
        throw CodecException("unsupported value type");
    }
}

void expectEnd(QDataStream& stream) {
    // The atEnd test refuses a message that decodes well but has bytes left over.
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
    // The full range of each of these types fits in qint64, so no range check is needed.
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
        // 9223372036854775807 is the largest value that passes; one more would turn negative in
        // the cast.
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
    // Rebuilt as a plain list because readValue() does not accept the type id of QStringList.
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
    // Not checked here: a failed read leaves its status on the stream, and the first read inside
    // readValue() then throws.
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
    // An empty reply has no kind byte, so it is handled before the stream is opened.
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
    // Thrown after expectEnd(), so a truncated error reply surfaces as a CodecException and not as
    // a half-read error from the peer.
    throw PlatformException(code, message, details);
}
