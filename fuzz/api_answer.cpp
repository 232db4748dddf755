// Server answers as a hostile or broken server may send them: the first line is the Content-Type
// header, the rest the body. Decoding must end in a JSON object or a MessageFailure.

#include "fuzz_input.h"

#include "core/failures.h"
#include "net/answer_body.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = inputText(data, size);
    const std::size_t newline = input.find('\n');
    const std::string_view header = input.substr(0, newline);
    const std::string_view body = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    try {
        const Json answer = decodeAnswerBody(QByteArray(body.data(), static_cast<qsizetype>(body.size())),
                                             QByteArray(header.data(), static_cast<qsizetype>(header.size())));
        if (!answer.is_object()) std::abort();
        (void)answerErrorMessage(answer);
    } catch (const MessageFailure&) {
    }
    return 0;
}
