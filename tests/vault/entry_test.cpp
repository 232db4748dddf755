/*
 * Pins down how normalizeEntry turns any parsed JSON value into a complete entry record. A table
 * pairs each rule with an input and the members it must produce, and every row also checks that
 * the input is left alone and that a second pass changes nothing. Two further tests fix the order
 * of the keys: the full order for an empty record, and what happens to keys that were already
 * there.
 */
#include "vault/entry.h"

#include <gtest/gtest.h>

namespace {

// Both sides are kept as JSON text and parsed in the test, so a row reads like the stored data and
// no JSON object is built before the tests run.
struct NormalizeCase {
    // Names the row in failure output through SCOPED_TRACE.
    const char* rule;
    const char* input;
    // Members the result must hold with exactly these values; the others are checked elsewhere.
    const char* expected;
};

// Wrong types become the default instead of being converted: title 5 gives "" and not "5", and
// hidden 1 gives false. The single url is used only when uris is missing or not a list; a list
// that is present wins even when empty. Broken items are dropped from a list only when they are
// not objects; an object with bad members stays, with those members set to defaults. Keys that
// normalizeEntry does not know pass through unchanged.
const NormalizeCase kCases[] = {
    {"url without uris becomes one domain site", R"({"url": "https://a.example"})",
     R"({"url": "https://a.example", "uris": [{"uri": "https://a.example", "match": "domain"}]})"},
    {"an empty uris list is kept even with a url", R"({"url": "https://a.example", "uris": []})", R"({"uris": []})"},
    {"uris that is an object counts as missing",
     R"({"url": "https://a.example", "uris": {"uri": "https://b.example"}})",
     R"({"uris": [{"uri": "https://a.example", "match": "domain"}]})"},
    {"uris that is a string, with no url, gives no site", R"({"uris": "https://b.example"})", R"({"uris": []})"},
    {"only object sites are kept, rebuilt with two keys",
     R"({"uris": ["https://s.example", 3, {"uri": "https://u.example", "match": "exact", "extra": 1},
                   {"uri": 5, "match": "never"}]})",
     R"({"uris": [{"uri": "https://u.example", "match": "exact"}, {"uri": "", "match": "never"}]})"},
    {"unknown or wrongly cased match modes become domain",
     R"({"uris": [{"uri": "a", "match": "Exact"}, {"uri": "b", "match": "regex"}, {"uri": "c"}, {"uri": "d", "match": 1}]})",
     R"({"uris": [{"uri": "a", "match": "domain"}, {"uri": "b", "match": "domain"}, {"uri": "c", "match": "domain"},
                  {"uri": "d", "match": "domain"}]})"},
    {"kind in the wrong case is login", R"({"kind": "Card"})", R"({"kind": "login"})"},
    {"an unknown kind is login", R"({"kind": "password"})", R"({"kind": "login"})"},
    {"a kind that is not text is login", R"({"kind": 3})", R"({"kind": "login"})"},
    {"folder stays folder", R"({"kind": "folder", "title": "Trabalho"})", R"({"kind": "folder", "title": "Trabalho"})"},
    {"trust keeps its own keys",
     R"({"kind": "trust", "title": "Identidade verificada", "owner_id": "u2", "identity": {"user_id": "u2", "box_key": "b"}})",
     R"({"kind": "trust", "owner_id": "u2", "identity": {"user_id": "u2", "box_key": "b"}})"},
    {"favorite only for the boolean true", R"({"favorite": true})", R"({"favorite": true})"},
    {"favorite as the text true is false", R"({"favorite": "true"})", R"({"favorite": false})"},
    {"favorite as 1 is false", R"({"favorite": 1})", R"({"favorite": false})"},
    {"text keys that are not strings become empty",
     R"({"title": 5, "username": null, "password": false, "notes": ["a"], "card_cvv": {"x": 1}, "address": "Rua A"})",
     R"({"title": "", "username": "", "password": "", "notes": "", "card_cvv": "", "address": "Rua A"})"},
    {"fields keep only objects, rebuilt with three keys",
     R"({"fields": [{"name": "PIN", "value": "1234", "hidden": true}, {"value": "v", "hidden": 1}, "x", 7,
                    {"name": 2, "value": null, "hidden": "true", "extra": 0}]})",
     R"({"fields": [{"name": "PIN", "value": "1234", "hidden": true}, {"name": "", "value": "v", "hidden": false},
                    {"name": "", "value": "", "hidden": false}]})"},
    {"fields that are not a list give none", R"({"fields": {"name": "a"}})", R"({"fields": []})"},
    {"keys of other features survive and schema becomes 2",
     R"({"schema": 1, "moved_to": "c1", "owner_id": "u2", "extra": [1, {"a": null}]})",
     R"({"schema": 2, "moved_to": "c1", "owner_id": "u2", "extra": [1, {"a": null}]})"},
    {"a value that is not an object reads as an empty record", R"([1, 2])", R"({"kind": "login", "uris": []})"},
};

TEST(NormalizeEntry, AppliesEachRuleLeavesInputAloneAndIsIdempotent) {
    for (const NormalizeCase& c : kCases) {
        SCOPED_TRACE(c.rule);
        const Json input = Json::parse(c.input);
        // A copy to compare with afterwards, which would reveal any change made to the input
        // through shared data.
        const Json before = input;
        const Json result = normalizeEntry(input);
        const Json expected = Json::parse(c.expected);
        // Only the listed members are compared, so a row states just its own rule. at() throws on
        // an absent key, so a missing member fails the test instead of passing unseen.
        for (const auto& [key, value] : expected.items())
            EXPECT_EQ(result.at(key), value) << key;
        EXPECT_EQ(input, before);
        // Matters most where a value is derived: a lone url becomes one site on the first pass,
        // and the second must see that list and not add another.
        EXPECT_EQ(normalizeEntry(result), result);
    }
}

TEST(NormalizeEntry, EmptyRecordGetsEveryKeyInItsCanonicalOrder) {
    // Compared as text because the order of the keys is the point here. Adding a key to the record
    // means adding it to this string at its place.
    EXPECT_EQ(dumpJson(normalizeEntry(Json::object())),
              R"({"schema":2,"kind":"login","favorite":false,"title":"","folder_id":"","username":"","password":"",)"
              R"("url":"","notes":"","totp":"","cardholder":"","card_number":"","card_expiry":"","card_cvv":"",)"
              R"("full_name":"","document":"","email":"","phone":"","address":"","uris":[],"fields":[]})");
}

TEST(NormalizeEntry, KeysAlreadyPresentKeepTheirPlace) {
    // The three given keys stay in front in the order they came, though notes would otherwise
    // follow kind. The missing ones are appended in canonical order, so schema comes fourth.
    const Json result = normalizeEntry(Json::parse(R"({"moved_to": "c1", "notes": "n", "kind": "note"})"));
    std::vector<std::string> firstKeys;
    // No check for the end is needed, since a normalized record has far more than four keys.
    for (auto it = result.begin(); firstKeys.size() < 4; ++it)
        firstKeys.push_back(it.key());
    EXPECT_EQ(firstKeys, (std::vector<std::string>{"moved_to", "notes", "kind", "schema"}));
}

} // namespace
