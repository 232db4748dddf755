// What a person does with entries and folders in the workspace, over a real vault: the details
// panel's footer and rows, trash and restore with their confirmations, favourites in the trash,
// editing from the details, and creating, renaming and removing folders.

#include "fixtures/virtual_idle_timer.h"
#include "screens/entries/entry_details.h"
#include "screens/entries/entry_editor.h"
#include "screens/entries/folder_dialog.h"
#include "screens/relay.h"
#include "screens/sharing/confirm_dialog.h"
#include "screens/workspace/workspace_fixture.h"
#include "session/sharing_client.h"
#include "ui/secret_clipboard.h"
#include "ui/secret_value.h"
#include "vault/entry.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QToolButton>
#include <functional>

namespace {

// The footer's buttons of a details panel, in order, by what they say.
QStringList footer(const EntryDetails& details) {
    // findChildren walks the object tree in creation order, so the result can be compared with an
    // expected order. The rows' own buttons are QToolButtons and stay out, but "copyNotes" is a
    // QPushButton, so the list is the pure footer just for entries without notes.
    QStringList shown;
    for (const QPushButton* button : details.findChildren<QPushButton*>())
        if (button->objectName() != u"close") shown << button->accessibleName();
    return shown;
}

// The text the row shows at this moment, masked or revealed. A missing row records a failure and
// gives an empty string, so the calling test goes on instead of dereferencing null.
QString shownValue(const QWidget& details, const QString& row) {
    const auto* value = details.findChild<QWidget*>(QStringLiteral("row:") + row);
    EXPECT_NE(value, nullptr) << row.toStdString();
    return value ? value->findChild<QLabel*>(QStringLiteral("value"))->text() : QString();
}

// The mask has the same length whatever it hides: "9", "123" and "4111" are all expected to show
// exactly this.
const QString kMask = QStringLiteral("••••••••••••");

// The vault is seeded once for the suite, while each test gets a new workspace over it. What one
// test saves is still there for the next, so the tests work on different seeded items and compare
// folder counts with one taken at their start.
class WorkspaceEntriesTest : public WorkspaceFixture<WorkspaceEntriesTest> {
protected:
    static void SetUpTestSuite() {
        openVault();
        save({{"kind", "folder"}, {"title", "Casa"}});
        // newestId() reads the last item of the session's state, so it has to be taken right after
        // the save it belongs to; another save in between would give the wrong id.
        homeId = newestId();
        save({{"kind", "note"}, {"title", "Lista"}, {"folder_id", homeId.toStdString()}});
        save({{"kind", "folder"}, {"title", "Velha"}});
        oldId = newestId();
        // The one entry in Velha, there to be found under the unfiled scope once its folder is
        // removed.
        save({{"kind", "login"}, {"title", "Antigo"}, {"folder_id", oldId.toStdString()}});
        save({{"kind", "login"}, {"title", "Banco"}, {"username", "ana"}, {"password", "segredo"}});
        bankId = newestId();
        save({{"kind", "note"}, {"title", "Rascunho"}});
        draftId = newestId();
    }

    // Answers the confirmation on screen, after checking what it asks.
    void confirm(const char* title, const char* text) {
        // The ASSERTs leave this helper, not the test that called it. When no dialog shows, the
        // test carries on and fails again at its next settle.
        ConfirmDialog* asking = shown<ConfirmDialog>();
        ASSERT_NE(asking, nullptr);
        EXPECT_EQ(asking->windowTitle(), QString::fromUtf8(title));
        EXPECT_EQ(asking->findChild<QLabel*>("text")->text(), QString::fromUtf8(text));
        press(asking, "accept");
    }
    // Fills and saves the folder dialog on screen.
    void answerFolder(const QString& name, bool shared = false) {
        FolderDialog* asking = shown<FolderDialog>();
        ASSERT_NE(asking, nullptr);
        auto* field = asking->findChild<QLineEdit*>("name");
        // Selecting first makes insert replace a name that is already filled in, so the same
        // helper serves both a new folder and a renamed one.
        field->selectAll();
        field->insert(name);
        // Pass true just for a dialog that makes a folder: the renaming dialog has no such box,
        // and findChild would give null.
        if (shared) asking->findChild<QCheckBox*>("shared")->setChecked(true);
        press(asking, "save");
    }
    // Titles of the model's personal folders. A shared folder is a collection and does not appear
    // among them.
    QStringList folderTitles() const {
        QStringList titles;
        for (const Json& folder : workspace->model().folders())
            titles << jsonText(folder["data"], "title");
        return titles;
    }

    // Static because SetUpTestSuite runs before any test object exists. It also lets the
    // captureless lambdas given to settle use the ids.
    static inline QString homeId;
    static inline QString oldId;
    static inline QString bankId;
    static inline QString draftId;
};

// A vault without folders whose one login is shared, in a collection made of it as sharing an
// entry does; the device reaches the server through a relay.
class SharedEntryTest : public WorkspaceFixture<SharedEntryTest> {
protected:
    static void SetUpTestSuite() {
        // The relay needs a running server and the device needs the relay's address, so it is
        // created here, between the two, and its address is handed back for the device to use.
        openVault([](const TestServer& server) {
            relay = new Relay(server);
            return relay->baseUrl();
        });
        save({{"kind", "login"}, {"title", "Wi-Fi"}, {"password", "senha da casa"}});
        VaultSession* session = device->session.get();
        // A sharing client of the suite's own, used before any workspace exists. It sends its
        // calls through the device's session and saves through the session's callback, so both
        // work on the same vault state.
        SharingClient sharing([session](QString path, QString method,
                                        std::optional<Json> body) { return session->api(path, method, body); },
                              session->saveCallback(), *device->state().userId, device->state().vaultKey,
                              *device->state().keyring, *crypto);
        runTask(sharing.refresh(device->state().items));
        // The login saved above is the vault's last item, so back() is the entry the new
        // collection is made of.
        runTask(sharing.create(QStringLiteral("Casa"), device->state().items, device->state().items.back()));
        sharing.dispose();
        // Syncs after sharing, so that the workspaces built for the tests start from a state that
        // knows the entry as shared.
        runTask(device->session->sync());
    }
    static void TearDownTestSuite() {
        // This function hides the base class's one, which therefore has to be called by name or
        // the device and the server would leak. The relay goes after the device that talks through
        // it.
        WorkspaceFixture::TearDownTestSuite();
        delete relay;
        relay = nullptr;
    }

    // Shared by the whole suite, so a change a test installs on it stays in force for later tests
    // until it is reset.
    static inline Relay* relay = nullptr;
};

} // namespace

// Builds one panel per case and compares its footer, order included. Being editable is worked out
// as in the constructor call below: offline, or with the "view" permission, the editing buttons
// go, and what is left is "Pessoas" for a shared entry and nothing for a personal one.
TEST(EntryDetailsTest, TheFooterOffersWhatTheEntryAndTheVaultAllow) {
    struct Case {
        const char* name;
        Json item;
        bool offline;
        QStringList buttons;
    };
    const Json record = normalizeEntry({{"title", "Banco"}});
    const Json favorite = normalizeEntry({{"title", "Banco"}, {"favorite", true}});
    // The buttons are compared by accessible name, which follows the entry's state: "Excluir"
    // becomes "Restaurar" in the trash, with "Excluir para sempre" beside it. A personal entry in
    // the trash loses "Compartilhar", whereas a shared one keeps "Pessoas".
    const Case cases[] = {
        {"personal", {{"id", "p"}, {"data", record}}, false, {"Favoritar", "Excluir", "Compartilhar", "Editar"}},
        {"personal favourite",
         {{"id", "p"}, {"data", favorite}},
         false,
         {"Remover favorito", "Excluir", "Compartilhar", "Editar"}},
        {"personal deleted",
         {{"id", "p"}, {"deleted", true}, {"data", record}},
         false,
         {"Favoritar", "Restaurar", "Excluir para sempre", "Editar"}},
        {"personal offline", {{"id", "p"}, {"data", record}}, true, {}},
        {"shared edit",
         {{"id", "s"}, {"collection", "c"}, {"permission", "edit"}, {"data", record}},
         false,
         {"Favoritar", "Excluir", "Pessoas", "Editar"}},
        {"shared owner deleted",
         {{"id", "s"}, {"collection", "c"}, {"permission", "owner"}, {"deleted", true}, {"data", record}},
         false,
         {"Favoritar", "Restaurar", "Excluir para sempre", "Pessoas", "Editar"}},
        {"shared view",
         {{"id", "s"}, {"collection", "c"}, {"permission", "view"}, {"data", record}},
         false,
         {"Pessoas"}},
        {"shared offline",
         {{"id", "s"}, {"collection", "c"}, {"permission", "edit"}, {"data", record}},
         true,
         {"Pessoas"}},
    };
    // The window and the clipboard are declared before the panels and so outlive them. Each panel
    // is destroyed at the end of its turn and takes itself off the window, leaving nothing for the
    // next case to find.
    QWidget window;
    window.resize(900, 700);
    SecretClipboard clipboard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryDetails details(c.item, QStringLiteral("Sem pasta"), !c.offline && Workspace::editable(c.item), clipboard,
                             &window);
        EXPECT_EQ(footer(details), c.buttons);
        // Nothing but the header and the footer for an entry without values.
        EXPECT_TRUE(details.findChildren<SecretValue*>().isEmpty());
    }
}

// Checks which rows a record produces and in what order, then that revealing one leaves the others
// masked.
TEST(EntryDetailsTest, EachRowKeepsItsOwnRevealAndRowsFollowTheRecord) {
    const Json record = normalizeEntry({{"kind", "card"},
                                        {"title", "Cartão"},
                                        {"password", "segredo"},
                                        {"card_number", "4111"},
                                        {"card_cvv", "123"},
                                        {"uris", Json::array({{{"uri", ""}}, {{"uri", "https://banco.example"}}})},
                                        {"fields", Json::array({{{"name", "PIN"}, {"value", "9"}, {"hidden", true}},
                                                                {{"name", "Agência"}, {"value", "0001"}}})},
                                        {"notes", "linha 1\nlinha 2"}});
    QWidget window;
    SecretClipboard clipboard;
    EntryDetails details(Json{{"id", "p"}, {"data", record}}, QStringLiteral("Casa"), true, clipboard, &window);
    EXPECT_EQ(details.findChild<QLabel*>("subtitle")->text(), "Cartão · Casa");
    QStringList rows;
    for (const SecretValue* row : details.findChildren<SecretValue*>())
        rows << row->accessibleName();
    // The two Site rows match the two addresses, the empty one included, while the username the
    // record lacks has no row. Custom fields come after the sites and before the card's own
    // values.
    EXPECT_EQ(rows, QStringList({"Senha", "Site", "Site", "PIN", "Agência", "Número", "Código de segurança"}));
    EXPECT_EQ(details.findChild<QLabel*>("notes")->text(), "linha 1\nlinha 2");

    auto* password = details.findChild<QWidget*>(QStringLiteral("row:Senha"));
    // The reveal button is looked up inside the row, since each secret row has one with the same
    // object name.
    QTest::mouseClick(password->findChild<QToolButton*>("reveal"), Qt::LeftButton);
    EXPECT_EQ(shownValue(details, QStringLiteral("Senha")), "segredo");
    for (const char* other : {"PIN", "Número", "Código de segurança"})
        EXPECT_EQ(shownValue(details, QString::fromUtf8(other)), kMask) << other;
    // A custom field is masked according to its "hidden" flag: PIN has it and Agência does not, so
    // this value is readable without a reveal.
    EXPECT_EQ(shownValue(details, QStringLiteral("Agência")), "0001");
}

// Every secret of an entry leaves the clipboard after the time; the values that are no secret stay.
TEST(EntryDetailsTest, CopiedSecretsLeaveTheClipboardAndOtherValuesStay) {
    const Json card = normalizeEntry({{"kind", "card"},
                                      {"title", "Cartão"},
                                      {"username", "ana"},
                                      {"password", "segredo"},
                                      {"totp", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"},
                                      {"uris", Json::array({{{"uri", "https://banco.example"}}})},
                                      {"fields", Json::array({{{"name", "PIN"}, {"value", "9"}, {"hidden", true}},
                                                              {{"name", "Agência"}, {"value", "0001"}}})},
                                      {"cardholder", "Ana Souza"},
                                      {"card_number", "4111"},
                                      {"card_expiry", "12/30"},
                                      {"card_cvv", "123"}});
    const Json identity =
        normalizeEntry({{"kind", "identity"}, {"document", "123.456.789-00"}, {"email", "ana@example.com"}});
    struct Case {
        // A reference, so the record must outlive the table; both records are declared above it.
        const Json& record;
        const char* row; // the row's object name
        bool secret;
    };
    const Case cases[] = {
        {card, "row:Usuário", false},
        {card, "row:Senha", true},
        {card, "oneTimeCode", true},
        {card, "row:Site", false},
        {card, "row:PIN", true},
        {card, "row:Agência", false},
        {card, "row:Nome no cartão", false},
        {card, "row:Número", true},
        {card, "row:Validade", false},
        {card, "row:Código de segurança", true},
        {identity, "row:Documento", true},
        {identity, "row:E-mail", false},
    };
    QWidget window;
    // The reference is taken before the timer is moved into the clipboard. The move changes the
    // owner and not the object's address, so the test can still drive the time afterwards.
    auto timer = std::make_unique<VirtualIdleTimer>();
    VirtualIdleTimer& time = *timer;
    SecretClipboard clipboard(std::move(timer));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EntryDetails details(Json{{"id", "p"}, {"data", c.record}}, QStringLiteral("Sem pasta"), true, clipboard,
                             &window);
        // The one-time code's row has an object name without the "row:" prefix, which is why the
        // table holds full object names and shownValue is not used here.
        auto* row = details.findChild<QWidget*>(QString::fromUtf8(c.row));
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row->findChild<QToolButton*>("copy"), Qt::LeftButton);
        // An empty clipboard at this point would let a secret case pass with nothing copied.
        ASSERT_FALSE(QGuiApplication::clipboard()->text().isEmpty());
        // Moves the virtual time on by the clipboard's whole delay, so the test does not really
        // wait. Afterwards a secret must be gone and any other value still there.
        time.advance(clipboard.clearDelay());
        EXPECT_EQ(QGuiApplication::clipboard()->text().isEmpty(), c.secret);
    }
}

TEST(EntryDetailsTest, SitesOpenNotesCopyAsASecretAndAMaskedCardNumberShowsItsLastFourDigits) {
    const Json card = normalizeEntry({{"kind", "card"},
                                      {"title", "Cartão"},
                                      {"card_number", "4111 1111 1111 4242"},
                                      {"card_cvv", "123"},
                                      {"uris", Json::array({{{"uri", "https://banco.example"}}})},
                                      {"notes", "senha do cofre: 1234"}});
    QWidget window;
    auto timer = std::make_unique<VirtualIdleTimer>();
    VirtualIdleTimer& time = *timer;
    SecretClipboard clipboard(std::move(timer));
    EntryDetails details(Json{{"id", "p"}, {"data", card}}, QStringLiteral("Sem pasta"), true, clipboard, &window);

    // The ending shows for a full number: "4111 1111 1111 4242" reads "•••• 4242". The four-digit
    // "4111" of the earlier test stays fully masked, as its last four digits would be the whole
    // value.
    EXPECT_EQ(shownValue(details, QStringLiteral("Número")), "•••• 4242");
    EXPECT_EQ(shownValue(details, QStringLiteral("Código de segurança")), kMask) << "only the number shows an ending";
    auto* number = details.findChild<QWidget*>(QStringLiteral("row:Número"));
    QTest::mouseClick(number->findChild<QToolButton*>("reveal"), Qt::LeftButton);
    EXPECT_EQ(shownValue(details, QStringLiteral("Número")), "4111 1111 1111 4242");

    QStringList opened;
    // The panel asks for a site to be opened through this signal, so collecting its argument is
    // enough to check the request. Comparing the whole list also shows that one click asks once.
    QObject::connect(&details, &EntryDetails::siteOpenRequested, [&](const QString& site) { opened << site; });
    auto* open = details.findChild<QWidget*>(QStringLiteral("row:Site"))->findChild<QToolButton*>("open");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->accessibleName(), "Abrir");
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{"https://banco.example"});

    // Notes are no SecretValue row and have a copy button of their own, found on the panel itself.
    QTest::mouseClick(details.findChild<QPushButton*>("copyNotes"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "senha do cofre: 1234");
    time.advance(clipboard.clearDelay());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "") << "notes leave the clipboard as secrets do";
}

TEST(FolderDialogTest, TheNameTakesAHundredCharactersAndOnlyANewFolderCanBeShared) {
    FolderDialog creating(QString(), true);
    EXPECT_EQ(creating.windowTitle(), "Nova pasta");
    auto* name = creating.findChild<QLineEdit*>("name");
    // Typed key by key up to one below the limit. Of the "bc" that follows, "b" becomes the
    // hundredth character and "c" is dropped, so the counter stops at 100/100.
    QTest::keyClicks(name, QString(99, QLatin1Char('a')));
    EXPECT_EQ(creating.findChild<QLabel*>("counter")->text(), "99/100");
    QTest::keyClicks(name, QStringLiteral("bc"));
    EXPECT_EQ(name->text(), QString(99, QLatin1Char('a')) + QLatin1Char('b'));
    EXPECT_EQ(creating.findChild<QLabel*>("counter")->text(), "100/100");
    ASSERT_NE(creating.findChild<QCheckBox*>("shared"), nullptr);
    EXPECT_FALSE(creating.isShared());

    // The second argument decides whether the sharing box exists. Without it isShared() must still
    // answer false, and name() gives the text without the spaces around it: "  Casa " becomes
    // "Casa".
    FolderDialog renaming(QStringLiteral("  Casa "), false);
    EXPECT_EQ(renaming.windowTitle(), "Editar pasta");
    EXPECT_EQ(renaming.findChild<QCheckBox*>("shared"), nullptr);
    EXPECT_FALSE(renaming.isShared());
    EXPECT_EQ(renaming.name(), "Casa");
}

// Takes one entry to the trash and back through the same footer button. The object name "delete"
// stays the same in both places, and the entry's state decides whether it asks to move or to
// restore.
TEST_F(WorkspaceEntriesTest, AnEntryGoesToTheTrashAndComesBackAfterEachConfirmation) {
    act(QStringLiteral("Banco"), "delete");
    confirm("Mover para a lixeira", "O acesso ficará na lixeira e poderá ser restaurado.");
    // Waits on the session's copy of the item and then for the workspace to be idle, so the list
    // is read after the save has ended.
    settle([] { return jsonFlag(itemWithId(bankId)["deleted"]); });
    EXPECT_FALSE(titles().contains("Banco"));

    // act() clicks a row of the current list, so the scope has to be the one that shows the entry
    // before each step.
    workspace->selectScope(QStringLiteral("trash"));
    act(QStringLiteral("Banco"), "delete");
    confirm("Restaurar acesso", "O acesso voltará ao cofre.");
    settle([] { return !jsonFlag(itemWithId(bankId)["deleted"]); });
    workspace->selectScope(QStringLiteral("all"));
    EXPECT_TRUE(titles().contains("Banco"));

    // Cancelling asks and changes nothing.
    act(QStringLiteral("Banco"), "delete");
    press(shown<ConfirmDialog>(), "cancel");
    // Cancelling has no outcome to wait for, so being idle is the point at which a save started by
    // mistake would have shown.
    waitUntilIdle();
    EXPECT_FALSE(jsonFlag(itemWithId(bankId)["deleted"]));
}

TEST_F(WorkspaceEntriesTest, AFavouriteInTheTrashStaysThereUntilTheEditorSavesIt) {
    // Puts the seeded note in the trash directly: passing the existing item updates it instead of
    // adding one, and the last argument marks it deleted.
    save(itemWithId(draftId)["data"], itemWithId(draftId), true);
    workspace->selectScope(QStringLiteral("trash"));
    act(QStringLiteral("Rascunho"), "favorite");
    settle([] { return jsonFlag(itemWithId(draftId)["data"]["favorite"]); });
    // Marking as favourite saves the record again, and that save has to carry the deleted flag
    // along instead of clearing it.
    EXPECT_TRUE(jsonFlag(itemWithId(draftId)["deleted"]));
    // The listed title now ends in a star, and rows are found by the title they show, so the next
    // act() has to ask for "Rascunho ★".
    EXPECT_EQ(titles(), QStringList({"Rascunho ★"}));

    // Saving from the editor brings it back.
    act(QStringLiteral("Rascunho ★"), "edit");
    EntryEditor* editor = shown<EntryEditor>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), "Editar acesso");
    press(editor, "save");
    settle([] { return !jsonFlag(itemWithId(draftId)["deleted"]); });
    // The scope is still the trash, so an empty list means that the note has left it.
    EXPECT_TRUE(titles().isEmpty());
}

TEST_F(WorkspaceEntriesTest, ARenamedFolderKeepsItsIdAndItsEntries) {
    workspace->selectScope(homeId);
    choose("scopeOptions", QStringLiteral("edit"));
    // Checks the name filled in before answerFolder, which then finds this same dialog and
    // replaces the text.
    EXPECT_EQ(shown<FolderDialog>()->findChild<QLineEdit*>("name")->text(), "Casa");
    answerFolder(QStringLiteral("Lar"));
    // Looked up by the old id, so this can come true just when the rename updated the folder
    // itself. Its entries point at that id, which is why Lista is still listed below.
    settle([] { return jsonText(itemWithId(homeId)["data"], "title") == u"Lar"; });
    EXPECT_EQ(workspace->model().scope(), homeId);
    EXPECT_EQ(text("scopeTitle"), "Lar");
    EXPECT_EQ(titles(), QStringList({"Lista"}));
}

TEST_F(WorkspaceEntriesTest, NovaPastaMakesTheFolderAsTypedAndAnEmptyNameShowsWhy) {
    // Counted here and not written as a number, because other tests of the suite add and remove
    // folders in the same vault.
    const auto before = workspace->model().folders().size();
    choose("vaultOptions", QStringLiteral("folder"));
    answerFolder(QStringLiteral("  Projetos "));
    settle([&] { return workspace->model().folders().size() == before + 1; });
    EXPECT_EQ(jsonText(workspace->model().folders().back()["data"], "title"), "Projetos");
    EXPECT_EQ(workspace->model().scope(), "all") << "the selection does not change";

    choose("vaultOptions", QStringLiteral("folder"));
    answerFolder(QStringLiteral("   "));
    // The dialog lets a name of spaces through; the refusal appears afterwards as the workspace's
    // error, and the folder count stays at the one added above.
    settle([&] { return text("workspaceError") == u"Informe o nome da pasta."; });
    EXPECT_EQ(workspace->model().folders().size(), before + 1);
}

TEST_F(WorkspaceEntriesTest, RemovingAFolderSaysWhereItsEntriesGoAndShowsThemThere) {
    workspace->selectScope(oldId);
    choose("scopeOptions", QStringLiteral("remove"));
    confirm("Excluir pasta?", "Os acessos dela passam para Sem pasta.");
    EXPECT_FALSE(titles().contains("Velha")) << "a folder is no entry of the trash";
    // The selected scope was the removed folder's id, which no longer leads anywhere, so the
    // workspace must move to the unfiled entries by itself. Antigo is then listed there without
    // another selection.
    settle([&] { return workspace->model().scope() == u"unfiled"; });
    EXPECT_TRUE(titles().contains("Antigo"));
    EXPECT_FALSE(folderTitles().contains("Velha"));
}

TEST_F(WorkspaceEntriesTest, ASharedFolderIsACollectionSelectedOnceMade) {
    choose("vaultOptions", QStringLiteral("folder"));
    // Taken before the dialog is saved, to compare with at the end: a shared folder must leave the
    // number of personal folders as it was.
    const auto folders = workspace->model().folders().size();
    answerFolder(QStringLiteral("Família"), true);
    // collection() is null while a personal scope is selected, so this waits for the new
    // collection to be made and also selected.
    settle([&] { return workspace->model().collection() != nullptr; });
    EXPECT_EQ(text("workspaceError"), "");
    ASSERT_NE(workspace->model().collection(), nullptr);
    EXPECT_EQ(text("scopeTitle"), "Família");
    EXPECT_EQ(text("scopeCaption"), "Compartilhado");
    EXPECT_EQ(workspace->model().folders().size(), folders) << "no personal folder is made";
}

TEST_F(SharedEntryTest, AFolderThatChangedBetweenTwoReadsIsLeftOutAndSaysSo) {
    workspace->selectScope(QStringLiteral("shared"));
    // Stops here if the shared entry is not listed, before the relay starts altering answers, so a
    // failure at this point does not reach the other tests.
    ASSERT_EQ(titles(), QStringList({"Wi-Fi"}));
    // From now on the collection reads as renewed between its listing and its detail, as when
    // another device renews its key meanwhile.
    relay->change = [](const ScriptedServer::Request& request, Json& answer) {
        // Alters the detail of a collection and not the listing, whose target does not have the
        // path with its closing slash. If the listing says version 1, the detail says 2, and the
        // two no longer agree.
        if (request.method == "GET" && request.target.contains("/sharing/collections/") &&
            answer.contains("key_version"))
            answer["key_version"] = answer["key_version"].get<qint64>() + 1;
    };
    // Any change to the entry would do: it makes the workspace read the collections again, now
    // through the altered answers.
    act(QStringLiteral("Wi-Fi"), "favorite");
    settle([this] { return !text("sharingNotice").isEmpty(); });
    // Reset before the checks, since the relay serves the whole suite and each new workspace
    // begins with a sharing refresh. A settle that fails returns from its own function alone, so
    // this line still runs.
    relay->change = {};
    EXPECT_TRUE(text("sharingNotice").endsWith(" não abriu: A pasta mudou. Sincronize novamente."));
    // The collection left out is reported in the sharing notice, not as an error of the action
    // itself.
    EXPECT_EQ(text("workspaceError"), "");
}

TEST_F(SharedEntryTest, TheFirstFolderOpensItsGroupInTheNavigation) {
    auto* group = child<QAbstractButton>("group:folders");
    EXPECT_FALSE(group->isChecked()) << "no folder yet";
    choose("vaultOptions", QStringLiteral("folder"));
    FolderDialog* asking = shown<FolderDialog>();
    ASSERT_NE(asking, nullptr);
    asking->findChild<QLineEdit*>("name")->setText(QStringLiteral("Contas"));
    press(asking, "save");
    // The vault starts without personal folders and the collection Casa does not count as one, so
    // the first folder makes exactly one.
    settle([this] { return workspace->model().folders().size() == 1; });
    // Looked up again, so the check does not depend on the button from before the folder was made
    // still being the one in use.
    group = child<QAbstractButton>("group:folders");
    EXPECT_TRUE(group->isChecked());
}

TEST_F(WorkspaceEntriesTest, TheTrashErasesOneEntryOrAllForGoodAfterNamingWhatWillBeLost) {
    // Saved with no existing item and marked deleted, so the entry is created already in the
    // trash.
    save(normalizeEntry({{"kind", "login"}, {"title", "Conta antiga"}}), std::nullopt, true);
    const QString account = newestId();
    save(normalizeEntry({{"kind", "note"}, {"title", "Recado"}}), std::nullopt, true);
    const QString note = newestId();
    workspace->selectScope(QStringLiteral("trash"));
    settle([&] { return titles().contains("Recado"); });
    EXPECT_TRUE(child<QPushButton>("emptyTrash")->isVisible());

    act(QStringLiteral("Conta antiga"), "eraseForever");
    confirm("Excluir para sempre?",
            "“Conta antiga” será apagado de todos os seus aparelhos e não poderá ser restaurado.");
    // Erasing does not take the item out of the session's list: it stays under its id with the
    // kind "erased", and the trash no longer shows it.
    settle([&] { return itemWithId(account)["data"]["kind"] == "erased"; });
    EXPECT_FALSE(titles().contains("Conta antiga"));
    EXPECT_TRUE(titles().contains("Recado"));

    // Cancelled, the trash stays as it is.
    press(workspace.get(), "emptyTrash");
    ConfirmDialog* asking = shown<ConfirmDialog>();
    ASSERT_NE(asking, nullptr);
    EXPECT_EQ(asking->windowTitle(), "Esvaziar lixeira?");
    // The question is built from what the trash holds at that moment, so it names Recado and no
    // longer the entry erased above.
    const QString question = asking->findChild<QLabel*>("text")->text();
    EXPECT_TRUE(question.contains("“Recado”")) << question.toStdString();
    EXPECT_FALSE(question.contains("Conta antiga")) << "what is already gone is not named";
    press(asking, "cancel");
    waitUntilIdle();
    EXPECT_TRUE(titles().contains("Recado"));

    press(workspace.get(), "emptyTrash");
    press(shown<ConfirmDialog>(), "accept");
    settle([&] { return titles().isEmpty(); });
    // Emptying leaves each entry in the same state as erasing it alone, checked here by the id
    // kept from the start.
    EXPECT_EQ(itemWithId(note)["data"]["kind"], "erased");
    EXPECT_EQ(text("emptyText"), "Os acessos excluídos aparecem aqui.");
    // With nothing left to erase the button stays in the workspace but cannot be pressed.
    EXPECT_FALSE(child<QPushButton>("emptyTrash")->isEnabled());
}
