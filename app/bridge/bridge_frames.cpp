/*
 * Turns a JSON message into a length-prefixed frame and rebuilds messages from bytes that may
 * arrive in arbitrary pieces.
 */
#include "bridge/bridge_frames.h"

#include "core/failures.h"

#include <QtEndian>

namespace {

constexpr qsizetype kHeaderSize = 4;

QString tooLargeText() {
    return QStringLiteral("Mensagem grande demais.");
}

} // namespace

QByteArray bridgeFrame(const Json& message) {
    const std::string text = dumpJson(message);
    if (static_cast<qsizetype>(text.size()) > kMaxBridgeMessage) throw MessageFailure(tooLargeText());
    QByteArray frame(kHeaderSize, Qt::Uninitialized);
    // A text of 300 bytes gets the header 2C 01 00 00, since 300 is 0x012C.
    qToLittleEndian(static_cast<quint32>(text.size()), frame.data());
    frame.append(text.data(), static_cast<qsizetype>(text.size()));
    return frame;
}

std::optional<Json> BridgeMessageReader::next() {
    if (m_buffer.size() < kHeaderSize) return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(m_buffer.constData());
    // Checked before waiting for the body, so an oversized length is refused without buffering
    // what it announces.
    if (length > static_cast<quint32>(kMaxBridgeMessage)) throw MessageFailure(tooLargeText());
    const qsizetype size = static_cast<qsizetype>(length);
    if (m_buffer.size() < kHeaderSize + size) return std::nullopt;
    const std::string_view text(m_buffer.constData() + kHeaderSize, static_cast<std::size_t>(size));
    // The text is a view into m_buffer, so it must be parsed before the frame is removed.
    Json message = parseJsonObject(text);
    m_buffer.remove(0, kHeaderSize + size);
    return message;
}
