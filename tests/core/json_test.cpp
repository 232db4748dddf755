// The JSON reader takes a fast path for well-formed text and leaves everything else to nlohmann's
// parser: both must build the same values, keep the same member order, and refuse the same
// documents with the same words.

#include "core/failures.h"
#include "core/json.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Same kinds of value all the way down (an unsigned 5 is not a signed 5), same order, same values.
void expectSameTree(const Json& actual, const Json& expected, const std::string& where) {
    ASSERT_EQ(actual.type(), expected.type()) << where;
    if (actual.is_object()) {
        ASSERT_EQ(actual.size(), expected.size()) << where;
        auto a = actual.begin();
        for (auto e = expected.begin(); e != expected.end(); ++e, ++a) {
            ASSERT_EQ(a.key(), e.key()) << where;
            expectSameTree(a.value(), e.value(), where + "." + e.key());
        }
    } else if (actual.is_array()) {
        ASSERT_EQ(actual.size(), expected.size()) << where;
        for (std::size_t i = 0; i < actual.size(); ++i)
            expectSameTree(actual[i], expected[i], where + "[" + std::to_string(i) + "]");
    } else {
        EXPECT_EQ(actual, expected) << where;
    }
}

std::string nested(int levels, const std::string& open, const std::string& close) {
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += open;
    text += "1";
    for (int i = 0; i < levels; ++i)
        text += close;
    return text;
}

QString refusal(const std::string& text) {
    try {
        parseJson(text);
    } catch (const MessageFailure& failure) {
        return failure.text();
    }
    return QStringLiteral("accepted");
}

TEST(JsonReader, BuildsWhatNlohmannBuilds) {
    std::string wide = "{";
    for (int i = 0; i < 300; ++i)
        wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    wide += "\"k7\":\"again\"}";
    const std::string documents[] = {
        R"({"b":1,"a":[true,false,null],"c":{"z":"","y":[]},"d":{}})",
        R"(["\"\\\/\b\f\n\r\t","\u00e9\ud83d\ude00","é😀",""])",
        R"([0,5,-5,18446744073709551615,9223372036854775808,-9223372036854775808])",
        // Past 64 bits nlohmann keeps a double; the fast path hands these over.
        R"([18446744073709551616,-9223372036854775809,1.5,1e5,-0.0,1E-7,2.5e+3])",
        // A member named twice keeps its first place and its last value.
        R"({"a":1,"b":2,"a":{"c":3}})",
        wide,
        "\xEF\xBB\xBF{\"bom\":true}",
        " \t\r\n[1] \n",
        nested(64, "[", "]"),
        nested(63, "{\"n\":", "}"),
    };
    for (const std::string& text : documents)
        expectSameTree(parseJson(text), Json::parse(text), text.substr(0, 40));
}

TEST(JsonReader, RefusesWithNlohmannsWords) {
    const struct {
        std::string text;
        QString message;
    } cases[] = {
        {"", "JSON inválido na posição 1."},
        {"<html></html>", "JSON inválido na posição 1."},
        {"{\"a\":\"\xff\"}", "JSON inválido na posição 7."},
        {"{} x", "JSON inválido na posição 4."},
        {R"(["\udc00"])", "JSON inválido na posição 8."},
        {"[\"\x01\"]", "JSON inválido na posição 3."},
        {"[01]", "JSON inválido na posição 3."},
        {nested(65, "[", "]"), "JSON com aninhamento excessivo."},
        {nested(65, "{\"n\":", "}"), "JSON com aninhamento excessivo."},
        // Deeper than the fast path itself reads.
        {nested(5000, "[", "]"), "JSON com aninhamento excessivo."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.text), c.message) << c.text.substr(0, 40);
}

} // namespace
