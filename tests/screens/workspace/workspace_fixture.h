#pragma once
// A workspace over a real vault on the reference server, one account per test suite: Suite names
// the suite so that each has its own server, account and vault, seeded in its SetUpTestSuite.

#include "fixtures/qt_printers.h"
#include "fixtures/run_task.h"
#include "fixtures/test_server.h"
#include "screens/entries/entry_details.h"
#include "screens/workspace/entry_list_model.h"
#include "screens/workspace/vault_workspace.h"
#include "session/device_fixture.h"
#include "ui/secret_clipboard.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

template <typename Suite> class WorkspaceFixture : public ::testing::Test {
protected:
    static constexpr const char* kEmail = "ana@example.com";
    static constexpr const char* kPassword = "senha de entrada";

    // Signs the suite's account in and opens a new vault; the device reaches the server at the
    // address through (given the server) answers, or directly.
    static void openVault(const std::function<QString(const TestServer&)>& through = {}) {
        server = new TestServer;
        server->addAccount(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword),
                           TestServer::kAuthenticatorSecret);
        device = new Device(*crypto, through ? through(*server) : server->baseUrl(), server->caFile());
        device->signIn(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword),
                       server->authenticatorCode(TestServer::kAuthenticatorSecret));
        runTask(device->session->unlock());
    }
    static void TearDownTestSuite() {
        delete device;
        delete server;
        device = nullptr;
        server = nullptr;
    }
    // Saves as the workspace does, through the session's counted save that redraws.
    static void save(Json record, std::optional<Json> existing = {}, bool deleted = false) {
        runTask(device->session->saveCallback()(std::move(record), std::move(existing), deleted));
    }
    // The vault's item with this id, as the session holds it.
    static Json itemWithId(const QString& id) {
        for (const Json& item : device->state().items)
            if (item["id"] == id.toStdString()) return item;
        return {};
    }
    // The id of the vault's newest item.
    static QString newestId() { return QString::fromStdString(device->state().items.back()["id"].get<std::string>()); }

    WorkspaceFixture() {
        workspace = std::make_unique<VaultWorkspace>(*device->session, clipboard);
        workspace->resize(1000, 700);
        workspace->show();
        // The sharing refresh that starts with the workspace.
        waitUntilIdle();
    }

    void waitUntilIdle() const {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !child<QWidget>("workspaceProgress")->isVisible(); }, 10000));
    }
    template <typename T> T* child(const char* name) const {
        T* found = workspace->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(const char* label) const { return child<QLabel>(label)->text(); }
    void type(const QString& query) const { child<QLineEdit>("searchField")->setText(query); }
    // Opens a compact menu of the workspace and chooses the option with this id.
    void choose(const char* menu, const QString& id) const {
        QTest::mouseClick(child<QPushButton>(menu), Qt::LeftButton);
        auto* option = workspace->findChild<QPushButton*>(QStringLiteral("option:") + id);
        ASSERT_NE(option, nullptr) << id.toStdString();
        QTest::mouseClick(option, Qt::LeftButton);
    }
    void chooseKind(const QString& kind) const { choose("kindMenu", kind); }
    QStringList titles() const {
        QStringList shown;
        auto* model = workspace->findChild<EntryListModel*>();
        for (int row = 0; row < model->rowCount(); ++row)
            shown << model->index(row).data(EntryListModel::TitleRole).toString();
        return shown;
    }
    // Clicks the listed row with this title (as the row shows it).
    void clickRow(const QString& title) const {
        const int row = static_cast<int>(titles().indexOf(title));
        ASSERT_GE(row, 0) << title.toStdString();
        auto* list = child<QListView>("entryList");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
    }

    // The dialog of this type on screen, once it shows.
    template <typename T> T* shown() const {
        T* found = nullptr;
        const bool appeared = QTest::qWaitFor([&] {
            for (T* candidate : workspace->findChildren<T*>())
                if (candidate->isVisible()) found = candidate;
            return found != nullptr;
        });
        EXPECT_TRUE(appeared);
        return found;
    }
    void press(QWidget* dialog, const char* button) const {
        ASSERT_NE(dialog, nullptr) << button;
        auto* found = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(found, nullptr) << button;
        QTest::mouseClick(found, Qt::LeftButton);
    }
    // Opens the row's details and presses one of its footer buttons.
    void act(const QString& title, const char* button) {
        clickRow(title);
        press(shown<EntryDetails>(), button);
    }
    // Waits until what the last action started shows its outcome and the workspace is idle again.
    void settle(const std::function<bool()>& outcome) const {
        ASSERT_TRUE(QTest::qWaitFor(outcome, 10000));
        waitUntilIdle();
    }

    static inline TestServer* server = nullptr;
    static inline Device* device = nullptr;
    static inline const VaultCrypto* crypto = new VaultCrypto;
    SecretClipboard clipboard;
    std::unique_ptr<VaultWorkspace> workspace;
};
