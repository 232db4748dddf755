// Who may do what in a shared collection, as one table: every sharing endpoint against every
// kind of person, and nothing changes when a call is refused.

#include "sharing_fixture.h"

#include <functional>

namespace {

// Holds one collection and people in different relations to it, prepared so that the table has
// something to act on. Of the three invitations, one is left for the invited person to answer, one
// is accepted and waits for its grant, and one exists to be withdrawn.
class SharingAuthorisationTest : public SharingTest {
protected:
    void SetUp() override {
        owner = join("ana@example.com");
        editor = join("bia@example.com");
        viewer = join("caio@example.com");
        invited = join("davi@example.com");
        stranger = join("eva@example.com");
        otherOwner = join("fabio@example.com");
        waiting = join("gil@example.com");

        item = newUuid();
        collection = createCollection(owner, {item, newUuid()});
        addMember(owner, collection, editor, "edit");
        addMember(owner, collection, viewer, "view");
        pendingInvitation = invite(owner, collection, invited.account.email, "view");
        acceptedInvitation = invite(owner, collection, waiting.account.email, "edit");
        accept(waiting, acceptedInvitation);
        // No account joins with this address, so the invitation is seen through the owner's view
        // of the collection and not in another person's list.
        withdrawable = invite(owner, collection, "hugo@example.com", "view");
        otherCollection = createCollection(otherOwner, {newUuid()});
    }

    // Everything the server holds about sharing, as the people involved can read it.
    std::string snapshot() {
        // The raw response text is joined without parsing, so a change in a field or in list order
        // shows up as a difference. The two collections are read through their owners, who can
        // still open them whatever the table has done to the other people.
        std::string state;
        for (const Person* person : {&owner, &editor, &viewer, &invited, &stranger, &otherOwner, &waiting})
            state += person->api().get("/sharing/collections").text + person->api().get("/sharing/invitations").text;
        return state + owner.api().get("/sharing/collections/" + collection).text +
               otherOwner.api().get("/sharing/collections/" + otherCollection).text;
    }

    Person owner, editor, viewer, invited, stranger, otherOwner, waiting;
    std::string collection, item, otherCollection, pendingInvitation, acceptedInvitation, withdrawable;
};

// Calls each endpoint as six people on one server without a reset between calls, so the order of
// columns and rows is part of the test. Successful calls leave their mark: the grant makes the
// waiting person a member, the later re-key drops the viewer, and the checks after the loops rely
// on both.
TEST_F(SharingAuthorisationTest, EveryEndpointAgainstEveryPerson) {
    const std::string path = "/sharing/collections/" + collection;
    // Counts refused calls too, so the six invitations go to six addresses, novo1 to novo6; the
    // owner's, which succeeds, is the last.
    int invitedNumber = 0;
    struct Column {
        const char* name;
        std::function<Reply(Person&)> call;
        // owner, edit member, view member, invited (not accepted), stranger, another account's owner
        std::array<int, 6> expected;
    };
    const Column columns[] = {
        {"publish own identity",
         [](Person& p) { return p.api().post("/sharing/identity", p.identity); },
         {200, 200, 200, 200, 200, 200}},
        {"publish the owner's identity",
         [&](Person& p) { return p.api().post("/sharing/identity", owner.identity); },
         {200, 403, 403, 403, 403, 403}},
        {"list collections",
         [](Person& p) { return p.api().get("/sharing/collections"); },
         {200, 200, 200, 200, 200, 200}},
        {"list invitations",
         [](Person& p) { return p.api().get("/sharing/invitations"); },
         {200, 200, 200, 200, 200, 200}},
        {"read the collection", [&](Person& p) { return p.api().get(path); }, {200, 200, 200, 404, 404, 404}},
        {"create over the collection's id",
         [&](Person& p) {
             // The id is taken, so even its owner gets 409; the empty item list keeps the call
             // about the id alone.
             return p.api().post("/sharing/collections", {{"id", collection},
                                                          {"kind", "folder"},
                                                          {"metadata", sampleEnvelope()},
                                                          {"grant", sampleGrant()},
                                                          {"items", Json::array()},
                                                          {"source_deletions", Json::array()}});
         },
         {409, 409, 409, 409, 409, 409}},
        {"rename",
         [&](Person& p) {
             // Read afresh through the owner, so a caller without access still sends current
             // values and the answer depends on who is asking, not on a stale revision.
             const auto current = detail(owner, collection);
             return p.api().put(path, {{"revision", current["revision"]},
                                       {"key_version", current["key_version"]},
                                       {"metadata", sampleEnvelope()}});
         },
         {200, 403, 403, 404, 404, 404}},
        {"save an item",
         [&](Person& p) {
             // The editor saves before the owner does, so the revision is read again for each
             // call. The write goes to item but takes the first listed item's revision, so it
             // counts on the collection listing item first.
             const auto current = detail(owner, collection);
             return p.api().put(path + "/items/" + item,
                                itemWrite(current["items"][0]["revision"], current["key_version"]));
         },
         {200, 200, 403, 404, 404, 404}},
        {"invite",
         [&](Person& p) {
             return p.api().post(
                 path + "/invite",
                 {{"email", "novo" + std::to_string(++invitedNumber) + "@example.com"}, {"permission", "view"}});
         },
         {201, 403, 403, 404, 404, 404}},
        {"withdraw an invitation",
         [&](Person& p) { return p.api().del(path + "/invitations/" + withdrawable); },
         {200, 403, 403, 404, 404, 404}},
        {"grant an accepted invitation",
         [&](Person& p) { return p.api().post(path + "/invitations/" + acceptedInvitation + "/grant", sampleGrant()); },
         {200, 403, 403, 404, 404, 404}},
        {"re-key removing the viewer",
         [&](Person& p) { return p.api().post(path + "/rekey", rekeyBody(owner, collection, viewer.id())); },
         {200, 403, 403, 404, 404, 404}},
        {"accept the pending invitation",
         [&](Person& p) {
             // Membership is no help here: the invited person alone gets 200, and that call comes
             // third, before the viewer, editor and owner try.
             return p.api().post("/sharing/invitations/" + pendingInvitation + "/respond", {{"accept", true}});
         },
         {404, 404, 404, 200, 404, 404}},
    };
    // Refusals first, so every successful call meets the state the table was built for.
    const std::array<std::pair<std::size_t, Person*>, 6> rows = {
        {{4, &stranger}, {5, &otherOwner}, {3, &invited}, {2, &viewer}, {1, &editor}, {0, &owner}}};
    // A column is finished for all six people before the next begins. The owner's grant, for
    // example, is in place when the re-key column reads the members, so the waiting person gets a
    // grant there too.
    for (const Column& column : columns)
        for (const auto& [row, person] : rows) {
            const std::string before = snapshot();
            const Reply reply = column.call(*person);
            // row is the person's place in expected, not the order of calls: the stranger goes
            // first but reads expected[4].
            const int expected = column.expected[row];
            EXPECT_EQ(reply.status, expected) << column.name << " by " << person->account.email << ": " << reply.text;
            if (expected >= 400) {
                EXPECT_EQ(snapshot(), before) << column.name << " by " << person->account.email;
            }
        }

    // The lists show each person only what they belong to or were invited to.
    const auto listed = [](Person& p, const char* list, const std::string& id) {
        const Reply reply = p.api().get(std::string("/sharing/") + list);
        for (const auto& entry : reply.body[list])
            if (entry["id"] == id) return true;
        return false;
    };
    EXPECT_TRUE(listed(owner, "collections", collection));
    EXPECT_TRUE(listed(editor, "collections", collection));
    EXPECT_TRUE(listed(waiting, "collections", collection)) << "granted in the table";
    EXPECT_FALSE(listed(viewer, "collections", collection)) << "removed by the re-key";
    for (Person* outsider : {&invited, &stranger, &otherOwner})
        EXPECT_FALSE(listed(*outsider, "collections", collection)) << outsider->account.email;
    // Accepted in the table but not granted, so it is still in the invited person's list.
    EXPECT_TRUE(listed(invited, "invitations", pendingInvitation));
    for (Person* other : {&owner, &editor, &stranger, &otherOwner})
        EXPECT_FALSE(listed(*other, "invitations", pendingInvitation)) << other->account.email;
}

} // namespace
