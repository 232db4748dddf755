/*
 * Types into the PIN dialog as a person would and checks what it refuses, what it returns and what
 * it leaves behind. In create mode a second field must repeat the PIN; in unlock mode that field
 * does not exist. Most tests open the dialog directly, while the last goes through ask(), whose
 * task finishes when the dialog is submitted or cancelled.
 */
#include "fixtures/qt_printers.h"
#include "fixtures/run_task.h"
#include "ui/pin_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Null when the dialog lacks that field, as with "confirmField" in unlock mode.
QLineEdit* field(const QWidget& dialog, const char* name) {
    return dialog.findChild<QLineEdit*>(name);
}
// A hidden line counts as no error, whatever text it still holds.
QString errorLine(const QWidget& dialog) {
    const auto* line = dialog.findChild<QLabel*>("errorLine");
    return line->isVisible() ? line->text() : QString();
}

TEST(PinDialog, ThePrimaryButtonRefusesWhatIsNotTheSameSixDigits) {
    // Length is checked before equality: "12345" typed twice reports the missing digit, though
    // both fields agree. A full first field with an empty second one reports a mismatch.
    const struct {
        bool create;
        QString first;
        QString second;
        QString error;
    } cases[] = {
        {false, "12345", "", "Digite os 6 números do seu PIN."},
        {false, "", "", "Digite os 6 números do seu PIN."},
        {true, "12345", "12345", "Digite os 6 números do seu PIN."},
        {true, "123456", "123457", "Os PINs precisam ser iguais."},
        {true, "123456", "", "Os PINs precisam ser iguais."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.first + "/" + c.second).toStdString());
        PinDialog dialog(c.create);
        dialog.open();
        QTest::keyClicks(field(dialog, "pinField"), c.first);
        if (c.create) QTest::keyClicks(field(dialog, "confirmField"), c.second);
        dialog.findChild<QPushButton*>("primaryButton")->click();
        EXPECT_EQ(errorLine(dialog), c.error);
        // A refusal keeps the dialog open so the person can correct the entry.
        EXPECT_TRUE(dialog.isVisible());
    }
}

TEST(PinDialog, CreateModeClosesWithThePinOnceBothAgreeAndClearsItsFields) {
    PinDialog dialog(true);
    dialog.open();
    EXPECT_EQ(dialog.windowTitle(), "Crie seu PIN");
    EXPECT_EQ(dialog.findChild<QPushButton*>("primaryButton")->text(), "Salvar PIN");
    QLineEdit* first = field(dialog, "pinField");
    QLineEdit* second = field(dialog, "confirmField");
    EXPECT_EQ(dialog.focusWidget(), first);
    QTest::keyClicks(first, "123456");
    QTest::keyClicks(second, "123456");
    dialog.findChild<QPushButton*>("primaryButton")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.takePin(), QStringLiteral("123456"));
    // The PIN is handed over once; a second call finds nothing.
    EXPECT_EQ(dialog.takePin(), std::nullopt);
    EXPECT_TRUE(first->text().isEmpty());
    EXPECT_TRUE(second->text().isEmpty());
}

TEST(PinDialog, FieldsTakeAtMostSixDigitsAndShowThemMasked) {
    PinDialog dialog(false);
    dialog.open();
    EXPECT_EQ(field(dialog, "confirmField"), nullptr);
    QLineEdit* pin = field(dialog, "pinField");
    // The letter, space and hyphen are dropped, leaving 1234567890, of which the first six digits
    // are kept.
    QTest::keyClicks(pin, "1a2 3-4567890");
    EXPECT_EQ(pin->text(), "123456");
    EXPECT_EQ(pin->displayText(), QString(6, QChar(0x2022)));
    EXPECT_EQ(pin->accessibleName(), "PIN de 6 dígitos");
}

TEST(PinDialog, AskReturnsWhatEnterSubmitsOrNothingOnCancel) {
    QWidget host;
    host.show();
    auto entered = PinDialog::ask(&host, false);
    // Found before the task is run, so ask() has to open the dialog straight away.
    auto* dialog = host.findChild<PinDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), "Desbloqueie seu cofre");
    QTest::keyClicks(field(*dialog, "pinField"), "12345");
    QTest::keyClick(field(*dialog, "pinField"), Qt::Key_Return);
    EXPECT_EQ(errorLine(*dialog), "Digite os 6 números do seu PIN.");
    // The refused five digits stay in the field, so one more completes 123456.
    QTest::keyClicks(field(*dialog, "pinField"), "6");
    QTest::keyClick(field(*dialog, "pinField"), Qt::Key_Enter);
    EXPECT_EQ(runTask(std::move(entered)), QStringLiteral("123456"));

    auto cancelled = PinDialog::ask(&host, true);
    // The first dialog may still be among the host's children, so the newest is taken from the
    // end.
    auto dialogs = host.findChildren<PinDialog*>();
    QTest::keyClicks(field(*dialogs.last(), "pinField"), "123456");
    // Six valid digits are already typed, yet cancelling must return nothing.
    dialogs.last()->findChild<QPushButton*>("cancelButton")->click();
    EXPECT_EQ(runTask(std::move(cancelled)), std::nullopt);
}

} // namespace
