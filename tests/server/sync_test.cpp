// The change log: every accepted write, oldest first, in pages that follow the cursor.

#include "server_fixture.h"

namespace {

// Sets the page size to 2, so that a handful of writes already spans several pages.
class SyncTest : public ServerTest {
protected:
    SyncTest()
        : ServerTest({"--page-size", "2"}) {}
};

TEST_F(SyncTest, ChangeLogIsReadInPagesOldestFirst) {
    const auto keyId = openVault(api, signIn("ana@example.com"));
    const auto first = newUuid();
    const auto second = newUuid();
    // One body serves all three edits; the If-Match header carries the revision each one starts
    // from.
    const Json edit = {{"key_id", keyId}, {"envelope", sampleEnvelope()}, {"deleted", false}};
    ASSERT_EQ(api.post("/vault/items", newItem(first, keyId)).status, 201);
    ASSERT_EQ(api.post("/vault/items", newItem(second, keyId)).status, 201);
    ASSERT_EQ(api.put("/vault/items/" + first, edit, {{"If-Match", "1"}}).status, 200);
    ASSERT_EQ(api.put("/vault/items/" + first, edit, {{"If-Match", "2"}}).status, 200);
    ASSERT_EQ(api.put("/vault/items/" + second, edit, {{"If-Match", "1"}}).status, 200);

    std::vector<std::pair<std::string, int>> seen;
    std::vector<std::size_t> pageSizes;
    std::int64_t cursor = 0;
    // Follows the cursor as a client would: each reply supplies the start of the next request
    // until has_more is false.
    for (bool more = true; more;) {
        const auto page = api.get("/sync/changes?cursor=" + std::to_string(cursor));
        ASSERT_EQ(page.status, 200) << page.text;
        pageSizes.push_back(page.body["changes"].size());
        for (const auto& change : page.body["changes"])
            seen.emplace_back(change["item_id"], change["revision"]);
        cursor = page.body["cursor"];
        more = page.body["has_more"].get<bool>();
        // Five changes can fill at most five pages, so a cursor that stops advancing fails here
        // instead of looping forever.
        ASSERT_LE(pageSizes.size(), 5u);
    }
    EXPECT_EQ(pageSizes, (std::vector<std::size_t>{2, 2, 1}));
    // Each write keeps its own entry: the first item appears with revisions 1, 2 and 3, not just
    // its latest.
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, int>>{{first, 1}, {second, 1}, {first, 2}, {first, 3}, {second, 2}}));

    // Reading from the end is not an error. It returns no changes and the same cursor, so a client
    // can ask again later from there.
    const auto end = api.get("/sync/changes?cursor=" + std::to_string(cursor));
    EXPECT_EQ(end.body, (Json{{"changes", Json::array()}, {"cursor", cursor}, {"has_more", false}}));
}

TEST_F(SyncTest, CursorMustBeANumber) {
    api.setToken(signIn("ana@example.com").token);
    // The last value is all digits but exceeds the largest 64-bit integer, 9223372036854775807.
    for (const char* cursor : {"abc", "-1", "1.5", "", "99999999999999999999"}) {
        const auto reply = api.get(std::string("/sync/changes?cursor=") + cursor);
        EXPECT_EQ(reply.status, 400) << cursor;
    }
    // The same session succeeds with a valid cursor, so the refusals above were about the cursor.
    EXPECT_EQ(api.get("/sync/changes?cursor=0").body["has_more"], false);
}

class LargeChangeLogTest : public ServerTest {};

// With no page size set here, the size of the reply is what must split the log.
TEST_F(LargeChangeLogTest, PagesCloseBeforeEightMebibytes) {
    const auto keyId = openVault(api, signIn("ana@example.com"));
    std::vector<std::string> written;
    for (int item = 0; item < 7; ++item) {
        Json body = newItem(newUuid(), keyId);
        body["envelope"] = sampleEnvelope(1024 * 1024);
        ASSERT_EQ(api.post("/vault/items", body).status, 201);
        written.push_back(body["id"]);
    }

    std::vector<std::string> seen;
    std::int64_t cursor = 0;
    for (bool more = true; more;) {
        const auto page = api.get("/sync/changes?cursor=" + std::to_string(cursor));
        // Pages here can run to megabytes, so a failure prints only the first 200 characters.
        ASSERT_EQ(page.status, 200) << page.text.substr(0, 200);
        EXPECT_LE(page.text.size(), 8u * 1024 * 1024);
        // An empty page that still claimed more would keep the loop going without progress.
        ASSERT_FALSE(page.body["changes"].empty());
        for (const auto& change : page.body["changes"])
            seen.push_back(change["item_id"]);
        cursor = page.body["cursor"];
        more = page.body["has_more"].get<bool>();
    }
    // Equal lists mean that nothing was lost, repeated or reordered where one page ends and the
    // next begins.
    EXPECT_EQ(seen, written);
}

} // namespace
