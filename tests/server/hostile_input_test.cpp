// Requests no client of ours sends: bodies over the limit, broken UTF-8, JSON nested deeper than
// any stack, numbers out of range, identifiers that carry path or SQL syntax, repeated members.
// Each is refused with a JSON failure, and the account's data and the server's answers to
// well-formed requests stay as they were.

#include "server_fixture.h"

namespace {

// Sends malformed bodies, numbers and identifiers to a server that holds one known item, and
// checks both the refusal and that nothing was written. SetUp signs in, opens a vault and creates
// that item at revision 1, and the tests vary one part of an otherwise acceptable request around
// it. Each test ends with expectUnharmed, which reads the change log from its start. Because the
// log must still hold that single entry, a request that was refused but partly carried out would
// show up there.
class HostileInputTest : public ServerTest {
protected:
    void SetUp() override {
        account = signIn("ana@example.com");
        keyId = openVault(api, account);
        itemId = newUuid();
        ASSERT_EQ(api.post("/vault/items", newItem(itemId, keyId)).status, 201);
    }

    // The server still answers, and still holds exactly the one item.
    void expectUnharmed() {
        // Cursor 0 asks for the log from its beginning. One entry at revision 1 rules out both an
        // added item and a replacement, since either would add to the log or raise the revision.
        const auto reply = api.get("/sync/changes?cursor=0");
        ASSERT_EQ(reply.status, 200) << reply.text;
        ASSERT_EQ(reply.body["changes"].size(), 1u);
        EXPECT_EQ(reply.body["changes"][0]["item_id"], itemId);
        EXPECT_EQ(reply.body["changes"][0]["revision"], 1);
    }

    // The brackets are balanced, as in "[[]]" for a depth of 2, so depth is the only thing to
    // object to in the array itself.
    static std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

    SignedIn account;
    std::string keyId;
    std::string itemId;
};

TEST_F(HostileInputTest, MalformedBodiesAreRefusedAndChangeNothing) {
    // The closing brace is left off on purpose: a row appends one more member and then closes the
    // object, so the rest of the body stays well formed.
    const std::string item = R"({"id":")" + newUuid() + R"(","key_id":")" + keyId + R"(","envelope":)" +
                             sampleEnvelope().dump() + R"(,"deleted":false)";
    // The nested repeat cuts the text two characters before "deleted", dropping the envelope's
    // closing brace and the comma. The envelope is then still open, takes a second nonce, and is
    // closed again before "deleted" is written anew.
    const struct {
        const char* what;
        std::string body;
        int status;
    } cases[] = {
        {"over the size limit", R"({"id":")" + std::string(3 * 1024 * 1024, 'a') + R"("})", 413},
        {"invalid UTF-8", std::string(R"({"id":"\xff\xfe)") + R"("})", 400},
        {"a lone surrogate", R"({"id":"\ud800"})", 400},
        {"arrays nested 100 000 deep", R"({"id":)" + nested(100'000) + "}", 400},
        {"objects nested 100 000 deep",
         [] {
             std::string text;
             for (int level = 0; level < 100'000; ++level)
                 text += R"({"a":)";
             return text + "1" + std::string(100'000, '}');
         }(),
         400},
        {"a number beyond double", item + R"(,"extra":1e999})", 400},
        {"a repeated member", item + R"(,"id":")" + newUuid() + R"("})", 400},
        {"a repeated member in a nested object",
         item.substr(0, item.rfind("\"deleted\"") - 2) + R"(,"nonce":"AAAA"},"deleted":false})", 400},
        {"not an object", "[]", 400},
        {"empty", "", 400},
    };
    for (const auto& hostile : cases) {
        // The body goes out as raw text because a Json object could not carry a repeated member or
        // broken syntax.
        const auto reply = api.postText("/vault/items", hostile.body);
        EXPECT_EQ(reply.status, hostile.status) << hostile.what << ": " << reply.text;
        EXPECT_FALSE(reply.message().empty()) << hostile.what;
    }
    expectUnharmed();
}

TEST_F(HostileInputTest, NumbersOutOfRangeAreRefused) {
    // Body and item id are valid and the item exists, so the If-Match value is the only reason for
    // a 400. A well-formed but outdated revision would be a conflict, not a malformed request.
    const auto put = [&](const std::string& ifMatch) {
        return api
            .put("/vault/items/" + itemId, {{"key_id", keyId}, {"envelope", sampleEnvelope()}, {"deleted", false}},
                 {{"If-Match", ifMatch}})
            .status;
    };
    for (const char* revision : {"99999999999999999999", "-1", "0", "1e3", "0x1"})
        EXPECT_EQ(put(revision), 400) << revision;
    for (const char* cursor : {"99999999999999999999", "-1", "1.5", "%00"})
        EXPECT_EQ(api.get(std::string("/sync/changes?cursor=") + cursor).status, 400) << cursor;
    trust(api, account.userId); // the vault password is changed from a trusted device only
    // The first value is 2^64 - 1, which fits an unsigned 64-bit integer but no signed one; the
    // others are a fraction, a boolean and a number written as text.
    for (const Json& revision : {Json(18446744073709551615ull), Json(1.5), Json(true), Json("1")})
        EXPECT_EQ(api.put("/vault/password", {{"keyring", sampleKeyring(keyId, 1)},
                                              {"expected_revision", revision},
                                              {"operation_id", newUuid()}})
                      .status,
                  400)
            << revision;
    expectUnharmed();
}

TEST_F(HostileInputTest, IdentifiersWithPathOrSqlSyntaxNameNothing) {
    // These ids are percent-encoded to travel in a path. Those built on the real item id would
    // reach that item if the server cut the id at a NUL or ignored the tail, and If-Match 1 with
    // deleted true would then visibly change it.
    for (const std::string& id :
         std::vector<std::string>{"..%2F..%2Fetc%2Fpasswd", "%2e%2e", "1'%20OR%20'1'%3D'1",
                                  "x%22%3B%20DROP%20TABLE%20items%3B--", itemId + "%00", itemId + "'", "%25"}) {
        EXPECT_EQ(api.put("/vault/items/" + id, {{"key_id", keyId}, {"envelope", sampleEnvelope()}, {"deleted", true}},
                          {{"If-Match", "1"}})
                      .status,
                  404)
            << id;
        EXPECT_EQ(api.get("/sharing/collections/" + id).status, 404) << id;
    }
    // In a JSON body the same kind of id is a malformed field, hence 400 where a path gives 404.
    // The last one keeps the 36 characters of a UUID, so a length check alone would not catch it.
    for (const std::string& id : std::vector<std::string>{"' OR 1=1 --", "../../etc/passwd",
                                                          itemId + "; DROP TABLE items", itemId.substr(0, 35) + "'"}) {
        Json body = newItem(id, keyId);
        EXPECT_EQ(api.post("/vault/items", body).status, 400) << id;
        // The bad text now stands as the key id under a fresh item id, so the two fields are
        // tested apart.
        body = newItem(newUuid(), id);
        EXPECT_EQ(api.post("/vault/items", body).status, 400) << id;
    }
    expectUnharmed();
}

} // namespace
