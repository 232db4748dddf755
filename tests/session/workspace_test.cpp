// The workspace's operations without a window, over real vaults on the reference server: where
// entries and folders land when saved, trashed, restored or made favourite, and the sharing flows
// with what each leaves on the server. Ana works through a Workspace; Bia and Caio act through
// their own sharing clients as their screens would.

#include "core/failures.h"
#include "fixtures/qt_printers.h"
#include "fixtures/run_task.h"
#include "session/sharing_handshake.h"
#include "session/workspace.h"
#include "vault/entry.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kPassword = "senha de entrada";

// Three accounts are opened once and serve the whole suite, while each test gets a new Workspace
// over Ana's session. Entries, folders, collections and trust entries therefore pile up from test
// to test, so tests look things up by id or count from a number taken at the start. Steps on one
// side show on the other after a refresh: Ana's through refreshSharing, a member's through the
// party's refresh.
class WorkspaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The order matters: devices need the running server, and each party is built on a device
        // that is already signed in. The teardown takes them down the other way round.
        server = new TestServer;
        ana = signedIn("ana@example.com");
        bia = signedIn("bia@example.com");
        caio = signedIn("caio@example.com");
        biaParty = party("bia@example.com", bia);
        caioParty = party("caio@example.com", caio);
    }
    static void TearDownTestSuite() {
        delete biaParty;
        delete caioParty;
        for (Device* device : {ana, bia, caio})
            delete device;
        delete server;
    }
    static Device* signedIn(const char* email) {
        return openedAccount(*server, *crypto, QString::fromLatin1(email), QString::fromLatin1(kPassword));
    }
    static SharingParty* party(const char* email, Device* on) { return partyOn(QString::fromLatin1(email), *on); }
    static QString userIdOf(Device* on) { return *on->state().userId; }

    // A new Workspace has not read anything about sharing yet, so its collections and invitations
    // are loaded before the test body starts.
    WorkspaceTest() { runTask(workspace.refreshSharing()); }

    // Saves a new personal record as the editor does and answers the item the vault now holds.
    Json add(Json record) {
        runTask(workspace.save(normalizeEntry(std::move(record)), std::nullopt, std::nullopt));
        // Relies on the session placing a new item at the end of its list. The result is a copy
        // and does not follow later changes.
        return ana->state().items.back();
    }
    // The vault's item with this id, as the session holds it now.
    static Json current(const Json& item) {
        for (const Json& candidate : ana->state().items)
            if (candidate["id"] == item["id"]) return candidate;
        return {};
    }
    static QStringList titles(const Json& items) {
        QStringList found;
        for (const Json& item : items)
            found << jsonText(item["data"], "title");
        return found;
    }
    // Looks the collection up in the workspace's present list, so tests call it again after each
    // operation instead of keeping the reference. An unknown id is recorded as a test failure and
    // answered with a null value, so that there is still something to refer to.
    const Json& collection(const QString& id) const {
        const Json* found = collectionWithId(workspace.sharing().collections(), id);
        EXPECT_NE(found, nullptr) << id.toStdString();
        static const Json none;
        return found ? *found : none;
    }
    // Null while Ana's vault holds no trust entry for this person, so a test checks that before
    // reading through the pointer.
    const Json* trustOf(Device* person) { return SharingClient::trustEntry(workspace.personal(), userIdOf(person)); }
    // Keys for person's user id that are not theirs.
    static Json otherKeys(Device* person) {
        return SharingCrypto(*crypto).identity(SecureKey::random(), userIdOf(person)).record();
    }
    // Ana's trust entry for person, holding identity from now on.
    void remember(Device* person, const Json& identity) {
        const Json record = {{"kind", "trust"},
                             {"title", "Identidade verificada"},
                             {"owner_id", userIdOf(person).toStdString()},
                             {"identity", identity}};
        const Json* existing = trustOf(person);
        runTask(
            ana->session->saveItem(normalizeEntry(record), existing ? std::optional(*existing) : std::nullopt, false));
    }
    // The member confirms Ana and accepts her invitation to the collection, through their own
    // sharing client; Ana's workspace then sees it accepted.
    void acceptAsMember(SharingParty& member, const QString& collectionId) {
        member.refresh();
        for (const Json& invitation : member.sharing->invitations())
            if (invitation["collection_id"] == collectionId.toStdString() && invitation["state"] == "pending") {
                member.trust(SharingClient::invitationIdentity(invitation, "owner_id"));
                accept(member, invitation);
            }
        runTask(workspace.refreshSharing());
    }
    // The invitation Ana last received for this collection, as her workspace loaded it.
    Json receivedFrom(const std::string& collectionId) {
        runTask(workspace.refreshSharing());
        for (const Json& invitation : workspace.sharing().invitations())
            if (invitation["collection_id"] == collectionId) return invitation;
        return {};
    }
    // Takes the step as a function so that the exception is raised inside the try. It catches the
    // base Failure type, so the test fixes the wording and not the class; an exception of an
    // unrelated type passes through and fails the test.
    static void expectFailure(const std::function<void()>& step, const QString& text) {
        try {
            step();
            ADD_FAILURE() << "no failure, expected " << text.toStdString();
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.text(), text);
        }
    }

    static inline TestServer* server = nullptr;
    static inline Device* ana = nullptr;
    static inline Device* bia = nullptr;
    static inline Device* caio = nullptr;
    static inline SharingParty* biaParty = nullptr;
    static inline SharingParty* caioParty = nullptr;
    static inline const VaultCrypto* crypto = new VaultCrypto;
    // Built before the constructor body, which uses it. Ana's device must exist by then, and it
    // does because the suite's setup runs before a fixture is created.
    Workspace workspace{*ana->session};
};

TEST_F(WorkspaceTest, TrashAndRestoreFlipOnlyTheDeletedFlagAndAFavouriteStaysWhereItIs) {
    const Json bank = add({{"kind", "login"}, {"title", "Banco"}, {"username", "ana"}, {"password", "segredo"}});
    runTask(workspace.moveToTrash(bank));
    EXPECT_TRUE(jsonFlag(current(bank)["deleted"]));
    EXPECT_EQ(workspace.scope(), "all") << "an entry's removal selects nothing else";

    // The current item is passed, not the copy made before the trashing, which would still say it
    // is not deleted.
    runTask(workspace.toggleFavorite(current(bank)));
    EXPECT_TRUE(jsonFlag(current(bank)["data"]["favorite"]));
    EXPECT_TRUE(jsonFlag(current(bank)["deleted"])) << "a favourite in the trash is still in the trash";

    runTask(workspace.restore(current(bank)));
    EXPECT_FALSE(jsonFlag(current(bank)["deleted"]));
    // The expected record is the original plus one flag. Comparing the whole record also catches a
    // field lost or added along the way through trash and back.
    Json favourite = bank["data"];
    favourite["favorite"] = true;
    EXPECT_EQ(current(bank)["data"], favourite) << "nothing else of the record changes";

    // Saved from the editor, a trashed entry comes back.
    runTask(workspace.moveToTrash(current(bank)));
    // The item passed is the trashed one and nothing clears its flag here, so it is the save
    // itself that brings it back.
    runTask(workspace.save(current(bank)["data"], current(bank), std::nullopt));
    EXPECT_FALSE(jsonFlag(current(bank)["deleted"]));
}

TEST_F(WorkspaceTest, ErasedEntriesLeaveNothingOfThemselvesAndAreNeverListedAgain) {
    const Json card = add({{"kind", "card"}, {"title", "Cartão"}, {"card_number", "4242424242424242"}});
    const Json note = add({{"kind", "note"}, {"title", "Nota"}, {"notes", "texto"}});
    const Json kept = add({{"kind", "login"}, {"title", "Fica"}});
    // Erasing cannot be undone, so it is refused for an entry that has not been through the trash.
    expectFailure([&] { runTask(workspace.eraseForever(kept)); },
                  QStringLiteral("Só acessos na lixeira podem ser excluídos para sempre."));
    runTask(workspace.moveToTrash(card));
    runTask(workspace.moveToTrash(note));
    EXPECT_TRUE(titles(Json(workspace.erasableTrash())).contains("Cartão"));

    runTask(workspace.eraseForever(current(card)));
    // The id can still be found: the item stays in the vault as an empty record of kind "erased",
    // still flagged as deleted. The trash listing has to leave such records out, or an erased
    // entry would show up there again.
    const Json erased = current(card);
    EXPECT_EQ(erased["data"], normalizeEntry({{"kind", "erased"}})) << "nothing of the card is left";
    EXPECT_TRUE(jsonFlag(erased["deleted"]));
    EXPECT_FALSE(titles(Json(workspace.erasableTrash())).contains("Cartão"));
    EXPECT_TRUE(titles(Json(workspace.erasableTrash())).contains("Nota"));

    // Works on the whole trash of the shared account, including anything that earlier tests left
    // there, so the listing must end up empty.
    runTask(workspace.emptyTrash());
    EXPECT_TRUE(workspace.erasableTrash().empty());
    EXPECT_EQ(current(note)["data"]["kind"], "erased");
    EXPECT_EQ(current(kept)["data"]["title"], "Fica") << "what is not in the trash stays";
    EXPECT_FALSE(jsonFlag(current(kept)["deleted"]));
    // A search for the start of the erased card's title finds nothing, so the index has let go of
    // it as well.
    EXPECT_TRUE(workspace.index().select({QStringLiteral("all"), QStringLiteral("all"), QStringLiteral("Cart")}).empty());
}

TEST_F(WorkspaceTest, FoldersKeepTheirIdWhenRenamedStayDistinctByNameAndNeedOne) {
    // The account may already have folders from other tests, so the test counts from here. The new
    // ones are expected after those, at positions before and before + 1.
    const auto before = workspace.folders().size();
    runTask(workspace.saveFolder(QStringLiteral("Projetos"), false, std::nullopt));
    // The same name twice is allowed and makes a second folder, because a folder is known by its
    // id.
    runTask(workspace.saveFolder(QStringLiteral("Projetos"), false, std::nullopt));
    ASSERT_EQ(workspace.folders().size(), before + 2);
    const Json first = workspace.folders()[before];
    EXPECT_NE(first["id"], workspace.folders()[before + 1]["id"]);
    EXPECT_EQ(titles(workspace.folders()).count("Projetos"), 2);

    workspace.selectScope(jsonText(first, "id"));
    const Json plan = add({{"kind", "note"}, {"title", "Plano"}, {"folder_id", first["id"]}});
    // Passing the existing folder makes this a rename. Entries refer to the folder by id, so
    // neither the note nor the current selection needs to change.
    runTask(workspace.saveFolder(QStringLiteral("Obras"), false, first));
    EXPECT_EQ(jsonText(current(first)["data"], "title"), "Obras");
    EXPECT_EQ(current(plan)["data"]["folder_id"], first["id"]) << "its entries stay in it";
    EXPECT_EQ(workspace.scope(), jsonText(first, "id"));

    expectFailure([&] { runTask(workspace.saveFolder(QString(), false, std::nullopt)); },
                  QStringLiteral("Informe o nome da pasta."));
    // Still two more than at the start: the rename added no folder and the refused empty name left
    // none behind.
    EXPECT_EQ(workspace.folders().size(), before + 2);
}

TEST_F(WorkspaceTest, ARemovedFolderLeavesItsEntriesUnfiledAndItsNameBringsNothingBack) {
    runTask(workspace.saveFolder(QStringLiteral("Velha"), false, std::nullopt));
    const Json old = workspace.folders().back();
    // The folder is selected before it is removed, to see where the selection goes once it no
    // longer exists.
    workspace.selectScope(jsonText(old, "id"));
    const Json kept = add({{"kind", "login"}, {"title", "Antigo"}, {"folder_id", old["id"]}});

    runTask(workspace.moveToTrash(old));
    EXPECT_EQ(workspace.scope(), "unfiled");
    EXPECT_FALSE(titles(workspace.folders()).contains("Velha"));
    EXPECT_EQ(current(kept)["data"]["folder_id"], old["id"]) << "the entry keeps the id, which names no live folder";
    EXPECT_FALSE(jsonFlag(current(kept)["deleted"]));

    // A folder of the same name gets a new id. The old entry still carries the former one, so it
    // does not reappear in the new folder.
    runTask(workspace.saveFolder(QStringLiteral("Velha"), false, std::nullopt));
    EXPECT_NE(workspace.folders().back()["id"], old["id"]);
}

TEST_F(WorkspaceTest, ANewEntryStartsWhereTheSelectionIsAndAnEditedOneStaysInItsCollection) {
    workspace.selectScope(QStringLiteral("all"));
    EXPECT_EQ(workspace.newEntryRecord()["folder_id"], "");
    // No target collection means that the entry will be personal.
    EXPECT_FALSE(workspace.editTarget(std::nullopt));

    runTask(workspace.saveFolder(QStringLiteral("Casa"), false, std::nullopt));
    const Json home = workspace.folders().back();
    workspace.selectScope(jsonText(home, "id"));
    EXPECT_EQ(workspace.newEntryRecord()["folder_id"], home["id"]);

    // The flag makes this a shared folder. The workspace selects it straight away, so the scope
    // read next is the new collection's id.
    runTask(workspace.saveFolder(QStringLiteral("Família"), true, std::nullopt));
    const QString familyId = workspace.scope();
    ASSERT_NE(workspace.collection(), nullptr) << "a shared folder is a collection, selected once made";
    EXPECT_EQ(jsonText(workspace.collection()->at("data"), "title"), "Família");
    EXPECT_FALSE(titles(workspace.folders()).contains("Família")) << "no personal folder is made";
    const std::optional<Json> target = workspace.editTarget(std::nullopt);
    ASSERT_TRUE(target);
    EXPECT_EQ(jsonText(*target, "id"), familyId);

    runTask(workspace.save(normalizeEntry({{"kind", "note"}, {"title", "Wi-Fi"}}), std::nullopt, familyId));
    // Holds because no test declared before this one creates a shared entry. One added above it
    // that does would change this count and what sits at position 0.
    ASSERT_EQ(workspace.sharing().sharedItems().size(), 1u);
    const Json shared = workspace.sharing().sharedItems()[0];
    EXPECT_EQ(jsonText(shared, "collection"), familyId);
    EXPECT_FALSE(titles(ana->state().items).contains("Wi-Fi")) << "nothing personal is made";

    // Edited from anywhere, a shared entry is saved into its own collection.
    workspace.selectScope(QStringLiteral("all"));
    EXPECT_EQ(jsonText(*workspace.editTarget(shared), "id"), familyId);
    Json record = shared["data"];
    record["title"] = "Wi-Fi da casa";
    // No collection is passed, and the selection is "all", yet the entry goes back to its own
    // collection because the item being edited carries that collection's id.
    runTask(workspace.save(record, shared, std::nullopt));
    EXPECT_EQ(titles(workspace.sharing().sharedItems()), QStringList{"Wi-Fi da casa"});
    EXPECT_TRUE(Workspace::editable(shared));
    Json viewOnly = shared;
    // Editing depends on the permission that comes with the shared item: the same entry, changed
    // to "view", can no longer be edited.
    viewOnly["permission"] = "view";
    EXPECT_FALSE(Workspace::editable(viewOnly));
}

TEST_F(WorkspaceTest, SharingAnEntryOrAFolderMovesTheLiveEntriesIntoANewCollectionSelectedOnceMade) {
    const Json bill = add({{"kind", "login"}, {"title", "Conta de luz"}, {"password", "luz-123"}});
    runTask(workspace.share(bill));
    ASSERT_NE(workspace.collection(), nullptr);
    EXPECT_EQ(jsonText(workspace.collection()->at("data"), "title"), "Conta de luz");
    // The original stays in the personal vault and is marked with the id of the collection its
    // contents went to.
    EXPECT_EQ(current(bill)["data"]["moved_to"], workspace.scope().toStdString());

    runTask(workspace.saveFolder(QStringLiteral("Casa de praia"), false, std::nullopt));
    const Json beach = workspace.folders().back();
    const Json alarm = add({{"kind", "note"}, {"title", "Alarme"}, {"folder_id", beach["id"]}});
    const Json gate = add({{"kind", "note"}, {"title", "Portão"}, {"folder_id", beach["id"]}});
    // Put in the trash before the folder is shared, so that the folder holds one live and one
    // deleted entry at that moment.
    runTask(workspace.moveToTrash(gate));
    runTask(workspace.share(beach));
    const QString id = workspace.scope();
    EXPECT_EQ(current(alarm)["data"]["moved_to"], id.toStdString());
    EXPECT_FALSE(current(gate)["data"].contains("moved_to")) << "a trashed entry stays personal";
    QStringList inCollection;
    // The workspace also lists shared entries of other collections, such as the one made from the
    // bill above, so the titles are narrowed to this collection.
    for (const Json& item : workspace.sharing().sharedItems())
        if (jsonText(item, "collection") == id) inCollection << jsonText(item["data"], "title");
    EXPECT_EQ(inCollection, QStringList{"Alarme"});
}

TEST_F(WorkspaceTest, AnInvitationIsAcceptedOnceTheOwnersIdentityIsRememberedOrDeclinedForGood) {
    const std::string trip = newCollection(*biaParty, QStringLiteral("Viagem"));
    runTask(biaParty->sharing->invite(QString::fromStdString(trip), QStringLiteral("ana@example.com"),
                                      QStringLiteral("edit")));
    const Json received = receivedFrom(trip);
    ASSERT_EQ(received["state"], "pending");
    // No test above this one stores a trust entry for Bia, so accepting is what creates it. It
    // must hold exactly the identity the invitation carried.
    runTask(workspace.acceptInvitation(received));
    EXPECT_EQ(receivedFrom(trip)["state"], "accepted");
    ASSERT_NE(trustOf(bia), nullptr);
    EXPECT_EQ((*trustOf(bia))["data"]["identity"], SharingClient::invitationIdentity(received, "owner_id"));
    // Accepting does not finish the exchange. Bia, as the owner, then releases the collection, and
    // Ana's workspace is refreshed before the collection is looked for in it.
    release(*biaParty, trip);
    runTask(workspace.refreshSharing());
    EXPECT_NE(collectionWithId(workspace.sharing().collections(), QString::fromStdString(trip)), nullptr);

    const std::string move = newCollection(*biaParty, QStringLiteral("Mudança"));
    runTask(biaParty->sharing->invite(QString::fromStdString(move), QStringLiteral("ana@example.com"),
                                      QStringLiteral("view")));
    const QString declined = jsonText(receivedFrom(move), "id");
    runTask(workspace.declineInvitation(declined));
    EXPECT_TRUE(receivedFrom(move).is_null());
    biaParty->refresh();
    EXPECT_TRUE(biaParty->collection(move)["invitations"].empty()) << "the owner no longer sees it";
    // The id was kept from before the decline. Answering yes to it afterwards is refused by the
    // server itself, so a decline cannot be taken back from the client.
    EXPECT_THROW(runTask(workspace.sharing().respond(declined, true)), ServerFailure);
}

TEST_F(WorkspaceTest, AnOwnerWhoseIdentityChangedStopsTheAcceptanceAndTheOldTrustStays) {
    // Ana already remembers an identity for Caio, one with other keys, so the invitation he really
    // sends does not match it.
    remember(caio, otherKeys(caio));
    const std::string works = newCollection(*caioParty, QStringLiteral("Obra"));
    runTask(caioParty->sharing->invite(QString::fromStdString(works), QStringLiteral("ana@example.com"),
                                       QStringLiteral("view")));
    expectFailure([&] { runTask(workspace.acceptInvitation(receivedFrom(works))); },
                  QStringLiteral("A identidade mudou. Confirme a recuperação com o proprietário."));
    // The check comes before any answer is sent, so the invitation can still be accepted later.
    // The trust entry is not replaced by the new identity either; this takes a separate
    // confirmation.
    EXPECT_EQ(receivedFrom(works)["state"], "pending");
    EXPECT_NE((*trustOf(caio))["data"]["identity"], caioParty->sharing->identity().record());
}

TEST_F(WorkspaceTest, TheOwnerInvitesReleasesAndRemovesWithANewKeyAndCancelsAnInvitation) {
    runTask(workspace.saveFolder(QStringLiteral("Garagem"), true, std::nullopt));
    const QString id = workspace.scope();
    runTask(workspace.invite(collection(id), QStringLiteral("bia@example.com"), QStringLiteral("edit")));
    ASSERT_EQ(collection(id)["invitations"].size(), 1u);
    acceptAsMember(*biaParty, id);

    // Accepting does not make Bia a member. The owner's grant does: the members go from Ana alone
    // to two, and Bia's client can then open the collection key.
    runTask(workspace.grantAccess(collection(id), collection(id)["invitations"][0]));
    EXPECT_EQ(collection(id)["members"].size(), 2u);
    EXPECT_EQ((*trustOf(bia))["data"]["identity"], biaParty->sharing->identity().record());
    biaParty->refresh();
    EXPECT_EQ(biaParty->sharing->keys().count(id), 1u) << "Bia opens the collection";

    // The list names the people besides Ana who would get the new key. With Bia leaving nobody
    // else remains, so it is empty.
    EXPECT_EQ(workspace.rekeyRecipients(collection(id), collection(id)["members"][1]), QStringList());
    runTask(workspace.removeMember(collection(id), collection(id)["members"][1]));
    EXPECT_EQ(collection(id)["members"].size(), 1u);
    // The key goes from version 1 to 2 with the removal, and after a refresh Bia's client has no
    // key for the collection.
    EXPECT_EQ(collection(id)["key_version"], 2) << "a new key for those who remain";
    biaParty->refresh();
    EXPECT_EQ(biaParty->sharing->keys().count(id), 0u);

    // An invitation can be sent and cancelled whatever Ana remembers about Caio, since no key is
    // given to him at this stage.
    runTask(workspace.invite(collection(id), QStringLiteral("caio@example.com"), QStringLiteral("view")));
    ASSERT_EQ(collection(id)["invitations"].size(), 1u);
    runTask(workspace.cancelInvitation(collection(id), jsonText(collection(id)["invitations"][0], "id")));
    EXPECT_TRUE(collection(id)["invitations"].empty());
}

// The person removed is out at once, before and apart from the re-key: here the re-key stops at a
// remaining member whose confirmed identity no longer matches, and Bia is out all the same.
TEST_F(WorkspaceTest, NoKeyGoesToAnIdentityThatChangedAndARemovedPersonIsOutBeforeTheRekey) {
    runTask(workspace.saveFolder(QStringLiteral("Oficina"), true, std::nullopt));
    const QString id = workspace.scope();
    runTask(workspace.invite(collection(id), QStringLiteral("bia@example.com"), QStringLiteral("edit")));
    runTask(workspace.invite(collection(id), QStringLiteral("caio@example.com"), QStringLiteral("view")));
    acceptAsMember(*biaParty, id);
    acceptAsMember(*caioParty, id);
    // Finds the invitation by email because two are open at once and their order should not
    // matter. Gives null if there is none.
    const auto accepted = [&](const char* email) {
        for (const Json& invitation : collection(id)["invitations"])
            if (invitation["email"] == email) return invitation;
        return Json();
    };

    remember(caio, otherKeys(caio));
    // Caio has accepted, but the keys Ana remembers for him are not those he accepted with. The
    // grant stops before he is added, so Ana is still the one member.
    expectFailure([&] { runTask(workspace.grantAccess(collection(id), accepted("caio@example.com"))); },
                  QStringLiteral("A identidade mudou. Confirme a recuperação antes de liberar."));
    EXPECT_EQ(collection(id)["members"].size(), 1u) << "nothing is granted";

    // The real identity is put back so that both grants succeed. It is replaced again once he is a
    // member, which moves the mismatch from the grant to the re-key.
    remember(caio, caioParty->sharing->identity().record());
    runTask(workspace.grantAccess(collection(id), accepted("caio@example.com")));
    runTask(workspace.grantAccess(collection(id), accepted("bia@example.com")));
    ASSERT_EQ(collection(id)["members"].size(), 3u);
    remember(caio, otherKeys(caio));

    // Looked up by email, since Caio was granted first and a position in the list would not tell
    // who is who.
    Json biaMember;
    for (const Json& member : collection(id)["members"])
        if (member["email"] == "bia@example.com") biaMember = member;
    // With Bia leaving, Caio is the one person who would receive the new key, and his remembered
    // identity no longer matches.
    EXPECT_EQ(workspace.rekeyRecipients(collection(id), biaMember), QStringList{"caio@example.com"});
    expectFailure([&] { runTask(workspace.removeMember(collection(id), biaMember)); },
                  QStringLiteral("A identidade de um membro mudou. Confirme antes de renovar o acesso."));
    biaParty->refresh();
    EXPECT_EQ(biaParty->sharing->keys().count(id), 0u) << "Bia is out";
    // The call failed, yet its first half took effect: three members became Ana and Caio. The
    // version below stays at 1 because the second half, the new key, did not happen.
    EXPECT_EQ(collection(id)["members"].size(), 2u);
    EXPECT_EQ(collection(id)["key_version"], 1) << "the key is not renewed";
}

TEST_F(WorkspaceTest, ARenamedCollectionNeedsANameAndIsSealedUnderItsKey) {
    runTask(workspace.saveFolder(QStringLiteral("Antigo"), true, std::nullopt));
    const QString id = workspace.scope();
    expectFailure([&] { runTask(workspace.renameCollection(collection(id), QString())); },
                  QStringLiteral("Informe o nome."));
    runTask(workspace.renameCollection(collection(id), QStringLiteral("Novo nome")));
    // Read back and opened with the collection key.
    EXPECT_EQ(collectionTitle(collection(id)), "Novo nome");
    // A new collection has revision 1 and the rename makes it 2. The attempt with an empty name
    // did not count, so it was refused before anything was stored.
    EXPECT_EQ(collection(id)["revision"], 2);
}

} // namespace

TEST_F(WorkspaceTest, HealthFindsAPasswordReusedInASharedEntryAndIgnoredEntriesLeaveIt) {
    const char* reused = "Kv7!qR2@mZ9#tL4$wX8p";
    const Json mail = add({{"kind", "login"}, {"title", "Correio"}, {"password", reused}});
    const Json shop = add({{"kind", "login"}, {"title", "Loja"}, {"password", reused}});
    // Sharing leaves the personal original in place, marked as moved, so the same password now
    // exists in three records: Correio, the original Loja and its shared copy.
    runTask(workspace.share(shop));

    auto repeatedTitles = [this] {
        QStringList found;
        for (const auto& group : workspace.passwordHealth().repeated)
            for (const Json* item : group)
                if (const QString title = jsonText(jsonMember(*item, "data"), "title");
                    title == "Correio" || title == "Loja")
                    found << title + (item->contains("collection") ? "@shared" : "");
        // Sorted so that the comparison does not depend on the order of the groups or of the
        // entries inside them.
        found.sort();
        return found; // other tests' entries share passwords of their own
    };
    EXPECT_EQ(repeatedTitles(), (QStringList{"Correio", "Loja@shared"}))
        << "the personal archive of a shared entry is not counted again";

    // Ignoring one entry clears both titles: Loja is then alone with this password, and a password
    // used once is not repeated.
    runTask(workspace.ignoreInHealth(current(mail)));
    EXPECT_TRUE(jsonFlag(current(mail)["data"]["health_ignored"]));
    EXPECT_TRUE(repeatedTitles().isEmpty()) << "the report is made again after a save";
}
