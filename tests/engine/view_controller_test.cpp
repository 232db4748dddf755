/*
 * Covers plug-in registration and the start of the app from a directory. A recording plug-in notes
 * each registration in a list owned by the test, which makes order and duplicates visible. The
 * controller tests start once from an empty directory and once from the real build output.
 */
#include "engine/binary_messenger.h"
#include "engine/plugin_registry.h"
#include "engine/view_controller.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class RecordingPlugin : public Plugin {
public:
    explicit RecordingPlugin(QStringList& order, QString name)
        : m_order(order)
        , m_name(std::move(name)) {}
    void registerWith(BinaryMessenger& messenger) override {
        // Registers under its own name so that the test can find the handler on the messenger.
        messenger.setMessageHandler(m_name, [](const QByteArray&, BinaryMessenger::Reply) {});
        m_order.append(m_name);
    }

private:
    // Refers to the test's list, which must exist for as long as plug-ins are being registered.
    QStringList& m_order;
    QString m_name;
};
} // namespace

TEST(PluginRegistry, RegistersEachKeyOnceInOrder) {
    BinaryMessenger messenger;
    PluginRegistry registry(messenger);
    QStringList order;
    EXPECT_TRUE(registry.registerPlugin("a", std::make_unique<RecordingPlugin>(order, "a")));
    EXPECT_TRUE(registry.registerPlugin("b", std::make_unique<RecordingPlugin>(order, "b")));
    // The second "a" is turned down before registerWith runs, which is why "a2" is missing from
    // the list.
    EXPECT_FALSE(registry.registerPlugin("a", std::make_unique<RecordingPlugin>(order, "a2")));
    EXPECT_EQ(order, (QStringList{"a", "b"}));
    EXPECT_TRUE(messenger.hasHandler("b"));
}

TEST(ViewController, ReportsAMissingAppLibrary) {
    QTemporaryDir empty;
    ViewController controller;
    EXPECT_FALSE(controller.start(empty.path()));
    EXPECT_FALSE(controller.errorString().isEmpty());
}

TEST(ViewController, LoadsAndStartsTheRealApp) {
    ViewController controller;
    // A failed start ends the test here and prints the controller's own reason.
    ASSERT_TRUE(controller.start(QStringLiteral(FV_BIN_DIR))) << controller.errorString().toStdString();
    EXPECT_NE(controller.findChild<QWidget*>("vaultScreen"), nullptr);
    // Portuguese (Brazil) whatever the system says, Qt's own texts included.
    EXPECT_EQ(QLocale().name(), "pt_BR");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Close"), "Fechar");
}
