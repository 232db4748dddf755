#include "core/failures.h"
#include "fixtures/qt_printers.h"
#include "fixtures/run_task.h"
#include "screens/devices/pin_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QLineEdit* field(const QWidget& dialog, const char* name) {
    return dialog.findChild<QLineEdit*>(name);
}
// A hidden label counts as no error, whatever text it still holds. Visibility needs a shown
// dialog, so open it first.
QString errorLine(const QWidget& dialog) {
    const auto* line = dialog.findChild<QLabel*>("errorLine");
    return line->isVisible() ? line->text() : QString();
}

// Stands for the saved access behind the dialog: "123456" opens it, "111111" is a wrong PIN that
// starts a wait of a second, any other is plainly wrong, and "999999" finds the record damaged.
QCoro::Task<std::optional<PinRefusal>> checkAsTheRecordWould(QString pin) {
    if (pin == "999999") throw MessageFailure(QStringLiteral("Proteção local inválida."));
    if (pin == "123456") co_return std::nullopt;
    // The second value is the wait in seconds: 1 for "111111" and 0, meaning no wait, for other
    // wrong PINs.
    co_return PinRefusal{PinRefusal::Reason::WrongPin, pin == "111111" ? 1 : 0};
}
const PinCheck kCheck = [](QString pin) { return checkAsTheRecordWould(std::move(pin)); };

// Goes through the Return key, not the button. Typing adds to what the field already holds.
void typeAndEnter(PinDialog& dialog, const QString& pin) {
    QTest::keyClicks(field(dialog, "pinField"), pin);
    QTest::keyClick(field(dialog, "pinField"), Qt::Key_Return);
}

TEST(PinDialog, ThePrimaryButtonRefusesWhatIsNotTheSameSixDigits) {
    // The third case has two equal entries that are too short, and gets the message about length:
    // agreeing is not enough. The last two have a full first entry and a second that differs or is
    // empty.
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
        PinDialog dialog(c.create ? PinQuestion::Choose : PinQuestion::Unlock, kCheck);
        dialog.open();
        QTest::keyClicks(field(dialog, "pinField"), c.first);
        // Only the choosing dialog has a second field; when unlocking, the lookup gives null.
        if (c.create) QTest::keyClicks(field(dialog, "confirmField"), c.second);
        dialog.findChild<QPushButton*>("primaryButton")->click();
        EXPECT_EQ(errorLine(dialog), c.error);
        EXPECT_TRUE(dialog.isVisible());
    }
}

TEST(PinDialog, CreateModeClosesWithThePinOnceBothAgreeAndClearsItsFields) {
    PinDialog dialog(PinQuestion::Choose);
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
    // The PIN can be taken once; a second call finds nothing.
    EXPECT_EQ(dialog.takePin(), std::nullopt);
    EXPECT_TRUE(first->text().isEmpty());
    EXPECT_TRUE(second->text().isEmpty());
}

TEST(PinDialog, FieldsTakeAtMostSixDigitsAndShowThemMasked) {
    PinDialog dialog(PinQuestion::Unlock, kCheck);
    dialog.open();
    EXPECT_EQ(field(dialog, "confirmField"), nullptr);
    QLineEdit* pin = field(dialog, "pinField");
    // The letter, the space and the dash are dropped and the digits after the sixth are cut, which
    // leaves 123456.
    QTest::keyClicks(pin, "1a2 3-4567890");
    EXPECT_EQ(pin->text(), "123456");
    // Six bullet characters, one for each digit.
    EXPECT_EQ(pin->displayText(), QString(6, QChar(0x2022)));
    EXPECT_EQ(pin->accessibleName(), "PIN de 6 dígitos");
}

TEST(PinDialog, AWrongPinKeepsTheDialogOpenToldUnderTheFieldClearedAndFocused) {
    QWidget host;
    host.show();
    // The task is still pending when this returns, with the dialog already open as a child of the
    // host.
    auto entered = PinDialog::ask(&host, PinQuestion::Unlock, kCheck);
    auto* dialog = host.findChild<PinDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), "Desbloqueie seu cofre");
    QLineEdit* pin = field(*dialog, "pinField");

    typeAndEnter(*dialog, "12345");
    EXPECT_EQ(errorLine(*dialog), "Digite os 6 números do seu PIN.");
    // Leftover digits would mix with the next PIN: after 12345, a single 0 would already make six.
    pin->clear();
    typeAndEnter(*dialog, "000000");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(errorLine(*dialog), "PIN incorreto. Tente novamente.");
    EXPECT_TRUE(pin->text().isEmpty());
    EXPECT_EQ(dialog->focusWidget(), pin);

    // A wait counts down under the field, with the field closed until it is over.
    typeAndEnter(*dialog, "111111");
    EXPECT_EQ(errorLine(*dialog), "PIN incorreto. Aguarde 1 segundo para tentar novamente.");
    EXPECT_FALSE(pin->isEnabled());
    // Three seconds leave room for the one-second wait on a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pin->isEnabled(); }, 3000));
    EXPECT_EQ(errorLine(*dialog), "PIN incorreto. Tente novamente.");
    EXPECT_EQ(dialog->focusWidget(), pin);

    typeAndEnter(*dialog, "123456");
    // A successful unlock gives an empty text and not the PIN, which is still distinct from the
    // nullopt of a cancel.
    EXPECT_EQ(runTask(std::move(entered)), QString());
}

TEST(PinDialog, EachQuestionHasItsTitleAndCancelOrADamagedRecordEndIt) {
    QWidget host;
    host.show();
    auto confirmed = PinDialog::ask(&host, PinQuestion::Confirm, kCheck);
    // An earlier dialog may still be a child of the host, so the newest is taken from the end.
    PinDialog* dialog = host.findChildren<PinDialog*>().last();
    EXPECT_EQ(dialog->windowTitle(), "Confirme seu PIN");
    typeAndEnter(*dialog, "999999");
    EXPECT_THROW(runTask(std::move(confirmed)), MessageFailure);

    // Choosing has no stored PIN to compare with, so the check is empty.
    auto cancelled = PinDialog::ask(&host, PinQuestion::Choose, PinCheck());
    dialog = host.findChildren<PinDialog*>().last();
    EXPECT_EQ(dialog->windowTitle(), "Crie seu PIN");
    QTest::keyClicks(field(*dialog, "pinField"), "123456");
    dialog->findChild<QPushButton*>("cancelButton")->click();
    // The digits typed before the cancel are not handed back.
    EXPECT_EQ(runTask(std::move(cancelled)), std::nullopt);
}

} // namespace
