/*
 * Shows two dialogs in turn, types two values that differ, clicks the confirming button and checks
 * that the dialog grew and that no visible wrapped label is cut off. Both dialogs are built before
 * the loop, which reaches their fields and button by object name, so the names in the table must
 * match the dialogs'.
 */
#include "screens/devices/pin_dialog.h"
#include "screens/devices/vault_password_dialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Lines of text that would be cut off: shorter than their text needs at their width.
QStringList clippedLines(const QWidget& dialog) {
    QStringList clipped;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisible() && label->wordWrap() && label->height() < label->heightForWidth(label->width()))
            clipped.append(label->text());
    return clipped;
}

QCoro::Task<QString> neverSaved(QString) {
    co_return QString();
}

TEST(DialogFit, AnErrorLineGrowsTheDialogAndNoLineIsCutOff) {
    PinDialog pin(PinQuestion::Choose);
    VaultPasswordDialog password([](QString typed) { return neverSaved(std::move(typed)); });
    const struct {
        QDialog* dialog;
        const char* firstField;
        const char* secondField;
        const char* button;
    } cases[] = {
        {&pin, "pinField", "confirmField", "primaryButton"},
        {&password, "passwordField", "confirmationField", "confirmButton"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog->objectName().toStdString());
        c.dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.dialog));
        // Measured once the window is exposed, so the layout has settled and later growth comes
        // from the error line.
        const int before = c.dialog->height();
        QTest::keyClicks(c.dialog->findChild<QLineEdit*>(c.firstField), "123456");
        QTest::keyClicks(c.dialog->findChild<QLineEdit*>(c.secondField), "654321");
        c.dialog->findChild<QPushButton*>(c.button)->click();
        // Layout requests are posted events; undelivered, the height would still be the old one.
        QCoreApplication::sendPostedEvents();
        EXPECT_GT(c.dialog->height(), before);
        EXPECT_EQ(clippedLines(*c.dialog), QStringList());
    }
}

} // namespace
