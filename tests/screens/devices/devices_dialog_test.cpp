// "Autorizar aparelho": what it shows for each waiting request, and that it closes only once an
// approval went through.

#include "crypto/sealed_box.h"
#include "crypto/vault_crypto.h"
#include "fixtures/qt_printers.h"
#include "screens/devices/devices_dialog.h"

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
    HeldApproval() { m_release.setSingleShot(true); }

    Prompts::DeviceApproval action() {
        return [this](Json request) { return approve(std::move(request)); };
    }
    void finish(bool approved) {
        m_approved = approved;
        m_release.start(0);
    }
    QList<Json> asked;

private:
    QCoro::Task<bool> approve(Json request) {
        asked << request;
        co_await qCoro(&m_release, &QTimer::timeout);
        co_return m_approved;
    }

    QTimer m_release;
    bool m_approved = false;
};

Json request(const char* id, const char* name, const char* audience, bool login) {
    return {{"id", id},
            {"device_name", name},
            {"public_key", BoxKeyPair::generate().publicKeyText().toStdString()},
            {"audience", audience},
            {"login", login}};
}

QStringList texts(const QWidget& dialog, const char* name) {
    QStringList found;
    for (const QLabel* label : dialog.findChildren<QLabel*>(name))
        found << label->text();
    return found;
}

QString code(const Json& request) {
    return VaultCrypto::pairingCode(QString::fromStdString(request["public_key"].get<std::string>()),
                                    QString::fromStdString(request["id"].get<std::string>()));
}

TEST(DevicesDialog, WithNothingWaitingItSaysSoAndCloses) {
    HeldApproval approval;
    DevicesDialog dialog(Json::array(), approval.action());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Autorizar aparelho");
    EXPECT_EQ(dialog.width(), 440);
    EXPECT_EQ(texts(dialog, "explanation"),
              QStringList{"Autorize apenas uma entrada que você iniciou. Confira o mesmo código no novo aparelho."});
    EXPECT_EQ(texts(dialog, "emptyLine"), QStringList{"Nenhum aparelho aguardando."});
    EXPECT_TRUE(dialog.findChildren<QPushButton*>("approveButton").isEmpty());

    QTest::mouseClick(dialog.findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(DevicesDialog, EachRowShowsTheDeviceAndItsCodeAndClosesOnceApproved) {
    const Json requests = {request("p-1", "Ferrovane em linux", "vault", false),
                           request("a-1", "Painel", "partner", true)};
    HeldApproval approval;
    DevicesDialog dialog(requests, approval.action());
    dialog.show();
    EXPECT_TRUE(texts(dialog, "emptyLine").isEmpty());
    EXPECT_EQ(texts(dialog, "deviceName"), (QStringList{"Ferrovane em linux", "Painel"}));
    EXPECT_EQ(texts(dialog, "requestDetail"),
              (QStringList{"Conta e cofre · " + code(requests[0]), "Painel Partner · " + code(requests[1])}));

    const QList<QPushButton*> approve = dialog.findChildren<QPushButton*>("approveButton");
    ASSERT_EQ(approve.size(), 2);
    EXPECT_EQ(approve[0]->text(), "Autorizar");

    // A failed approval leaves the dialog open to try again.
    QTest::mouseClick(approve[1], Qt::LeftButton);
    ASSERT_EQ(approval.asked, QList<Json>{requests[1]});
    EXPECT_FALSE(approve[0]->isEnabled()) << "one approval at a time";
    approval.finish(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return approve[0]->isEnabled(); }));
    EXPECT_TRUE(dialog.isVisible());

    QTest::mouseClick(approve[0], Qt::LeftButton);
    EXPECT_EQ(approval.asked.value(1), requests[0]);
    approval.finish(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }));
}

} // namespace
