// Messages on the plug-in and updates channels as the other side may send them: method calls and
// replies in the standard method codec. A decoded value must survive encoding and decoding again
// (compared as encoded bytes, since a NaN is not equal to itself).

#include "fuzz_input.h"

#include "engine/method_codec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray message(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QByteArray encoded = MethodCodec::encodeMethodCall(MethodCodec::decodeMethodCall(message));
        if (MethodCodec::encodeMethodCall(MethodCodec::decodeMethodCall(encoded)) != encoded) std::abort();
    } catch (const CodecException&) {
    }
    try {
        const QByteArray encoded = MethodCodec::encodeSuccess(MethodCodec::decodeReply(message));
        if (MethodCodec::encodeSuccess(MethodCodec::decodeReply(encoded)) != encoded) std::abort();
    } catch (const CodecException&) {
    } catch (const PlatformException&) {
    } catch (const MissingPluginException&) {
    }
    return 0;
}
