/*
 * Builds JSON text that carries secrets in wiped buffers and zeroes the strings inside parsed
 * JSON. A key's Base64 text is spliced in by hand, because a Json value would hold it in an
 * ordinary std::string.
 */
#include "crypto/secret_json.h"

#include "crypto/base64.h"

#include <cstring>
#include <sodium.h>

SecretBytes secretJsonText(const Json& value) {
    std::string text = dumpJson(value);
    SecretBytes bytes(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    sodium_memzero(text.data(), text.size());
    return bytes;
}

SecretBytes jsonWithSecretKey(const Json& head, std::string_view member, const SecureKey& key) {
    const SecretBytes keyText =
        key.read([](std::span<const unsigned char, SecureKey::kSize> bytes) { return toSecretBase64(bytes); });
    std::string opening = dumpJson(head);
    opening.pop_back(); // the closing brace
    // A head of {"a":1} with member k gives {"a":1 then ,"k":" then the key text and the closing
    // quote and brace; an empty head leaves just { and takes no comma. The member name is not
    // escaped, so it must need no escaping.
    const std::string memberOpening = (head.empty() ? "\"" : ",\"") + std::string(member) + "\":\"";
    const std::string_view closing = R"("})";
    SecretBytes content(opening.size() + memberOpening.size() + keyText.size() + closing.size());
    unsigned char* out = content.data();
    for (const std::string_view part :
         {std::string_view(opening), std::string_view(memberOpening), keyText.text(), closing}) {
        std::memcpy(out, part.data(), part.size());
        out += part.size();
    }
    return content;
}

void wipeTexts(Json& value) {
    if (value.is_string()) {
        // get_ref reaches the string stored in the value; get would return a copy, and zeroing
        // that would change nothing.
        std::string& text = value.get_ref<std::string&>();
        sodium_memzero(text.data(), text.size());
    } else if (value.is_structured()) {
        // Values only: items() would spell out every array index as text.
        for (Json& member : value)
            wipeTexts(member);
    }
}

WipeTextMembers::~WipeTextMembers() {
    wipeTexts(m_object);
}
