// The workspace over a real vault on the reference server: the layouts either side of the
// breakpoint, the counts, the empty states, search and filters, the scope fallback, and
// collections another person shares.

#include "fixtures/qt_printers.h"
#include "fixtures/run_task.h"
#include "fixtures/test_server.h"
#include "screens/entry_list_model.h"
#include "screens/vault_workspace.h"
#include "session/device_fixture.h"
#include "session/sharing_handshake.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr const char* kEmail = "ana@example.com";
constexpr const char* kOwnerEmail = "bia@example.com";
// Both accounts sign in with this password and with the same authenticator secret.
constexpr const char* kPassword = "senha de entrada";

// The server, the devices and the vault are built once and shared by the suite, while each test
// gets its own workspace over them. A test that changes the vault has to put it back, since others
// count on four entries in a fixed order.
class VaultWorkspaceTest : public ::testing::Test {
protected:
    // One account and vault for the suite: a folder, a favourite login in it, two notes and a card.
    static void SetUpTestSuite() {
        // The order matters: the account has to exist before the device signs in, and the vault
        // has to be unlocked before anything can be saved into it.
        server = new TestServer;
        server->addAccount(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword),
                           TestServer::kAuthenticatorSecret);
        device = new Device(*crypto, server->baseUrl(), server->caFile());
        device->signIn(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword),
                       server->authenticatorCode(TestServer::kAuthenticatorSecret));
        runTask(device->session->unlock());
        save({{"kind", "folder"}, {"title", "Trabalho"}});
        // Reading the first item works only because the folder is saved before anything else. Its
        // id is needed straight away by the login below.
        folderId = QString::fromStdString(device->state().items[0]["id"].get<std::string>());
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
        // A second device on the same server, signed in as the other person, so the sharing passes
        // between two real sessions.
        owner = new Device(*crypto, server->baseUrl(), server->caFile());
        owner->signIn(QString::fromLatin1(kOwnerEmail), QString::fromLatin1(kPassword),
                      server->authenticatorCode(TestServer::kAuthenticatorSecret));
        runTask(owner->session->unlock());
        // The parties borrow the sessions from the two devices. Their third member starts empty
        // and both call makeSharing before the first refresh.
        SharingParty bia{QString::fromLatin1(kOwnerEmail), owner->session.get(), {}};
        SharingParty ana{QString::fromLatin1(kEmail), device->session.get(), {}};
        bia.makeSharing(bia.sessionApi());
        ana.makeSharing(ana.sessionApi());
        bia.refresh();
        ana.refresh();
        viewOnlyId = newCollection(bia, QStringLiteral("Leitura"));
        editableId = newCollection(bia, QStringLiteral("Equipe"));
        // The collection ids are kept in static members so that a test can select either one as a
        // scope.
        shareCollection(bia, viewOnlyId, ana, "view");
        shareCollection(bia, editableId, ana, "edit");
    }
    // Deleted in the reverse of the order they were made, so the devices are gone before the
    // server they talk to.
    static void TearDownTestSuite() {
        delete owner;
        delete device;
        delete server;
    }
    // Saves as the workspace does, through the session's counted save that redraws.
    static void save(Json record, std::optional<Json> existing = {}, bool deleted = false) {
        // With no existing item the record is saved as a new one; passing the item changes it, and
        // the last flag marks it deleted.
        runTask(device->session->saveCallback()(std::move(record), std::move(existing), deleted));
    }
    // Matches the id on the item itself, not in its data. The test that removes the folder finds
    // it again this way to restore it, so a deleted item is expected to stay in the list. Without
    // a match the result is a null value.
    static Json folderItem() {
        for (const Json& item : device->state().items)
            if (item["id"] == folderId.toStdString()) return item;
        return {};
    }

    VaultWorkspaceTest() {
        workspace = std::make_unique<VaultWorkspace>(*device->session);
        workspace->resize(1000, 700);
        workspace->show();
        // The sharing refresh that starts with the workspace.
        waitUntilIdle();
    }

    void waitUntilIdle() const {
        // An assertion leaves only the function it stands in, so after a 10 second timeout the
        // failure is recorded and the calling code continues.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !child<QWidget>("workspaceProgress")->isVisible(); }, 10000));
    }
    template <typename T> T* child(const char* name) const {
        // A missing widget is reported with its name, which points to the wrong lookup rather than
        // to the check that used it.
        T* found = workspace->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(const char* label) const { return child<QLabel>(label)->text(); }
    // Replaces the whole query in one step, unlike typed keys, which add to what is there.
    void type(const QString& query) const { child<QLineEdit>("searchField")->setText(query); }
    // Works as a person would, by opening the menu and then pressing the entry. The option is
    // named after its kind, so "note" is looked up as "option:note", and only once the menu has
    // been clicked.
    void chooseKind(const QString& kind) const {
        QTest::mouseClick(child<QPushButton>("kindMenu"), Qt::LeftButton);
        auto* option = workspace->findChild<QPushButton*>(QStringLiteral("option:") + kind);
        ASSERT_NE(option, nullptr) << kind.toStdString();
        QTest::mouseClick(option, Qt::LeftButton);
    }
    // Reads the rows from the model, so the result has the current filters and order applied and
    // includes rows scrolled out of view.
    QStringList titles() const {
        QStringList shown;
        auto* model = workspace->findChild<EntryListModel*>();
        for (int row = 0; row < model->rowCount(); ++row)
            shown << model->index(row).data(EntryListModel::TitleRole).toString();
        return shown;
    }

    static inline TestServer* server = nullptr;
    static inline Device* device = nullptr;
    static inline Device* owner = nullptr;
    static inline std::string viewOnlyId;
    static inline std::string editableId;
    static inline QString folderId;
    // Made once during static initialisation, before the suite's set-up uses it for both devices.
    static inline const VaultCrypto* crypto = new VaultCrypto;
    std::unique_ptr<VaultWorkspace> workspace;
};

} // namespace

TEST_F(VaultWorkspaceTest, TheBreakpointSwitchesLayoutsAndBothCountFormsFollowTheList) {
    // A case fills in just one of the two counts, and which one it is also tells which layout to
    // expect.
    struct Case {
        int width;
        const char* kind;
        QString query;
        const char* wide;
        const char* narrow;
    };
    // The widths sit on either side of the breakpoint: 850 is the first wide one and 849 the last
    // narrow one. The folder is not counted, so "all" gives 4: the login, the two notes and the
    // card.
    const Case cases[] = {
        {850, "all", QString(), "4 acessos", nullptr},
        {850, "card", QString(), "1 acessos", nullptr},
        {850, "note", QString(), "2 acessos", nullptr},
        {850, "all", QStringLiteral("nada assim"), "0 acessos", nullptr},
        {849, "card", QString(), nullptr, "1 acesso"},
        {849, "note", QString(), nullptr, "2 acessos"},
        {849, "all", QStringLiteral("nada assim"), nullptr, "0 acessos"},
    };
    // The same workspace serves all cases, so each one sets width, kind and query again instead of
    // relying on the last.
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
    EXPECT_EQ(titles(), QStringList({"Banco ★", "Cartão", "Nota da casa", "Nota de viagem"}));
    auto* model = workspace->findChild<EntryListModel*>();
    // A login's second line starts with its username; a note has none and shows its type instead.
    // Row 2 is "Nota da casa", which is in no folder.
    EXPECT_EQ(model->index(0).data(EntryListModel::SubtitleRole).toString(), "ana · Trabalho");
    EXPECT_EQ(model->index(2).data(EntryListModel::SubtitleRole).toString(), "Nota segura · Sem pasta");
}

TEST_F(VaultWorkspaceTest, EmptyStatesSayWhetherASearchFoundNothing) {
    // The vault holds no entry of this kind, so the list is empty although nothing was searched
    // for.
    chooseKind(QStringLiteral("identity"));
    EXPECT_TRUE(child<QWidget>("emptyState")->isVisible());
    EXPECT_EQ(text("emptyTitle"), "Tudo no seu lugar") << "a type filter with an empty query";
    EXPECT_EQ(text("emptyText"), "Adicione um acesso ou escolha outra pasta.");

    // The kind goes back to all first, so the search alone is what empties the list.
    chooseKind(QStringLiteral("all"));
    type(QStringLiteral("nada assim"));
    EXPECT_EQ(text("emptyTitle"), "Nenhum resultado");

    // The query has to go before the trash is opened, so that the text seen is the one for an
    // empty trash.
    type(QString());
    workspace->selectScope(QStringLiteral("trash"));
    EXPECT_EQ(text("emptyTitle"), "Tudo no seu lugar");
    EXPECT_EQ(text("emptyText"), "Os acessos excluídos aparecem aqui.");
    EXPECT_EQ(text("scopeTitle"), "Lixeira");
}

TEST_F(VaultWorkspaceTest, TheSearchFieldTakesTheFocusAndClearingFiltersLeavesItOpen) {
    // A widget has the keyboard focus only in an active window, so the focus check below depends
    // on this wait.
    workspace->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(workspace.get()));
    auto* toggle = child<QPushButton>("searchToggle");
    EXPECT_EQ(toggle->toolTip(), "Buscar acessos");
    EXPECT_FALSE(child<QPushButton>("clearFilters")->isVisible());

    QTest::mouseClick(toggle, Qt::LeftButton);
    auto* field = child<QLineEdit>("searchField");
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(toggle->toolTip(), "Fechar busca");
    // Case is ignored and the space counts: "NOTA D" is found in both "Nota da casa" and "Nota de
    // viagem".
    QTest::keyClicks(field, QStringLiteral("NOTA D"));
    EXPECT_EQ(titles(), QStringList({"Nota da casa", "Nota de viagem"}));
    chooseKind(QStringLiteral("note"));
    EXPECT_EQ(child<QPushButton>("kindMenu")->toolTip(), "Nota segura");

    // One press resets both filters. The count returns to 4 only if the kind has gone back to all
    // as well as the query being emptied.
    QTest::mouseClick(child<QPushButton>("clearFilters"), Qt::LeftButton);
    EXPECT_TRUE(field->isVisible()) << "the search stays open";
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(child<QPushButton>("kindMenu")->toolTip(), "Tipo");
    EXPECT_EQ(titles().size(), 4);
    EXPECT_FALSE(child<QPushButton>("clearFilters")->isVisible());

    // Closing the search forgets the query.
    type(QStringLiteral("banco"));
    // The search is open at this point, so the same button now closes it.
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

    // Copied before the removal, because the save needs both the folder's data and the item it
    // replaces.
    const Json folder = folderItem();
    save(folder["data"], folder, true);
    // The fallback is checked without a wait, so it has to be done by the time the save has
    // finished.
    EXPECT_EQ(workspace->scope(), "all");
    EXPECT_EQ(text("scopeTitle"), "Todos os acessos");
    EXPECT_FALSE(child<QWidget>("scopeBar")->isVisible());
    auto* model = workspace->findChild<EntryListModel*>();
    // Removing the folder keeps its login, which is now listed as being in no folder.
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
    // The caption tells the two rights apart: a collection to view says it is read-only, one that
    // can be edited names its owner.
    const Case cases[] = {{viewOnlyId, "Compartilhado · somente leitura", false},
                          {editableId, "Compartilhado · bia@example.com", true}};
    for (const Case& shared : cases) {
        workspace->selectScope(QString::fromStdString(shared.collection));
        EXPECT_EQ(text("scopeBarCaption"), shared.caption);
        EXPECT_EQ(child<QPushButton>("newEntry")->isEnabled(), shared.newEntry) << shared.caption;
    }
}

TEST_F(VaultWorkspaceTest, NewEntryAndARowShowAPlaceholderAsAWorkspaceDialog) {
    QTest::mouseClick(child<QPushButton>("newEntry"), Qt::LeftButton);
    // A QPointer becomes null when the dialog is destroyed, which is what the second wait below
    // looks for.
    QPointer<QMessageBox> placeholder = workspace->findChild<QMessageBox*>("placeholderDialog");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->windowTitle(), "Novo acesso");
    EXPECT_TRUE(device->state().dialogOpen);
    placeholder->accept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !device->state().dialogOpen; }));
    // The first dialog has to be gone before the next lookup, which uses the same object name and
    // could otherwise find the old one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !placeholder; }));

    auto* list = child<QListView>("entryList");
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the list
    // around it. Row 0 is "Banco" in title order.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    placeholder = workspace->findChild<QMessageBox*>("placeholderDialog");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->windowTitle(), "Banco");
    placeholder->reject();
}
