#pragma once
// The bridge's framing, the same as the browsers' native messaging so the host only relays bytes:
// a 4-byte little-endian length, then that many bytes of one JSON object in UTF-8.

#include "core/json.h"

#include <QByteArray>
#include <optional>

// Larger messages close the connection: a saved login is far smaller, and a browser refuses
// anything over 1 MiB from its host anyway.
inline constexpr qsizetype kMaxBridgeMessage = 64 * 1024;

// One message in its frame. A message larger than kMaxBridgeMessage is a MessageFailure.
QByteArray bridgeFrame(const Json& message);

// Collects bytes as they arrive and yields whole messages.
class BridgeMessageReader {
public:
    void append(QByteArrayView bytes) { m_buffer.append(bytes); }
    // The next whole message, or nothing until more bytes arrive. A frame over the limit (known from
    // its length alone) or one that is not a JSON object is a MessageFailure; the reader is then
    // of no further use.
    std::optional<Json> next();

private:
    QByteArray m_buffer;
};
