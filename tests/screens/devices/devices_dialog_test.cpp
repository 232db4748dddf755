// "Dispositivos": what it shows for each waiting request, that it closes only once an approval went
// through, and the account's devices, each but this one signed out after a confirmation.

#include "crypto/sealed_box.h"
#include "crypto/vault_crypto.h"
#include "fixtures/qt_printers.h"
#include "screens/devices/devices_dialog.h"
#include "screens/sharing/confirm_dialog.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// An approval that waits until the test lets it end with the given outcome.
class HeldApproval {
public:
    // Single shot, so one finish gives one timeout. A repeating timer with no interval would keep
    // firing and release the next approval before the test said so.
    HeldApproval() { m_release.setSingleShot(true); }

    // The returned function keeps a pointer to this object, so the object has to outlive the
    // dialog; the tests declare it first for that reason.
    Prompts::DeviceApproval action() {
        return [this](Json request) { return approve(std::move(request)); };
    }
    // Stores the outcome before starting the timer, because the waiting coroutine reads it on
    // waking. The timer fires from the event loop, so nothing changes until the test waits, and an
    // approval should already be pending when this is called.
    void finish(bool approved) {
        m_approved = approved;
        m_release.start(0);
    }
    QList<Json> asked;

private:
    // Takes the request by value so that it lives in the coroutine frame across the wait. The code
    // before the co_await runs within the call itself, so the request is in the asked list as soon
    // as the click returns.
    QCoro::Task<bool> approve(Json request) {
        asked << request;
        co_await qCoro(&m_release, &QTimer::timeout);
        co_return m_approved;
    }

    QTimer m_release;
    bool m_approved = false;
};

// Generates a new key pair on each call, so two requests never share a fixed key and the expected
// code has to be computed from the request.
Json request(const char* id, const char* name, const char* audience, bool login) {
    return {{"id", id},
            {"device_name", name},
            {"public_key", BoxKeyPair::generate().publicKeyText().toStdString()},
            {"audience", audience},
            {"login", login}};
}

// Keeps the order in which the labels are found, which lets the tests compare whole lists and so
// check the order of the rows too.
QStringList texts(const QWidget& dialog, const char* name) {
    QStringList found;
    for (const QLabel* label : dialog.findChildren<QLabel*>(name))
        found << label->text();
    return found;
}

// Derives the code from the public key and the id of the request, the same two values the dialog
// is given.
QString code(const Json& request) {
    return VaultCrypto::pairingCode(QString::fromStdString(request["public_key"].get<std::string>()),
                                    QString::fromStdString(request["id"].get<std::string>()));
}

QCoro::Task<bool> neverSignsOut(QString) {
    co_return false;
}

// A sign-out that records the device it was asked for and ends with the given outcome.
struct RecordedSignOut {
    Prompts::DeviceSignOut action() {
        return [this](QString id) { return signOut(std::move(id)); };
    }
    // Has nothing to wait for, so it finishes within the call; the outcome is whatever the
    // succeeds field holds at that moment.
    QCoro::Task<bool> signOut(QString id) {
        asked << id;
        co_return succeeds;
    }
    QStringList asked;
    bool succeeds = true;
};

Json device(const char* id, const char* name, qint64 lastSeen, bool current) {
    return {{"id", id}, {"device_name", name}, {"last_seen_at", lastSeen}, {"current", current}};
}

// Answers the confirmation that opens over the dialog.
bool answerConfirmation(QWidget& dialog, const char* button, QString* text = nullptr) {
    ConfirmDialog* confirmation = nullptr;
    // The assignment inside the condition keeps the pointer that the lines below use.
    if (!QTest::qWaitFor([&] { return (confirmation = dialog.findChild<ConfirmDialog*>()) && confirmation->isVisible(); }))
        return false;
    // Read before the click, since the confirmation is expected to be destroyed after it.
    if (text) *text = confirmation->findChild<QLabel*>("text")->text();
    QTest::mouseClick(confirmation->findChild<QPushButton*>(button), Qt::LeftButton);
    // Waits until the confirmation is gone, so that the next call cannot find this one again.
    return QTest::qWaitFor([&] { return !dialog.findChild<ConfirmDialog*>(); });
}

TEST(DevicesDialog, WithNothingWaitingItSaysSoAndCloses) {
    HeldApproval approval;
    DevicesDialog dialog(Json::array(), Json::array(), approval.action(), neverSignsOut);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Dispositivos");
    EXPECT_EQ(dialog.width(), 440);
    EXPECT_EQ(texts(dialog, "emptyLine"), QStringList{"Nenhum aparelho aguardando."});
    EXPECT_TRUE(dialog.findChildren<QPushButton*>("approveButton").isEmpty());

    QTest::mouseClick(dialog.findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(DevicesDialog, EachRowShowsTheDeviceAndItsCodeAndClosesOnceApproved) {
    const Json requests = {request("p-1", "Ferrovane em linux", "vault", false),
                           request("a-1", "Painel", "partner", true)};
    HeldApproval approval;
    DevicesDialog dialog(requests, Json::array(), approval.action(), neverSignsOut);
    dialog.show();
    EXPECT_TRUE(texts(dialog, "emptyLine").isEmpty());
    EXPECT_EQ(texts(dialog, "explanation"),
              QStringList{"Autorize apenas uma entrada que você iniciou. Confira o mesmo código no novo aparelho."});
    EXPECT_EQ(texts(dialog, "deviceName"), (QStringList{"Ferrovane em linux", "Painel"}));
    EXPECT_EQ(texts(dialog, "requestDetail"), (QStringList{"Conta e cofre", "Painel Partner"}));
    EXPECT_EQ(texts(dialog, "requestCode"), (QStringList{code(requests[0]), code(requests[1])}));

    // The buttons come in row order, so approve[1] belongs to requests[1].
    const QList<QPushButton*> approve = dialog.findChildren<QPushButton*>("approveButton");
    ASSERT_EQ(approve.size(), 2);
    EXPECT_EQ(approve[0]->text(), "Autorizar");

    // A failed approval leaves the dialog open to try again.
    QTest::mouseClick(approve[1], Qt::LeftButton);
    // No waiting is needed here, as the click runs the approval up to its pause.
    ASSERT_EQ(approval.asked, QList<Json>{requests[1]});
    EXPECT_FALSE(approve[0]->isEnabled()) << "one approval at a time";
    approval.finish(false);
    // The buttons becoming enabled again is the sign that the dialog has handled the refusal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return approve[0]->isEnabled(); }));
    EXPECT_TRUE(dialog.isVisible());

    QTest::mouseClick(approve[0], Qt::LeftButton);
    // Index 1 is the second call, after the refused one; value() gives an empty entry instead of
    // failing hard if that call never came.
    EXPECT_EQ(approval.asked.value(1), requests[0]);
    approval.finish(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }));
}

TEST(DevicesDialog, ListsTheAccountsDevicesAndSignsOutAnotherOnlyOnceThePersonConfirms) {
    // Built in local time, so the expected 14:05 does not depend on the time zone of the machine.
    const QDateTime seen(QDate(2026, 12, 17), QTime(14, 5));
    const Json devices = {device("d-this", "Ferrovane em mesa", seen.toSecsSinceEpoch(), true),
                          device("d-lost", "Ferrovane em notebook", seen.toSecsSinceEpoch(), false)};
    HeldApproval approval;
    RecordedSignOut signOut;
    DevicesDialog dialog(Json::array(), devices, approval.action(), signOut.action());
    dialog.show();
    EXPECT_EQ(texts(dialog, "trustedDeviceName"), (QStringList{"Ferrovane em mesa", "Ferrovane em notebook"}));
    // Both devices have the same last-seen time, yet the current one shows a fixed label in its
    // place.
    EXPECT_EQ(texts(dialog, "trustedDeviceSeen"),
              (QStringList{"Este aparelho", "Visto por último em 17/12/2026 às 14:05"}));
    const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>("signOutButton");
    ASSERT_EQ(buttons.size(), 1) << "this device leaves through Sair da conta";
    EXPECT_EQ(buttons[0]->text(), "Desconectar");

    // Cancelled, nothing is signed out.
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QString question;
    ASSERT_TRUE(answerConfirmation(dialog, "cancel", &question));
    EXPECT_TRUE(question.contains("“Ferrovane em notebook” sairá da conta")) << question.toStdString();
    EXPECT_TRUE(signOut.asked.isEmpty());
    // Waits for the button to come back before it is clicked again, since a click on a disabled
    // button does nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return buttons[0]->isEnabled(); }));

    // A failed sign-out keeps the row to try again.
    signOut.succeeds = false;
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    ASSERT_TRUE(answerConfirmation(dialog, "accept"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return buttons[0]->isEnabled(); }));
    // Exactly one entry: the cancelled attempt added none and the failed one added its id.
    EXPECT_EQ(signOut.asked, QStringList{"d-lost"});
    EXPECT_EQ(dialog.findChildren<QWidget*>("trustedDeviceRow").size(), 2);

    signOut.succeeds = true;
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    ASSERT_TRUE(answerConfirmation(dialog, "accept"));
    // Removal of the row is what marks success; the list of devices passed in is not loaded again
    // by the test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.findChildren<QWidget*>("trustedDeviceRow").size() == 1; }));
    // The list accumulates, so the failed and the successful attempt both appear.
    EXPECT_EQ(signOut.asked, (QStringList{"d-lost", "d-lost"}));
    EXPECT_EQ(texts(dialog, "trustedDeviceName"), QStringList{"Ferrovane em mesa"});
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays for the rest of the list";
}

} // namespace
