// Taking a member out of a collection at once, apart from the re-key that renews the key: who may,
// what the person removed can still do (nothing), and the re-key that follows.

#include "sharing_fixture.h"

namespace {

// Each test starts with an owner, an editor and a viewer in one collection, plus a stranger who
// signed up but was never added. The people, the item and the collection are built as fields and
// the memberships in SetUp, so the initializers must keep their order: collection needs owner and
// item, and path needs collection.
class MemberRemovalTest : public SharingTest {
protected:
    void SetUp() override {
        addMember(owner, collection, editor, "edit");
        addMember(owner, collection, viewer, "view");
    }
    Reply remove(Person& by, const std::string& accountId) { return by.api().del(path + "/members/" + accountId); }
    // Joins the raw replies of the owner's detail and the editor's listing, so comparing two calls
    // shows a change in either view.
    std::string state() { return owner.api().get(path).text + editor.api().get("/sharing/collections").text; }

    Person owner = join("ana@example.com");
    Person editor = join("bia@example.com");
    Person viewer = join("caio@example.com");
    Person stranger = join("davi@example.com");
    std::string item = newUuid();
    std::string collection = createCollection(owner, {item});
    std::string path = "/sharing/collections/" + collection;
};

// A member who is not the owner gets 403, even for removing themself. A stranger gets 404, as if
// the collection did not exist. The owner gets 409 for themself and 404 for an id that is not a
// member.
TEST_F(MemberRemovalTest, OnlyTheOwnerRemovesAndNeverThemself) {
    const struct {
        Person* by;
        std::string removed;
        int status;
    } refused[] = {
        {&editor, viewer.id(), 403},   {&viewer, editor.id(), 403},    {&viewer, viewer.id(), 403},
        {&stranger, editor.id(), 404}, {&owner, owner.id(), 409},      {&owner, stranger.id(), 404},
        {&owner, newUuid(), 404},
    };
    for (const auto& call : refused) {
        const std::string before = state();
        const Reply reply = remove(*call.by, call.removed);
        EXPECT_EQ(reply.status, call.status) << call.by->account.email << " removing " << call.removed << ": "
                                             << reply.text;
        EXPECT_EQ(state(), before);
    }
    EXPECT_EQ(remove(owner, owner.id()).message(), "O proprietário não pode ser removido.");
}

TEST_F(MemberRemovalTest, TheRemovedEditorReadsAndWritesNothingFromThenOnAndTheRekeyFollows) {
    // Read rather than assumed, so the check below holds whatever revision SetUp left behind.
    const auto revision = detail(owner, collection)["revision"].get<std::int64_t>();
    const Reply removed = remove(owner, editor.id());
    ASSERT_EQ(removed.status, 200) << removed.text;
    EXPECT_EQ(removed.body["revision"], revision + 1);

    EXPECT_EQ(editor.api().get(path).status, 404);
    // Both writes carry numbers a current editor could use, revision 1 for the existing item and 0
    // for a new one, so the 404 comes from the lost membership.
    EXPECT_EQ(editor.api().put(path + "/items/" + item, itemWrite(1, 1)).status, 404);
    EXPECT_EQ(editor.api().put(path + "/items/" + newUuid(), itemWrite(0, 1)).status, 404);
    EXPECT_TRUE(editor.api().get("/sharing/collections").body["collections"].empty());
    const auto after = detail(owner, collection);
    ASSERT_EQ(after["members"].size(), 2u);
    EXPECT_EQ(after["key_version"], 1) << "the key is renewed by the re-key, not here";
    EXPECT_EQ(remove(owner, editor.id()).status, 404) << "already out";

    // The re-key names the person already removed and grants only to those who stay.
    auto strayGrant = rekeyBody(owner, collection, editor.id());
    // A grant for the person being removed makes the whole body invalid.
    strayGrant["grants"][editor.id()] = sampleGrant();
    EXPECT_EQ(owner.api().post(path + "/rekey", strayGrant).status, 400);
    const Reply rekeyed = owner.api().post(path + "/rekey", rekeyBody(owner, collection, editor.id()));
    ASSERT_EQ(rekeyed.status, 200) << rekeyed.text;
    EXPECT_EQ(rekeyed.body["key_version"], 2);
    EXPECT_EQ(viewer.api().get("/sharing/collections").body["collections"][0]["key_version"], 2);
}

} // namespace
