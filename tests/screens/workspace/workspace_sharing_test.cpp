// The sharing flows of the workspace over real vaults on the reference server: Ana's workspace
// against Bia (and Caio), who act through their own sessions as their screens would.

#include "core/failures.h"
#include "screens/entries/entry_details.h"
#include "screens/entries/name_dialog.h"
#include "screens/sharing/confirm_dialog.h"
#include "screens/sharing/identity_dialog.h"
#include "screens/sharing/inbox_dialog.h"
#include "screens/sharing/invite_dialog.h"
#include "screens/sharing/members_dialog.h"
#include "screens/sharing/person_row.h"
#include "fixtures/equal_advances.h"
#include "screens/workspace/workspace_fixture.h"
#include "session/sharing_handshake.h"
#include "ui/fingerprint_label.h"
#include "vault/entry.h"

#include <QCheckBox>

namespace {

// Runs sharing between accounts from invitation to removal. The suite opens one vault for the
// workspace and signs in two more devices, each wrapped in a party that acts without a screen.
// Fixture tests drive the workspace's menus and dialogs, let a party take the other side's step
// where one is needed, then compare the synced state. Vaults, invitations and confirmed identities
// last for the whole suite, so later tests meet what earlier ones left. An answered dialog starts
// work that ends later, which is why checks wait through settle, reload or waitUntilIdle.
constexpr const char* kBiaEmail = "bia@example.com";
constexpr const char* kCaioEmail = "caio@example.com";

class WorkspaceSharingTest : public WorkspaceFixture<WorkspaceSharingTest> {
protected:
    // The order matters: signedIn dereferences the server and crypto of the opened vault, and a
    // party is built on a Device that must already exist.
    static void SetUpTestSuite() {
        openVault();
        bia = signedIn(kBiaEmail);
        caio = signedIn(kCaioEmail);
        anaParty = party(kEmail, device);
        biaParty = party(kBiaEmail, bia);
        caioParty = party(kCaioEmail, caio);
    }
    // Goes backwards through the setup: the parties first, as they were built on the devices, then
    // the devices, and the base teardown last because the devices were opened against its server.
    static void TearDownTestSuite() {
        delete anaParty;
        delete biaParty;
        delete caioParty;
        delete bia;
        delete caio;
        WorkspaceFixture::TearDownTestSuite();
    }
    // The caller owns the returned device: the suite's two are deleted in TearDownTestSuite, and a
    // test that signs in a further person deletes that one itself.
    static Device* signedIn(const char* email) {
        return openedAccount(*server, *crypto, QString::fromLatin1(email), QString::fromLatin1(kPassword));
    }
    static SharingParty* party(const char* email, Device* on) { return partyOn(QString::fromLatin1(email), *on); }
    // Dereferences userId without a check, so the device must already be signed in.
    static QString userIdOf(Device* on) { return *on->state().userId; }

    SharingClient* sharing() const { return workspace->findChild<SharingClient*>(); }
    // Syncs the workspace as "Sincronizar" does and waits for it.
    void reload() {
        choose("vaultOptions", QStringLiteral("sync"));
        waitUntilIdle();
    }
    // Null means that Ana has confirmed no identity for this user. The tests call this again after
    // a reload rather than keep the pointer.
    const Json* trustOf(const QString& userId) const { return SharingClient::trustEntry(workspace->model().personal(), userId); }
    // Ana's received invitation from this collection, as her workspace last loaded it.
    Json receivedFrom(const std::string& collectionId) const {
        for (const Json& invitation : sharing()->invitations())
            if (invitation["collection_id"] == collectionId) return invitation;
        // A null Json stands for "no such invitation"; the decline test waits for exactly that.
        return {};
    }
    QStringList inboxRows(InboxDialog* inbox) const {
        QStringList rows;
        for (auto* row : inbox->findChildren<PersonRow*>()) rows << row->spoken();
        return rows;
    }
    // Ticks "Conferi o código…" when asked and answers the confirmation.
    void answer(ConfirmDialog* asking, bool accept) const {
        // A failed ASSERT returns from this helper alone, so the calling test carries on after it.
        ASSERT_NE(asking, nullptr);
        if (accept) {
            // The box is present in some confirmations and not in others. Where the accept button
            // starts disabled, it has to be ticked before the press, or the press would do
            // nothing.
            if (auto* checked = asking->findChild<QCheckBox*>("checked")) checked->setChecked(true);
            press(asking, "accept");
        } else {
            press(asking, "cancel");
        }
    }
    void expectError(const QString& message) {
        // Polls the label instead of reading it once, since the message appears when the work
        // started by the dialog has failed. Capturing by reference is fine because settle is done
        // with the lambda before this returns.
        settle([&] { return child<QLabel>("workspaceError")->text() == message; });
    }
    // Opens "Pessoas e permissões" for the collection on screen.
    MembersDialog* openMembers(const std::string& collectionId) {
        // The scope comes first because the "scopeOptions" menu acts on the collection on screen.
        workspace->selectScope(QString::fromStdString(collectionId));
        choose("scopeOptions", QStringLiteral("members"));
        return shown<MembersDialog>();
    }

    // Shared by the whole suite, so what a test does as Bia or Caio is still there for the next
    // one.
    static inline Device* bia = nullptr;
    static inline Device* caio = nullptr;
    static inline SharingParty* anaParty = nullptr;
    static inline SharingParty* biaParty = nullptr;
    static inline SharingParty* caioParty = nullptr;
};

TEST_F(WorkspaceSharingTest, MyIdentityShowsTheAccountsCodeToCompareAndReadAloud) {
    choose("vaultOptions", QStringLiteral("identity"));
    auto* dialog = shown<IdentityDialog>();
    ASSERT_NE(dialog, nullptr);
    auto* code = dialog->findChild<FvFingerprintLabel*>();
    ASSERT_NE(code, nullptr);
    // Worked out from the party's own identity record, not from anything the dialog offers, so a
    // dialog showing another account's code would fail here.
    const QString expected = SharingCrypto::fingerprint(anaParty->sharing->identity().record());
    EXPECT_EQ(code->text(), expected) << "the same code on every device of the account";
    EXPECT_TRUE(code->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(drawsEqualAdvances(*code));
    EXPECT_EQ(code->accessibleName(), FvFingerprintLabel::spoken(expected));
    press(dialog, "close");
}

TEST(FingerprintLabelTest, ReadsEachGroupCharacterByCharacter) {
    // Spaces part the characters and a comma parts the groups: "25B0" becomes "2 5 B 0", and the
    // second group follows after ", ".
    EXPECT_EQ(FvFingerprintLabel::spoken(QStringLiteral("25B0 A42A")), "2 5 B 0, A 4 2 A");
    // With no groups there is no stray comma or space either.
    EXPECT_EQ(FvFingerprintLabel::spoken(QString()), "");
}

// One invitation Ana can still answer, from Bia, and one she accepted, from Caio.
Json pendingAndAccepted() {
    // Index 0 is the pending invitation and index 1 the accepted one; the inbox tests below
    // compare against these positions.
    return {{{"owner_email", "bia@example.com"}, {"permission", "edit"}, {"state", "pending"}},
            {{"owner_email", "caio@example.com"}, {"permission", "view"}, {"state", "accepted"}}};
}

TEST(InboxDialogTest, OnlyPendingInvitationsCanBeChosen) {
    // An empty array, not a null value, is what makes the dialog show its "emptyInbox" label here.
    InboxDialog empty(Json::array());
    EXPECT_EQ(empty.findChild<QLabel*>("emptyInbox")->text(),
              "Nenhum convite recebido. Use o e-mail da sua conta para receber convites.");

    const Json invitations = pendingAndAccepted();
    InboxDialog inbox(invitations);
    // Two invitations go in and one button comes out, since the button exists for the pending
    // state alone.
    const auto buttons = inbox.findChildren<QPushButton*>("invitation");
    ASSERT_EQ(buttons.size(), 1) << "an accepted invitation is listed but cannot be clicked";
    EXPECT_EQ(buttons[0]->accessibleName(), "bia@example.com, Leitura e edição · Aguardando aceite");
    // Describes the accepted invitation directly, as it has no button whose spoken name could be
    // read. "accepted" reads as waiting for release: the owner still has to hand over the key.
    EXPECT_EQ(InboxDialog::describe(invitations[1]), "Somente leitura · Aguardando liberação");
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(inbox.result(), QDialog::Accepted);
    EXPECT_EQ(inbox.chosen(), invitations[0]);
    EXPECT_FALSE(inbox.declining());
}

TEST(InboxDialogTest, RecusarClosesWithThePendingInvitationToDecline) {
    const Json invitations = pendingAndAccepted();
    InboxDialog inbox(invitations);
    const auto declines = inbox.findChildren<QPushButton*>("decline");
    ASSERT_EQ(declines.size(), 1) << "an accepted invitation is only listed";
    EXPECT_EQ(declines[0]->text(), "Recusar");
    EXPECT_EQ(declines[0]->accessibleName(), "Recusar convite de bia@example.com");
    QTest::mouseClick(declines[0], Qt::LeftButton);
    // Declining also ends the dialog with Accepted, just as choosing does. The caller must look at
    // declining() to tell the two apart, because chosen() returns the same invitation in both
    // cases.
    EXPECT_EQ(inbox.result(), QDialog::Accepted);
    EXPECT_EQ(inbox.chosen(), invitations[0]);
    EXPECT_TRUE(inbox.declining());
}

// Takes one invitation through cancelling, accepting and release. Cancelling must leave both the
// stored trust and the invitation untouched, so that the second round starts from the same state
// as the first.
TEST_F(WorkspaceSharingTest, AnInvitationIsAcceptedOnlyAfterComparingTheOwnersCodeAndOpensOnceReleased) {
    const std::string id = newCollection(*biaParty, QStringLiteral("Viagem"));
    const Json sent = invite(*biaParty, id, *anaParty, "edit");
    reload();
    // Taken from the invitation as Bia sent it, so the code shown to Ana is compared with a value
    // that did not pass through her workspace.
    const Json biaIdentity = SharingClient::invitationIdentity(sent, "owner_id");

    choose("vaultOptions", QStringLiteral("inbox"));
    auto* inbox = shown<InboxDialog>();
    EXPECT_TRUE(inboxRows(inbox).contains("bia@example.com, Leitura e edição · Aguardando aceite"));
    QTest::mouseClick(inbox->findChild<QPushButton*>("invitation"), Qt::LeftButton);
    auto* asking = shown<ConfirmDialog>();
    ASSERT_NE(asking, nullptr);
    EXPECT_EQ(asking->windowTitle(), "Confirmar proprietário");
    EXPECT_EQ(asking->findChild<QLabel*>("text")->text(),
              "Compare este código com bia@example.com, pelo contato que você já conhece.");
    EXPECT_EQ(asking->findChild<FvFingerprintLabel*>()->text(), SharingCrypto::fingerprint(biaIdentity));
    // The button stays disabled until the box that says the code was compared is ticked.
    EXPECT_FALSE(asking->findChild<QPushButton*>("accept")->isEnabled());
    answer(asking, false);
    waitUntilIdle();
    // Syncs again so that the two checks below read what is stored, not the copy loaded before the
    // dialog was opened.
    reload();
    EXPECT_EQ(trustOf(userIdOf(bia)), nullptr) << "a cancelled confirmation trusts nobody";
    EXPECT_EQ(receivedFrom(id)["state"], "pending") << "and answers nothing";

    choose("vaultOptions", QStringLiteral("inbox"));
    QTest::mouseClick(shown<InboxDialog>()->findChild<QPushButton*>("invitation"), Qt::LeftButton);
    answer(shown<ConfirmDialog>(), true);
    settle([&] { return receivedFrom(id)["state"] == "accepted"; });
    ASSERT_NE(trustOf(userIdOf(bia)), nullptr);
    // Accepting stores the very identity whose code was shown, which later operations compare
    // against.
    EXPECT_EQ((*trustOf(userIdOf(bia)))["data"]["identity"], biaIdentity);
    choose("vaultOptions", QStringLiteral("inbox"));
    inbox = shown<InboxDialog>();
    EXPECT_TRUE(inboxRows(inbox).contains("bia@example.com, Leitura e edição · Aguardando liberação"));
    // The accepted invitation keeps its row in the inbox but loses its button, so it cannot be
    // accepted twice.
    EXPECT_EQ(inbox->findChildren<QPushButton*>("invitation").size(), 0);
    press(inbox, "close");

    // Acceptance alone does not open the collection. It is looked for after Bia releases it and
    // Ana syncs.
    release(*biaParty, id);
    reload();
    EXPECT_NE(collectionWithId(sharing()->collections(), QString::fromStdString(id)), nullptr);
}

// A stored identity outweighs a fresh confirmation: Ana ticks the box and accepts, yet the
// mismatch with her saved entry stops the acceptance, and neither the invitation nor the saved
// entry changes.
TEST_F(WorkspaceSharingTest, AnOwnerWhoseIdentityChangedStopsTheAcceptanceUntilConfirmedAgain) {
    // Ana once confirmed other keys for Caio.
    const SharingIdentity other = SharingCrypto(*crypto).identity(SecureKey::random(), userIdOf(caio));
    save(normalizeEntry({{"kind", "trust"},
                         {"title", "Identidade verificada"},
                         {"owner_id", userIdOf(caio).toStdString()},
                         {"identity", other.record()}}));
    const std::string id = newCollection(*caioParty, QStringLiteral("Obra"));
    invite(*caioParty, id, *anaParty, "view");
    reload();

    choose("vaultOptions", QStringLiteral("inbox"));
    // Bia's invitation, accepted in the test above, has no button any more, so the first one found
    // is Caio's.
    QTest::mouseClick(shown<InboxDialog>()->findChild<QPushButton*>("invitation"), Qt::LeftButton);
    answer(shown<ConfirmDialog>(), true);
    expectError(QStringLiteral("A identidade mudou. Confirme a recuperação com o proprietário."));
    reload();
    EXPECT_EQ(receivedFrom(id)["state"], "pending");
    EXPECT_EQ((*trustOf(userIdOf(caio)))["data"]["identity"], other.record()) << "the old trust stays";
}

// Sharing one entry creates a collection named after it, puts a copy inside and marks the personal
// entry as moved.
TEST_F(WorkspaceSharingTest, SharingAnEntryMovesItIntoANewCollectionShownAtOnce) {
    save(normalizeEntry({{"kind", "login"}, {"title", "Conta de luz"}, {"password", "luz-123"}}));
    // Must be read before sharing, while the entry just saved is still the newest.
    const QString personalId = newestId();
    waitUntilIdle();
    act(QStringLiteral("Conta de luz"), "share");
    auto* asking = shown<ConfirmDialog>();
    EXPECT_EQ(asking->windowTitle(), "Compartilhar acesso");
    answer(asking, true);
    // collection() is null while a personal scope is shown, so a value here means that the
    // workspace has switched to the new collection.
    settle([&] { return workspace->model().collection() != nullptr; });
    EXPECT_EQ(jsonText(jsonMember(*workspace->model().collection(), "data"), "title"), "Conta de luz");
    EXPECT_EQ(titles(), QStringList{"Conta de luz"}) << "the shared copy, in the new collection";
    // The personal entry is kept and points to the collection through "moved_to"; the lists use it
    // to leave the entry out.
    EXPECT_EQ(itemWithId(personalId)["data"]["moved_to"], workspace->model().scope().toStdString());
    workspace->selectScope(QStringLiteral("all"));
    // The scope "all" includes the shared copy, so a count of 2 would mean that the moved personal
    // entry is still listed.
    EXPECT_EQ(titles().count("Conta de luz"), 1) << "the personal copy is no longer listed";
}

TEST_F(WorkspaceSharingTest, SharingAFolderAsksThenShowsItsLiveEntriesInTheNewCollection) {
    save(normalizeEntry({{"kind", "folder"}, {"title", "Casa"}}));
    // Taken now, because the notes saved next become the newest and both need this id as their
    // "folder_id".
    const QString folderId = newestId();
    save(normalizeEntry({{"kind", "note"}, {"title", "Alarme"}, {"folder_id", folderId.toStdString()}}));
    save(normalizeEntry({{"kind", "note"}, {"title", "Portão"}, {"folder_id", folderId.toStdString()}}));
    const QString trashed = newestId();
    // Saves Portão over itself with the last argument set, which puts it in the trash. It still
    // carries the folder's id, so the share has to leave it out by its state, not by its folder.
    save(itemWithId(trashed)["data"], itemWithId(trashed), true);
    workspace->selectScope(folderId);
    choose("scopeOptions", QStringLiteral("share"));
    auto* asking = shown<ConfirmDialog>();
    EXPECT_EQ(asking->windowTitle(), "Compartilhar pasta");
    answer(asking, true);
    settle([&] { return workspace->model().collection() != nullptr; });
    EXPECT_EQ(titles(), QStringList{"Alarme"});
}

// Follows a collection from invitation to removal as its owner sees it. The people dialog is
// opened again after each step, so its rows show the collection as it stands by then.
TEST_F(WorkspaceSharingTest, TheOwnerInvitesReleasesAfterComparingAndRemovesWithANewKey) {
    const QString id = runTask(sharing()->create(QStringLiteral("Família"), workspace->model().personal(), std::nullopt));
    // The collection was created past the screen, so the workspace has to sync before its scope
    // can be selected.
    reload();
    const std::string collectionId = id.toStdString();

    press(openMembers(collectionId), "invite");
    auto* inviting = shown<InviteDialog>();
    EXPECT_EQ(inviting->findChild<QLabel*>("collectionTitle")->text(), "Família");
    // The spaces around the address are deliberate: the row checked further down must show it
    // trimmed.
    inviting->findChild<QLineEdit*>("email")->setText(QStringLiteral("  bia@example.com "));
    press(inviting, "send");
    // The invitation has to be in the loaded collection before the dialog is reopened, or its row
    // would be missing.
    settle([&] { return jsonMember(*workspace->model().collection(), "invitations").size() == 1; });

    MembersDialog* people = openMembers(collectionId);
    EXPECT_EQ(people->findChild<PersonRow*>("sentInvitation")->spoken(), "bia@example.com, Convite enviado");
    EXPECT_EQ(people->findChild<QPushButton*>("release"), nullptr) << "a pending invitation can only be cancelled";
    EXPECT_EQ(people->findChild<QPushButton*>("removeMember"), nullptr) << "the owner never removes themself";
    press(people, "close");

    // Bia confirms Ana and accepts, through her own screens.
    biaParty->refresh();
    // Stays null if Bia received nothing from this collection, and then the permission check
    // fails.
    Json received;
    for (const Json& invitation : biaParty->sharing->invitations())
        if (invitation["collection_id"] == collectionId) received = invitation;
    // The test filled in the e-mail and nothing else, so "view" is what the invite dialog sends
    // when the permission is left alone.
    EXPECT_EQ(received["permission"], "view");
    // Bia stores Ana's identity before she accepts, the same order that Ana's own screens keep.
    biaParty->trust(SharingClient::invitationIdentity(received, "owner_id"));
    accept(*biaParty, received);
    reload();

    people = openMembers(collectionId);
    EXPECT_EQ(people->findChild<PersonRow*>("sentInvitation")->spoken(),
              "bia@example.com, Aceito · aguardando liberação");
    press(people, "release");
    auto* asking = shown<ConfirmDialog>();
    EXPECT_EQ(asking->windowTitle(), "Liberar acesso");
    // The expected code comes from Bia's session, so it shows that Ana compares the keys Bia
    // really holds.
    EXPECT_EQ(asking->findChild<FvFingerprintLabel*>()->text(),
              SharingCrypto::fingerprint(biaParty->sharing->identity().record()));
    answer(asking, true);
    // Two members are the owner and Bia; the release is complete when she is counted.
    settle([&] { return jsonMember(*workspace->model().collection(), "members").size() == 2; });
    ASSERT_NE(trustOf(userIdOf(bia)), nullptr);
    biaParty->refresh();
    EXPECT_EQ(biaParty->sharing->keys().count(id), 1u) << "Bia opens the collection";

    people = openMembers(collectionId);
    // Two members but one button, as the owner's own row has none.
    EXPECT_EQ(people->findChildren<QPushButton*>("removeMember").size(), 1);
    press(people, "removeMember");
    asking = shown<ConfirmDialog>();
    EXPECT_EQ(asking->windowTitle(), "Remover e renovar proteção");
    // Once Bia is gone the owner is the one person left, so the text names nobody else as a
    // receiver of the new key.
    EXPECT_TRUE(asking->findChild<QLabel*>("text")->text().endsWith("A nova chave irá para: você."));
    answer(asking, true);
    settle([&] { return jsonMember(*workspace->model().collection(), "members").size() == 1; });
    // The version starts at 1 and goes to 2 with the removal.
    EXPECT_EQ(jsonMember(*workspace->model().collection(), "key_version"), 2) << "a new key for those who remain";
    biaParty->refresh();
    // After syncing, Bia's session no longer holds a key for this collection, where it held one
    // before.
    EXPECT_EQ(biaParty->sharing->keys().count(id), 0u);
}

// The person removed is out at once, before and apart from the re-key: here the re-key stops at a
// remaining member whose confirmed identity no longer matches, and Bia is out all the same.
TEST_F(WorkspaceSharingTest, RemovingAPersonNamesWhoGetsTheNewKeyAndTakesThemOutBeforeTheRekey) {
    // Davi belongs to this test alone, so the device and party made here are deleted at its end
    // and not by the suite.
    Device* davi = signedIn("davi@example.com");
    SharingParty* daviParty = party("davi@example.com", davi);
    const std::string id = newCollection(*anaParty, QStringLiteral("Garagem"));
    shareCollection(*anaParty, id, *biaParty, "edit");
    shareCollection(*anaParty, id, *daviParty, "view");
    // Ana's confirmed identity of Davi is replaced by another.
    const SharingIdentity other = SharingCrypto(*crypto).identity(SecureKey::random(), userIdOf(davi));
    // Passing the existing trust entry makes this save replace it instead of adding a second one.
    // That entry must exist by now, since the lookup is dereferenced; sharing with Davi above is
    // what stored it.
    save(normalizeEntry({{"kind", "trust"},
                         {"title", "Identidade verificada"},
                         {"owner_id", userIdOf(davi).toStdString()},
                         {"identity", other.record()}}),
         *SharingClient::trustEntry(device->state().items, userIdOf(davi)));
    reload();

    MembersDialog* people = openMembers(id);
    const auto removeButtons = people->findChildren<QPushButton*>("removeMember");
    // Three people but two buttons, because the owner has none. Bia was added first, so index 0 is
    // hers.
    ASSERT_EQ(removeButtons.size(), 2);
    QTest::mouseClick(removeButtons[0], Qt::LeftButton); // Bia's row
    auto* asking = shown<ConfirmDialog>();
    // The receivers named at the end are those who remain, the owner first and then Davi. The text
    // is built before the re-key is tried, so it lists Davi although his identity will stop it.
    EXPECT_EQ(asking->findChild<QLabel*>("text")->text(),
              "bia@example.com perderá o acesso. A chave será renovada para as pessoas restantes. Cópias já feitas "
              "não podem ser apagadas; troque as senhas dos serviços quando necessário.\n\nA nova chave irá para: "
              "você, davi@example.com.");
    answer(asking, true);
    expectError(QStringLiteral("A identidade de um membro mudou. Confirme antes de renovar o acesso."));

    // Bia's own session is refused by the server, so the removal took effect there even though the
    // re-key failed.
    EXPECT_THROW(runTask(bia->session->api(QString::fromStdString("/sharing/collections/" + id))), ServerFailure);
    const Json* remaining = collectionWithId(sharing()->collections(), QString::fromStdString(id));
    ASSERT_NE(remaining, nullptr);
    // Still the first version, since the re-key stopped before a new key was stored.
    EXPECT_EQ(jsonMember(*remaining, "key_version"), 1) << "the key is not renewed";
    // The party goes before the device it was built on.
    delete daviParty;
    delete davi;
}

TEST_F(WorkspaceSharingTest, CancellingAnInvitationAsksNothing) {
    const QString id = runTask(sharing()->create(QStringLiteral("Sítio"), workspace->model().personal(), std::nullopt));
    runTask(sharing()->invite(id, QString::fromLatin1(kCaioEmail), QStringLiteral("edit")));
    reload();
    press(openMembers(id.toStdString()), "cancelInvitation");
    settle([&] { return jsonMember(*workspace->model().collection(), "invitations").empty(); });
    // Looked at after the invitation is gone, so a confirmation asked along the way would have
    // held up the wait above.
    EXPECT_EQ(workspace->findChild<ConfirmDialog*>(), nullptr);
}

TEST_F(WorkspaceSharingTest, ReleasingToAPersonWhoseIdentityChangedGrantsNothing) {
    const QString id = runTask(sharing()->create(QStringLiteral("Oficina"), workspace->model().personal(), std::nullopt));
    // Ana once confirmed other keys for Caio.
    const SharingIdentity other = SharingCrypto(*crypto).identity(SecureKey::random(), userIdOf(caio));
    // An earlier test may already have stored a wrong identity for Caio. Saving when there is none
    // lets this test run on its own as well, without leaving two entries for one person.
    if (!trustOf(userIdOf(caio)))
        save(normalizeEntry({{"kind", "trust"},
                             {"title", "Identidade verificada"},
                             {"owner_id", userIdOf(caio).toStdString()},
                             {"identity", other.record()}}));
    runTask(sharing()->invite(id, QString::fromLatin1(kCaioEmail), QStringLiteral("view")));
    caioParty->refresh();
    // The invitation just sent is expected last in Caio's list.
    accept(*caioParty, caioParty->sharing->invitations().back());
    reload();

    press(openMembers(id.toStdString()), "release");
    answer(shown<ConfirmDialog>(), true);
    expectError(QStringLiteral("A identidade mudou. Confirme a recuperação antes de liberar."));
    // The owner is still the single member: the mismatch stopped the release before Caio was
    // added.
    EXPECT_EQ(jsonMember(*workspace->model().collection(), "members").size(), 1u);
}

TEST_F(WorkspaceSharingTest, AMemberSeesThePeopleButNoActions) {
    const std::string id = newCollection(*biaParty, QStringLiteral("Clube"));
    shareCollection(*biaParty, id, *anaParty, "view");
    reload();
    MembersDialog* people = openMembers(id);
    QStringList rows;
    for (auto* row : people->findChildren<PersonRow*>()) rows << row->spoken();
    // The order is checked too, the owner before the member. The extra parentheses keep the macro
    // from splitting the braced list at its comma.
    EXPECT_EQ(rows, (QStringList{"bia@example.com, Proprietário", "ana@example.com, Somente leitura"}));
    // Ana can read the list with view access, but the buttons that change it are not created at
    // all, not just disabled.
    EXPECT_EQ(people->findChild<QPushButton*>("removeMember"), nullptr);
    EXPECT_EQ(people->findChild<QPushButton*>("invite"), nullptr);
    press(people, "close");
}

TEST_F(WorkspaceSharingTest, RenamingAsksForANameAndSealsItUnderTheCollectionKey) {
    const QString id = runTask(sharing()->create(QStringLiteral("Antigo"), workspace->model().personal(), std::nullopt));
    reload();
    workspace->selectScope(id);
    // Both cases run on the same collection, in this order. A name of spaces is refused and leaves
    // "Antigo" in place; the second is trimmed to "Novo nome" and must also clear the error left
    // by the first.
    const struct {
        QString typed;
        const char* error;
        const char* title;
    } cases[] = {{QStringLiteral("   "), "Informe o nome.", "Antigo"}, {QStringLiteral(" Novo nome "), "", "Novo nome"}};
    for (const auto& rename : cases) {
        choose("scopeOptions", QStringLiteral("rename"));
        auto* asking = shown<NameDialog>();
        EXPECT_EQ(asking->windowTitle(), "Renomear compartilhamento");
        asking->findChild<QLineEdit*>("name")->setText(rename.typed);
        press(asking, "save");
        // Waits for message and title together, as one of them can already match before the save
        // is done: in the first case the title is "Antigo" from the start.
        settle([&] {
            return text("workspaceError") == rename.error &&
                   jsonText(jsonMember(*workspace->model().collection(), "data"), "title") == rename.title;
        });
    }
}

TEST_F(WorkspaceSharingTest, RecusarDeclinesAnInvitationWithoutAskingAndItLeavesTheInbox) {
    // Ana was invited three times earlier in this suite, as many as one address gets in a day.
    server->shiftClock(24 * 60 * 60);
    const std::string id = newCollection(*biaParty, QStringLiteral("Mudança"));
    invite(*biaParty, id, *anaParty, "view");
    reload();
    // Makes sure the invitation arrived; otherwise its absence after declining would prove
    // nothing.
    ASSERT_EQ(receivedFrom(id)["state"], "pending");

    choose("vaultOptions", QStringLiteral("inbox"));
    auto* inbox = shown<InboxDialog>();
    ASSERT_NE(inbox, nullptr);
    QPushButton* decline = nullptr;
    // Caio's invitation from an earlier test was left pending and can have a decline button of its
    // own, so the right one is found by its spoken name.
    for (auto* button : inbox->findChildren<QPushButton*>("decline"))
        if (button->accessibleName() == u"Recusar convite de bia@example.com") decline = button;
    ASSERT_NE(decline, nullptr);
    QTest::mouseClick(decline, Qt::LeftButton);
    // A declined invitation disappears from the list altogether instead of staying with another
    // state.
    settle([&] { return receivedFrom(id).is_null(); });
    EXPECT_EQ(child<QLabel>("workspaceError")->text(), "");
    EXPECT_EQ(workspace->findChild<ConfirmDialog*>(), nullptr);
}

} // namespace
