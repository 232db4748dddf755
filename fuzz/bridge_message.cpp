// What a program of this user can send the browser bridge before and after the greeting: any
// bytes, in any pieces. The reader yields only JSON objects within the size limit or refuses, and
// no message opens on a connection whose keys the sender never learned.

#include "fuzz_input.h"

#include "bridge/bridge_channel.h"
#include "bridge/bridge_frames.h"
#include "core/failures.h"

#include <cstdlib>
#include <sodium.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = sodium_init() >= 0;
    static const VaultCrypto crypto;
    if (!ready) std::abort();
    const std::string_view bytes = inputText(data, size);
    // The first byte decides where the stream is cut, as a socket may deliver it in two reads.
    const std::size_t cut = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % (bytes.size() + 1);
    BridgeChannel channel(crypto, QStringLiteral("CQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="));
    BridgeMessageReader reader;
    try {
        for (const std::string_view piece : {bytes.substr(0, cut), bytes.substr(cut)}) {
            reader.append(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
            while (std::optional<Json> message = reader.next()) {
                if (!message->is_object()) std::abort();
                try {
                    (void)channel.open(*message);
                    std::abort();
                } catch (const Failure&) {
                }
            }
        }
    } catch (const MessageFailure&) {
    }
    return 0;
}
