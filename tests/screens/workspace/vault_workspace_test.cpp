// The workspace over a real vault on the reference server: the layouts either side of the
// breakpoint, the counts, the empty states, search and filters, the scope fallback, and
// collections another person shares.

#include "fixtures/shown_as_typed.h"
#include "screens/entries/entry_details.h"
#include "screens/entries/entry_editor.h"
#include "screens/sharing/confirm_dialog.h"
#include "screens/workspace/workspace_fixture.h"
#include "screens/workspace/workspace_navigation.h"
#include "session/sharing_handshake.h"
#include "ui/elided_label.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>

namespace {

constexpr const char* kOwnerEmail = "bia@example.com";

// Passing itself to the base template gives this suite its own instantiation, and with it its own
// copies of the base's static members. The vault is shared by the tests in the suite, so one that
// changes an entry or the folder has to put it back.
class VaultWorkspaceTest : public WorkspaceFixture<VaultWorkspaceTest> {
protected:
    // A folder, a favourite login in it, two notes and a card.
    static void SetUpTestSuite() {
        // The vault has to be open before the first save.
        openVault();
        save({{"kind", "folder"}, {"title", "Trabalho"}});
        // Taken right after the folder is saved, while it is still the newest item; the login
        // below needs the id.
        folderId = newestId();
        save({{"kind", "login"},
              {"title", "Banco"},
              {"username", "ana"},
              {"favorite", true},
              {"folder_id", folderId.toStdString()}});
        save({{"kind", "note"}, {"title", "Nota de viagem"}});
        save({{"kind", "note"}, {"title", "Nota da casa"}});
        save({{"kind", "card"}, {"title", "Cartão"}, {"card_number", "4111"}});
        shareTwoCollectionsWithAna();
    }
    // Bia shares two empty collections with Ana: one to view, one to edit.
    static void shareTwoCollectionsWithAna() {
        server->addAccount(QString::fromLatin1(kOwnerEmail), QString::fromLatin1(kPassword),
                           TestServer::kAuthenticatorSecret);
        // The owner is a second device on the same server, so the two people share through
        // separate sessions.
        owner = new Device(*crypto, server->baseUrl(), server->caFile());
        owner->signIn(QString::fromLatin1(kOwnerEmail), QString::fromLatin1(kPassword),
                      server->authenticatorCode(TestServer::kAuthenticatorSecret));
        runTask(owner->session->unlock());
        SharingParty bia{QString::fromLatin1(kOwnerEmail), owner->session.get(), {}};
        SharingParty ana{QString::fromLatin1(kEmail), device->session.get(), {}};
        // Both sides get their sharing object and refresh before a collection is made or shared,
        // since shareCollection works with both parties.
        bia.makeSharing(bia.sessionApi());
        ana.makeSharing(ana.sessionApi());
        bia.refresh();
        ana.refresh();
        viewOnlyId = newCollection(bia, QStringLiteral("Leitura"));
        editableId = newCollection(bia, QStringLiteral("Equipe"));
        shareCollection(bia, viewOnlyId, ana, "view");
        shareCollection(bia, editableId, ana, "edit");
    }
    // Hides the base's function of the same name, so that one has to be called explicitly. The
    // owner's device goes first, before the base takes down what it set up, and its pointer is
    // cleared so that it does not outlive the device.
    static void TearDownTestSuite() {
        delete owner;
        owner = nullptr;
        WorkspaceFixture::TearDownTestSuite();
    }
    static Json folderItem() { return itemWithId(folderId); }

    static inline QString folderId;
    static inline Device* owner = nullptr;
    static inline std::string viewOnlyId;
    static inline std::string editableId;
};

} // namespace

// Needs no vault: the column is filled by hand and shown by itself at its fixed width. The
// two-digit count takes more room from its row than a single digit would.
TEST(WorkspaceNavigationTest, EveryRowTitleFitsTheColumnWholeBesideTheInvitationCount) {
    WorkspaceNavigation navigation;
    WorkspaceNavigation::Content content;
    content.scope = QStringLiteral("all");
    content.invitations = 12;
    navigation.setContent(content);
    navigation.resize(WorkspaceNavigation::kWidth, 700);
    navigation.show();
    // Labels are cut to fit only once they have their real sizes, so the window has to be on
    // screen before they are read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigation));
    // A label that had to be shortened would show a text different from its full one, so equality
    // means the title fits.
    for (const FvElidedLabel* label : navigation.findChildren<FvElidedLabel*>())
        EXPECT_EQ(label->text().toStdString(), label->fullText().toStdString());
}

TEST_F(VaultWorkspaceTest, TheBreakpointSwitchesLayoutsAndBothCountFormsFollowTheList) {
    // One of the two counts is null in each case, and that choice also decides which layout the
    // checks expect.
    struct Case {
        int width;
        const char* kind;
        QString query;
        const char* wide;
        const char* narrow;
    };
    // The switch lies between 849 and 850. "CARTAO" finds "Cartão", so the search ignores both
    // case and accents, and a single match takes the singular "1 acesso" in either layout.
    const Case cases[] = {
        {850, "all", QString(), "4 acessos", nullptr},
        {850, "card", QString(), "1 acesso", nullptr},
        {850, "note", QString(), "2 acessos", nullptr},
        {850, "all", QStringLiteral("nada assim"), "0 acessos", nullptr},
        {850, "all", QStringLiteral("CARTAO"), "1 acesso", nullptr},
        {849, "card", QString(), nullptr, "1 acesso"},
        {849, "note", QString(), nullptr, "2 acessos"},
        {849, "all", QStringLiteral("nada assim"), nullptr, "0 acessos"},
    };
    // Width, kind and query are all set again for each case, because the workspace and its filters
    // carry over from the one before.
    for (const Case& c : cases) {
        workspace->resize(c.width, 700);
        chooseKind(QString::fromLatin1(c.kind));
        type(c.query);
        const bool wide = c.wide != nullptr;
        SCOPED_TRACE(testing::Message() << c.width << " wide, kind " << c.kind);
        EXPECT_EQ(child<QWidget>("navigation")->isVisible(), wide);
        EXPECT_EQ(child<QWidget>("navigationMenu")->isVisible(), !wide);
        EXPECT_EQ(child<QPushButton>("newEntry")->text(), wide ? "Novo acesso" : "Novo");
        EXPECT_EQ(child<QLabel>("wideCount")->isVisible(), wide);
        EXPECT_EQ(child<QLabel>("narrowCount")->isVisible(), !wide);
        EXPECT_EQ(text(wide ? "wideCount" : "narrowCount"), QString::fromUtf8(wide ? c.wide : c.narrow));
    }
}

TEST_F(VaultWorkspaceTest, RowsShowTheFavouriteStarAndWhereEachEntryLivesInTitleOrder) {
    // The star is part of the title text the model gives, so a lookup by title has to include it
    // for a favourite.
    EXPECT_EQ(titles(), QStringList({"Banco ★", "Cartão", "Nota da casa", "Nota de viagem"}));
    auto* model = workspace->findChild<EntryListModel*>();
    EXPECT_EQ(model->index(0).data(EntryListModel::SubtitleRole).toString(), "ana · Trabalho");
    // Row 2 is "Nota da casa": it has neither a username nor a folder, so the line gives its type
    // and says that it has no folder.
    EXPECT_EQ(model->index(2).data(EntryListModel::SubtitleRole).toString(), "Nota segura · Sem pasta");
}

TEST_F(VaultWorkspaceTest, EmptyStatesSayWhetherASearchFoundNothing) {
    // No entry has this kind, so the filter alone empties the list and the text must not speak of
    // a search.
    chooseKind(QStringLiteral("identity"));
    EXPECT_TRUE(child<QWidget>("emptyState")->isVisible());
    EXPECT_EQ(text("emptyTitle"), "Tudo no seu lugar") << "a type filter with an empty query";
    EXPECT_EQ(text("emptyText"), "Adicione um acesso ou escolha outra pasta.");

    chooseKind(QStringLiteral("all"));
    type(QStringLiteral("nada assim"));
    EXPECT_EQ(text("emptyTitle"), "Nenhum resultado");
    EXPECT_EQ(text("emptyText"), "Nenhum acesso corresponde à busca.");

    // The query is left in place while the scope changes, which shows that the search text wins
    // over the trash's own. Clearing it then brings the trash's text out.
    workspace->selectScope(QStringLiteral("trash"));
    EXPECT_EQ(text("emptyText"), "Nenhum acesso corresponde à busca.") << "a search in the trash";
    type(QString());
    EXPECT_EQ(text("emptyTitle"), "Tudo no seu lugar");
    EXPECT_EQ(text("emptyText"), "Os acessos excluídos aparecem aqui.");
    EXPECT_EQ(text("scopeTitle"), "Lixeira");
}

TEST_F(VaultWorkspaceTest, TheSearchFieldTakesTheFocusAndClearingFiltersLeavesItOpen) {
    workspace->activateWindow();
    // Without an active window the field would not report focus, even if it had been given it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(workspace.get()));
    auto* toggle = child<QPushButton>("searchToggle");
    EXPECT_EQ(toggle->toolTip(), "Buscar acessos (Ctrl+F)");
    EXPECT_FALSE(child<QPushButton>("clearFilters")->isVisible());

    QTest::mouseClick(toggle, Qt::LeftButton);
    auto* field = child<QLineEdit>("searchField");
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(toggle->toolTip(), "Fechar busca (Esc)");
    // Matches "nota d" in both notes whatever the case, so two rows stay, and the kind chosen next
    // does not narrow them further.
    QTest::keyClicks(field, QStringLiteral("NOTA D"));
    EXPECT_EQ(titles(), QStringList({"Nota da casa", "Nota de viagem"}));
    chooseKind(QStringLiteral("note"));
    EXPECT_EQ(shownToolTip(child<QPushButton>("kindMenu")->toolTip()), "Nota segura");

    // Both filters go at once: the query is emptied and the kind returns to its neutral tooltip,
    // which brings back all 4 rows.
    QTest::mouseClick(child<QPushButton>("clearFilters"), Qt::LeftButton);
    EXPECT_TRUE(field->isVisible()) << "the search stays open";
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(shownToolTip(child<QPushButton>("kindMenu")->toolTip()), "Tipo");
    EXPECT_EQ(titles().size(), 4);
    EXPECT_FALSE(child<QPushButton>("clearFilters")->isVisible());

    // Closing the search forgets the query.
    type(QStringLiteral("banco"));
    // The field is still open from before, so this press closes it rather than opening it.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(titles().size(), 4);
}

TEST_F(VaultWorkspaceTest, AFolderScopeFallsBackToAllOnceTheFolderIsRemoved) {
    workspace->selectScope(folderId);
    EXPECT_EQ(text("scopeTitle"), "Trabalho");
    EXPECT_EQ(text("scopeCaption"), "Meu cofre / Pasta");
    EXPECT_TRUE(child<QWidget>("scopeBar")->isVisible());
    EXPECT_EQ(text("scopeBarCaption"), "Pasta pessoal");
    EXPECT_EQ(titles(), QStringList({"Banco ★"}));

    // A copy from before the removal; the save takes the data and the item it applies to.
    const Json folder = folderItem();
    save(folder["data"], folder, true);
    // No wait is made here: when the save returns, the workspace must already have left the
    // removed folder.
    EXPECT_EQ(workspace->model().scope(), "all");
    EXPECT_EQ(text("scopeTitle"), "Todos os acessos");
    EXPECT_FALSE(child<QWidget>("scopeBar")->isVisible());
    auto* model = workspace->findChild<EntryListModel*>();
    // The login outlives its folder and only loses the folder's name in its second line.
    EXPECT_EQ(model->index(0).data(EntryListModel::SubtitleRole).toString(), "ana · Sem pasta");

    // The folder comes back for the other tests.
    save(folderItem()["data"], folderItem(), false);
}

TEST_F(VaultWorkspaceTest, ACollectionSharedForViewingOnlyTakesNoNewEntry) {
    struct Case {
        std::string collection;
        const char* caption;
        bool newEntry;
    };
    // Both collections belong to the other person. The new-entry button follows the right that was
    // given, not who owns the collection.
    const Case cases[] = {{viewOnlyId, "Compartilhado · somente leitura", false},
                          {editableId, "Compartilhado · bia@example.com", true}};
    for (const Case& shared : cases) {
        workspace->selectScope(QString::fromStdString(shared.collection));
        EXPECT_EQ(text("scopeBarCaption"), shared.caption);
        EXPECT_EQ(child<QPushButton>("newEntry")->isEnabled(), shared.newEntry) << shared.caption;
    }
}

TEST_F(VaultWorkspaceTest, NewEntryAndARowOpenTheEditorAndTheDetailsAsWorkspaceDialogs) {
    // Chosen first so that the editor has a folder to start in; it also leaves "Banco" as the only
    // row for the click further down.
    workspace->selectScope(folderId);
    QTest::mouseClick(child<QPushButton>("newEntry"), Qt::LeftButton);
    QPointer<EntryEditor> editor = workspace->findChild<EntryEditor*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), "Novo acesso");
    EXPECT_EQ(shownToolTip(editor->findChild<QPushButton*>("folderMenu")->toolTip()), "Trabalho")
        << "starts in the folder on screen";
    EXPECT_TRUE(device->state().dialogOpen);
    // Leaving without saving keeps the vault unchanged for the other tests.
    editor->reject();
    // The flag and the dialog are cleared by the event loop after the rejection, so each gets its
    // own wait before the row is clicked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !device->state().dialogOpen; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor; }));

    auto* list = child<QListView>("entryList");
    // The position is in viewport coordinates, so the viewport has to receive the click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QPointer<EntryDetails> details = workspace->findChild<EntryDetails*>();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->windowTitle(), "Banco");
    EXPECT_EQ(details->findChild<QLabel*>("subtitle")->text(), "Login · Trabalho");
    details->reject();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !details; }));
}

TEST_F(VaultWorkspaceTest, ARowsMenuOffersWhatTheEntryHasAndMovesItToAnotherFolder) {
    auto* list = child<QListView>("entryList");
    // Found by title rather than by a fixed row number, with the star that a favourite carries.
    const QModelIndex bank = list->model()->index(static_cast<int>(titles().indexOf("Banco ★")), 0);
    const auto openMenu = [&] {
        const QPoint at = list->visualRect(bank).center();
        // The event is built by hand with both the local position, which picks the row, and the
        // global one, where a menu would be placed.
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &click);
        return shown<QMenu>();
    };
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList offered;
    // Separators are actions too, with nothing to offer, so they are left out of the comparison.
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) offered << action->text();
    // The list depends on the entry: it has a username to copy, and since it is a favourite it
    // offers to remove the star rather than add it.
    EXPECT_EQ(offered, (QStringList{"Copiar usuário", "Editar", "Remover dos favoritos", "Mover para pasta", "Excluir"}))
        << "no password, code or site to offer";

    // The part after the colon is the target folder's id; with nothing there, the entry is moved
    // out of its folder.
    menu->findChild<QAction*>("moveTo:")->trigger();
    const auto bankFolder = [] {
        for (const Json& item : device->state().items)
            if (jsonText(item["data"], "title") == u"Banco") return jsonText(item["data"], "folder_id");
        // Differs from an empty folder on purpose, so a missing entry cannot be mistaken for one
        // that is in no folder.
        return QStringLiteral("?");
    };
    // The move is saved in the background, so the test waits until the session's own items show
    // the change.
    settle([&] { return bankFolder().isEmpty(); });
    // The menu is opened again so that its options reflect the move that has just been made.
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->findChild<QAction*>("moveTo:")->isEnabled()) << "it is there already";
    // Puts the entry back in its first folder, which other tests in the suite rely on.
    menu->findChild<QAction*>(QStringLiteral("moveTo:") + folderId)->trigger();
    settle([&] { return bankFolder() == folderId; });
}

// Last in this suite: it adds an entry and leaves it in the trash.
TEST_F(VaultWorkspaceTest, TheKeysSearchOpenCopyTrashAndMakeAsTheirButtonsDo) {
    save({{"kind", "login"}, {"title", "Correio"}, {"username", "ana.c"}, {"password", "s3nha"}});
    // The save is followed by a wait so that no work is in progress when the keys are sent.
    waitUntilIdle();
    workspace->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(workspace.get()));
    auto* list = child<QListView>("entryList");
    // The keyboard starts on the list, so the first shortcut has to move the focus to the search
    // field itself.
    list->setFocus();

    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
    auto* field = child<QLineEdit>("searchField");
    ASSERT_TRUE(field->isVisible());
    EXPECT_TRUE(field->hasFocus());
    // Leaves one row, which is why Return knows which entry to open.
    QTest::keyClicks(field, QStringLiteral("correio"));
    QTest::keyClick(field, Qt::Key_Return);
    EntryDetails* details = shown<EntryDetails>();
    ASSERT_NE(details, nullptr) << "Enter opens the only match";
    press(details, "close");
    // Escape empties the query at once but hides the field later, hence the direct check for the
    // text and the wait for the field.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !field->isVisible(); })) << "it closes once its animation ends";

    // On the row the keyboard is on.
    list->setCurrentIndex(list->model()->index(static_cast<int>(titles().indexOf("Correio")), 0));
    // The key acts on the current row, not on a selected text, and this one copies the username.
    QTest::keyClick(list, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ana.c");
    EXPECT_TRUE(child<QLabel>("copiedNotice")->isVisible());
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "s3nha") << "the password, not the row's title";
    // Delete only asks; the entry stays in the list until the dialog is accepted.
    QTest::keyClick(list, Qt::Key_Delete);
    ConfirmDialog* asking = shown<ConfirmDialog>();
    ASSERT_NE(asking, nullptr);
    EXPECT_EQ(asking->windowTitle(), "Mover para a lixeira");
    press(asking, "accept");
    // The row leaves the list once the deletion has been saved, so its absence is waited for.
    settle([&] { return !titles().contains("Correio"); });

    // The confirmation had the keyboard, so the list is given the focus again before the next
    // shortcut.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_N, Qt::ControlModifier);
    EntryEditor* editor = shown<EntryEditor>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), "Novo acesso");
    // Cancelled, so no further entry is added to the vault.
    press(editor, "cancel");
}
