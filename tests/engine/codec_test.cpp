#include "engine/method_codec.h"

#include <QPoint>
#include <gtest/gtest.h>
#include <limits>

TEST(MethodCodec, EveryValueTypeRoundTrips) {
    QVariantMap nested{{"inner", QVariantList{true, 2.5, QString()}}};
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
    EXPECT_THROW(MethodCodec::decodeReply({}), MissingPluginException);
    EXPECT_THROW(MethodCodec::decodeReply(QByteArray("\x07garbage")), CodecException);
    EXPECT_THROW(MethodCodec::decodeMethodCall(QByteArray("\x00\x00", 2)), CodecException);
    EXPECT_THROW(MethodCodec::normalized(QVariant(QPoint(1, 2))), CodecException);
}
