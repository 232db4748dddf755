/*
 * Checks the byte format that method calls and replies use. Values go through encode and decode
 * and are compared with their normalized form, and error replies must come back as exceptions with
 * the same contents. The last part builds calls directly with QDataStream, bypassing the encoder,
 * to show that the decoder enforces its own limits on types, nesting and element counts.
 */
#include "engine/method_codec.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QPoint>
#include <QUrl>
#include <gtest/gtest.h>
#include <limits>

TEST(MethodCodec, EveryValueTypeRoundTrips) {
    QVariantMap nested{{"inner", QVariantList{true, 2.5, QString()}}};
    // The byte array gets an explicit length of 9 because it starts with a zero byte, which would
    // otherwise end it at once. The two qint64 limits show that integers do not pass through a
    // double on the way.
    const QVariant values[] = {
        QVariant(),
        QVariant(true),
        QVariant(false),
        QVariant::fromValue<qint64>(std::numeric_limits<qint64>::min()),
        QVariant::fromValue<qint64>(std::numeric_limits<qint64>::max()),
        QVariant(-0.125),
        QVariant(QStringLiteral("ação 🔐")),
        QVariant(QByteArray("\x00\xff binary", 9)),
        QVariant(QVariantList{1, QStringLiteral("a"), QVariant()}),
        QVariant(nested),
    };
    for (const QVariant& value : values) {
        const MethodCall call = MethodCodec::decodeMethodCall(MethodCodec::encodeMethodCall({"m", value}));
        EXPECT_EQ(call.method, "m");
        // The comparison is with the normalized value, not the original, because encoding may
        // change the type, as with the int inside the list.
        EXPECT_EQ(call.arguments, MethodCodec::normalized(value)) << value.typeName();
        EXPECT_EQ(MethodCodec::decodeReply(MethodCodec::encodeSuccess(value)), MethodCodec::normalized(value));
    }
    // Plain ints travel as 64-bit integers.
    EXPECT_EQ(MethodCodec::normalized(QVariant(7)).typeId(), QMetaType::LongLong);
}

TEST(MethodCodec, ErrorRepliesCarryCodeMessageAndDetails) {
    const QByteArray reply =
        MethodCodec::encodeError("-25291", "Keychain indisponível", QVariantMap{{"status", -25291}});
    try {
        MethodCodec::decodeReply(reply);
        FAIL() << "no exception";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), "-25291");
        EXPECT_EQ(e.message(), "Keychain indisponível");
        EXPECT_EQ(e.details().toMap().value("status").toLongLong(), -25291);
    }
}

TEST(MethodCodec, EmptyReplyIsNotImplementedAndGarbageIsRefused) {
    // An empty reply is what an absent handler produces, so it has a meaning of its own and is not
    // treated as damaged data.
    EXPECT_THROW(MethodCodec::decodeReply({}), MissingPluginException);
    EXPECT_THROW(MethodCodec::decodeReply(QByteArray("\x07garbage")), CodecException);
    // Two bytes are fewer than the four-byte length that QDataStream puts before a string, so not
    // even the method name can be read.
    EXPECT_THROW(MethodCodec::decodeMethodCall(QByteArray("\x00\x00", 2)), CodecException);
    // A QPoint is refused while normalizing, before anything would be sent.
    EXPECT_THROW(MethodCodec::normalized(QVariant(QPoint(1, 2))), CodecException);
}

namespace {

// A method call whose arguments are written by hand, as a hostile peer could.
template <typename Write> QByteArray handWrittenCall(Write write) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Fixes the stream format, since the default follows the linked Qt and the bytes could change
    // with an upgrade.
    stream.setVersion(QDataStream::Qt_6_4);
    // The method name is valid, so a refusal can only come from the arguments written after it.
    stream << QStringLiteral("m");
    write(stream);
    return bytes;
}

QVariant nestedLists(int depth) {
    // The innermost empty list counts as a level: a depth of 1 gives [], and 3 gives [[[]]].
    QVariant value = QVariantList{};
    for (int i = 1; i < depth; ++i)
        value = QVariantList{value};
    return value;
}

} // namespace

TEST(MethodCodec, DecodingRefusesOtherTypesDeepNestingAndHugeCounts) {
    struct Case {
        const char* name;
        QByteArray message;
    };
    // The plain int is refused because the encoder would have widened it to 64 bits first. The
    // last two cases write a type id, a null flag and an element count with no elements behind it,
    // so the decoder must not allocate or loop on the claimed count alone.
    const Case refused[] = {
        {"a url", handWrittenCall([](QDataStream& s) { s << QVariant(QUrl("https://example.org")); })},
        {"a date", handWrittenCall([](QDataStream& s) { s << QVariant(QDateTime::currentDateTimeUtc()); })},
        {"a plain int", handWrittenCall([](QDataStream& s) { s << QVariant(7); })},
        {"a url inside a list",
         handWrittenCall([](QDataStream& s) { s << QVariant(QVariantList{QVariant(QUrl("https://example.org"))}); })},
        {"33 levels of lists", handWrittenCall([](QDataStream& s) { s << nestedLists(33); })},
        {"a list claiming 2^31 elements",
         handWrittenCall([](QDataStream& s) { s << quint32(QMetaType::QVariantList) << qint8(0) << quint32(1u << 31); })},
        {"a map claiming more elements than it has",
         handWrittenCall([](QDataStream& s) { s << quint32(QMetaType::QVariantMap) << qint8(0) << quint32(3); })},
    };
    for (const Case& c : refused)
        EXPECT_THROW(MethodCodec::decodeMethodCall(c.message), CodecException) << c.name;

    // 32 levels is the deepest nesting accepted; together with the refused 33 it pins the limit
    // from both sides.
    const QVariant deepest = nestedLists(32);
    EXPECT_EQ(MethodCodec::decodeMethodCall(MethodCodec::encodeMethodCall({"m", deepest})).arguments, deepest);
}
