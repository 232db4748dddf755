/*
 * Turns method calls into messages and replies into values or exceptions. invokeMethod encodes a
 * call, awaits the messenger and decodes the reply. On the receiving side the installed handler
 * starts answer(), which decodes the call, awaits the method handler and replies.
 */
#include "engine/method_channel.h"

namespace {

// Runs one call through the handler and answers with its result, its error or "not implemented".
QCoro::Task<void> answer(MethodChannel::Handler handler, QByteArray message, BinaryMessenger::Reply reply) {
    MethodCall call;
    try {
        call = MethodCodec::decodeMethodCall(message);
    } catch (const CodecException& e) {
        reply(MethodCodec::encodeError(QStringLiteral("bad-message"), QString::fromUtf8(e.what())));
        co_return;
    }
    try {
        const QVariant result = co_await handler(std::move(call));
        reply(MethodCodec::encodeSuccess(result));
    } catch (const PlatformException& e) {
        reply(MethodCodec::encodeError(e.code(), e.message(), e.details()));
    } catch (const MissingPluginException&) {
        // The caller's decodeReply turns an empty reply back into MissingPluginException.
        reply({});
    } catch (const CodecException& e) {
        reply(MethodCodec::encodeError(QStringLiteral("bad-result"), QString::fromUtf8(e.what())));
    }
}

} // namespace

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const {
    if (!m_messenger) throw MissingPluginException(m_name);
    const QByteArray message = MethodCodec::encodeMethodCall({std::move(method), std::move(arguments)});
    const QByteArray reply = co_await m_messenger->send(m_name, message);
    co_return MethodCodec::decodeReply(reply);
}

void MethodChannel::setMethodCallHandler(Handler handler) const {
    if (!m_messenger) return;
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    m_messenger->setMessageHandler(m_name, [handler](const QByteArray& message, BinaryMessenger::Reply reply) {
        // The returned task is dropped and the coroutine runs on by itself, so answer() takes its
        // parameters by value to keep them alive after this lambda returns.
        answer(handler, message, std::move(reply));
    });
}
