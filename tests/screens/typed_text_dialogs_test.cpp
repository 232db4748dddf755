// The small dialogs that hold typed text: closed with nothing typed they go at once; closed with
// text they ask "Descartar alterações?", and only "Descartar" lets them go.

#include "fixtures/qt_printers.h"
#include "screens/devices/vault_password_dialog.h"
#include "screens/entries/folder_dialog.h"
#include "screens/sharing/invite_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Checks one closing rule over four dialogs and three ways to close, twelve combinations in all.
// Each combination builds two fresh dialogs: one closed untouched, which must go without asking,
// and one given a typed letter, which must ask, stay open on "keepEditing" and close on "discard".
// This coroutine fills the password dialog's callback with an empty result, since the test never
// submits anything.
QCoro::Task<QString> neverSaved(QString) {
    co_return QString();
}

// Looks for a visible question because an answered one may linger as a hidden child. Null means
// that nothing is being asked.
QDialog* question(const QDialog& dialog) {
    for (QDialog* asking : dialog.findChildren<QDialog*>(QStringLiteral("discardQuestion")))
        if (asking->isVisible()) return asking;
    return nullptr;
}

} // namespace

TEST(TypedTextDialogs, ClosingWithTypedTextAsksAndOnlyDiscardCloses) {
    struct Case {
        const char* name;
        // A factory rather than a dialog, since every round needs new ones with no trace of
        // earlier typing.
        std::function<std::unique_ptr<QDialog>()> make;
        const char* field;
        const char* cancel;
    };
    const Case cases[] = {
        {"new folder", [] { return std::make_unique<FolderDialog>(QString(), true); }, "name", "cancel"},
        {"renamed folder", [] { return std::make_unique<FolderDialog>(QStringLiteral("Casa"), false); }, "name",
         "cancel"},
        {"invitation", [] { return std::make_unique<InviteDialog>(QStringLiteral("Família")); }, "email", "cancel"},
        {"vault password", [] { return std::make_unique<VaultPasswordDialog>(neverSaved); }, "confirmationField",
         "cancelButton"},
    };
    // All the ways share one signature so the loop can call them alike; only the button click uses
    // the cancel name.
    const std::pair<const char*, std::function<void(QDialog&, const char*)>> ways[] = {
        {"Escape", [](QDialog& dialog, const char*) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        {"Cancelar",
         [](QDialog& dialog, const char* cancel) {
             QTest::mouseClick(dialog.findChild<QPushButton*>(cancel), Qt::LeftButton);
         }},
        {"the window's close", [](QDialog& dialog, const char*) { dialog.close(); }},
    };
    for (const Case& c : cases)
        for (const auto& [way, close] : ways) {
            SCOPED_TRACE(std::string(c.name) + " closed by " + way);
            std::unique_ptr<QDialog> untouched = c.make();
            // open() returns at once, where exec() would block the test.
            untouched->open();
            close(*untouched, c.cancel);
            EXPECT_FALSE(untouched->isVisible()) << "nothing typed: closed without asking";
            EXPECT_EQ(question(*untouched), nullptr);

            std::unique_ptr<QDialog> dialog = c.make();
            dialog->open();
            auto* field = dialog->findChild<QLineEdit*>(c.field);
            // Real key events, as from a person typing. The later check looks only at the ending,
            // so it holds for an empty field and for one that started as "Casa".
            QTest::keyClicks(field, QStringLiteral("x"));
            close(*dialog, c.cancel);
            // Stops here if no question came up, since the next lines dereference it.
            ASSERT_NE(question(*dialog), nullptr);
            EXPECT_EQ(question(*dialog)->windowTitle(), "Descartar alterações?");
            QTest::mouseClick(question(*dialog)->findChild<QPushButton*>("keepEditing"), Qt::LeftButton);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(question(*dialog), nullptr);
            EXPECT_TRUE(field->text().endsWith(u'x'));

            // Keeping the text must not wear out the guard: a second attempt has to ask again.
            close(*dialog, c.cancel);
            QTest::mouseClick(question(*dialog)->findChild<QPushButton*>("discard"), Qt::LeftButton);
            EXPECT_FALSE(dialog->isVisible());
            // Discarding must count as a rejection, whichever way the closing began.
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
        }
}
