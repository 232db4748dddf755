// "Saúde das senhas" on screen: the navigation row with its count, the four headings with their
// entries, an entry opened from there into the editor at its password, and "Ignorar".

#include "screens/entries/entry_editor.h"
#include "screens/workspace/password_health_model.h"
#include "screens/workspace/workspace_fixture.h"

#include <QMenu>

namespace {

// Checks the password health list of the workspace against one vault that the suite seeds once.
// Both tests share that vault, and the second marks Loja as ignored in it, so the counts expected
// by the first hold while it runs before the second. The helpers look up the model and widgets on
// each call, turn a title into a row and a row into a point to click.
class WorkspaceHealthTest : public WorkspaceFixture<WorkspaceHealthTest> {
protected:
    static void SetUpTestSuite() {
        openVault();
        save({{"kind", "login"}, {"title", "Banco"}, {"password", "futebol"}});
        save({{"kind", "login"}, {"title", "Correio"}, {"password", "u8$Fq2!zKp9@Lw3#Rt6x"}});
        save({{"kind", "login"}, {"title", "Loja"}, {"password", "X7#kq9Lz!mP2vR8@wN4t"}});
        save({{"kind", "login"}, {"title", "Mercado"}, {"password", "X7#kq9Lz!mP2vR8@wN4t"}});
        // Shares its password with Banco but is a note: the expected headings count it nowhere, or
        // Repetidas would be 4 instead of 2.
        save({{"kind", "note"}, {"title", "Lista"}, {"password", "futebol"}});
    }

    PasswordHealthModel* health() const { return workspace->findChild<PasswordHealthModel*>(); }
    // Rows without an item are skipped, so a heading is not taken for an entry. -1 means not
    // listed, which the ignore test waits for.
    int rowOf(const QString& title) const {
        for (int row = 0; row < health()->rowCount(); ++row)
            if (health()->itemAt(row) && health()->index(row).data(EntryListModel::TitleRole).toString() == title)
                return row;
        return -1;
    }
    // visualRect answers in viewport coordinates, so clicks must go to the viewport.
    QPoint centreOf(int row) const { return child<QListView>("healthList")->visualRect(health()->index(row)).center(); }
    QString badge() const {
        auto* count = child<QWidget>("nav:health")->findChild<QLabel*>(QStringLiteral("count"));
        return count ? count->text() : QString();
    }
};

} // namespace

TEST_F(WorkspaceHealthTest, TheRowCountsWhatNeedsAttentionAndAnEntryOpensAtItsPassword) {
    // Counts entries, not listings: Banco is both weak and short, so 1 + 2 + 1 + 0 = 4 listings
    // come from 3 entries.
    EXPECT_EQ(badge(), "3");
    QTest::mouseClick(child<QPushButton>("nav:health"), Qt::LeftButton);
    EXPECT_EQ(text("scopeTitle"), "Saúde das senhas");
    EXPECT_EQ(health()->headings(), QStringList({"Fracas (1)", "Repetidas (2)", "Curtas (1)", "Antigas (0)"}));
    const int shop = rowOf(QStringLiteral("Loja"));
    ASSERT_GE(shop, 0);
    EXPECT_TRUE(
        health()->index(shop).data(EntryListModel::SubtitleRole).toString().startsWith("Mesma senha de Mercado"));

    auto* list = child<QListView>("healthList");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOf(rowOf(QStringLiteral("Banco"))));
    press(shown<EntryDetails>(), "edit");
    EntryEditor* editor = shown<EntryEditor>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([editor] { return editor->focusWidget() != nullptr; }));
    EXPECT_EQ(editor->focusWidget()->objectName(), "password");
    EXPECT_NE(editor->findChild<QPushButton*>(QStringLiteral("generatePassword")), nullptr);
    // Closes without saving, which keeps the seeded entries as they were.
    editor->done(QDialog::Rejected);
}

TEST_F(WorkspaceHealthTest, AnIgnoredEntryLeavesTheViewAndItsCount) {
    workspace->selectScope(QStringLiteral("health"));
    auto* list = child<QListView>("healthList");
    emit list->customContextMenuRequested(centreOf(rowOf(QStringLiteral("Loja"))));
    QMenu* menu = workspace->findChild<QMenu*>(QStringLiteral("healthMenu"));
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(QStringLiteral("ignore"))->trigger();
    settle([this] { return rowOf(QStringLiteral("Loja")) < 0; });
    // Without Loja, Mercado repeats nobody, so both leave Repetidas and Banco alone is counted.
    EXPECT_EQ(health()->headings(), QStringList({"Fracas (1)", "Repetidas (0)", "Curtas (1)", "Antigas (0)"}));
    EXPECT_EQ(badge(), "1");
    // Mercado left the list too, but the stored flag must be on Loja alone.
    for (const Json& item : device->state().items) {
        const Json& record = jsonMember(item, "data");
        EXPECT_EQ(jsonFlag(jsonMember(record, "health_ignored")), jsonText(record, "title") == "Loja") << record;
    }
}
