/*
 * Checks that the dialog asking where to send a code returns the id of the chosen address, or
 * nothing when it is dismissed. ask() starts at once and gives back a task: the dialog is visible
 * before anything waits for that task. The tests therefore find it under the parent, press a
 * button or Escape, and only then run the task to its end for the answer.
 */
#include "fixtures/qt_printers.h"
#include "fixtures/run_task.h"
#include "screens/sign_in/email_destination_dialog.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The person sees the masked address while the caller gets the id, so the two differ visibly in
// each pair.
const QList<EmailDestination> kTwo{{"id-pessoal", "p***@example.com"}, {"id-trabalho", "t***@example.com"}};

EmailDestinationDialog* shownDialog(const QWidget& parent) {
    for (auto* dialog : parent.findChildren<EmailDestinationDialog*>())
        if (dialog->isVisible()) return dialog;
    return nullptr;
}

TEST(EmailDestinationDialog, OffersEveryDestinationAndClosesWithTheChosenOnesId) {
    QWidget parent;
    parent.show();
    auto asking = EmailDestinationDialog::ask(&parent, kTwo);
    EmailDestinationDialog* dialog = shownDialog(parent);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Receber código em");
    const auto options = dialog->findChildren<QPushButton*>("destinationOption");
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0]->text(), "p***@example.com");
    EXPECT_EQ(options[1]->accessibleName(), "t***@example.com");

    options[1]->click();
    // The second option is chosen because a dialog that simply returned the first would otherwise
    // pass.
    EXPECT_EQ(runTask(std::move(asking)), QStringLiteral("id-trabalho"));
}

TEST(EmailDestinationDialog, EscapeDismissesItWithNothing) {
    QWidget parent;
    parent.show();
    auto asking = EmailDestinationDialog::ask(&parent, kTwo);
    ASSERT_NE(shownDialog(parent), nullptr);
    QTest::keyClick(shownDialog(parent), Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(asking)), std::nullopt);
}

} // namespace
