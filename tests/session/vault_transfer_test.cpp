// Import and export through the session against the reference server: the import's batches,
// progress, stop and partial failure, and an export read back into another account.

#include "core/failures.h"
#include "fixtures/run_task.h"
#include "fixtures/test_server.h"
#include "session/sharing_handshake.h"
#include "session/vault_export.h"
#include "session/vault_import.h"
#include "transfer/import_file.h"
#include "transfer/sealed_export.h"
#include "transfer/export_document.h"
#include "vault/entry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr const char* kPassword = "senha de entrada";
constexpr const char* kVaultPassword = "senha do cofre bem longa";
constexpr const char* kExportPassword = "senha da exportação longa";

// Builds the items an import would get from a file of count rows, going through the same row check
// and preview, against a vault with nothing in it. Titles run from "Site 0" while row numbers
// start at 1, and notesBytes pads each entry when a test needs large ones.
std::vector<NewItem> logins(int count, std::size_t notesBytes = 0) {
    std::vector<ImportRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(checkedImportRow(i + 1,
                                        Json{{"title", "Site " + std::to_string(i)},
                                             {"username", "ana"},
                                             {"notes", std::string(notesBytes, 'n')}},
                                        {}));
    return importItems(previewImport(rows, Json::array()), true);
}

// Goes by kind alone, so folders and the vault's other records are left out. The deleted flag is
// not looked at.
int liveEntries(const Device& device) {
    int count = 0;
    for (const Json& item : device.state().items)
        count += isEntryKind(item["data"]["kind"]) ? 1 : 0;
    return count;
}

// The server is shared by the suite, so tests keep apart by using an email address of their own. A
// typical test opens an account, runs a VaultImport on its session to the end, and compares the
// outcome reported with what the session then holds.
class VaultTransferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new TestServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    Device* account(const char* email) {
        // The vector holds pointers to the devices, so the raw pointer handed out stays valid when
        // a later call makes the vector grow, as when the export test opens a second account.
        devices.emplace_back(openedAccount(*server, crypto, QString::fromLatin1(email), QString::fromLatin1(kPassword)));
        return devices.back().get();
    }

    static inline TestServer* server = nullptr;
    // Declared before the devices that are built with it, and so destroyed after them.
    VaultCrypto crypto;
    std::vector<std::unique_ptr<Device>> devices;
};

TEST_F(VaultTransferTest, AnImportGoesInBatchesAndSyncsOnceAtTheEnd) {
    Device* ana = account("import-batches@example.com");
    VaultImport import(*ana->session, logins(1201));
    std::vector<int> progress;
    QObject::connect(&import, &VaultImport::progressed, [&](int imported, int total) {
        EXPECT_EQ(total, 1201);
        progress.push_back(imported);
    });
    const quint64 syncsBefore = ana->state().itemsGeneration;
    const ImportOutcome outcome = runTask(import.run());
    EXPECT_EQ(outcome.imported, 1201);
    EXPECT_TRUE(outcome.failure.isEmpty()) << outcome.failure.toStdString();
    // Progress is cumulative: 1201 items go as 500, 500 and 201. The last number equals the total,
    // so a progress display ends full.
    EXPECT_EQ(progress, (std::vector<int>{500, 1000, 1201}));
    // The generation rises by one for the whole import. A sync after each batch would have raised
    // it by three.
    EXPECT_EQ(ana->state().itemsGeneration, syncsBefore + 1);
    EXPECT_EQ(liveEntries(*ana), 1201);
}

TEST_F(VaultTransferTest, AStopTakesEffectBetweenBatches) {
    Device* ana = account("import-stop@example.com");
    VaultImport import(*ana->session, logins(1100));
    // The first progress signal arrives once 500 items are in and asks for the stop. The run
    // notices it before the second batch, so the other 600 are not sent, and the outcome is marked
    // as stopped with the 500 kept.
    QObject::connect(&import, &VaultImport::progressed, &import, &VaultImport::stop);
    const ImportOutcome outcome = runTask(import.run());
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.imported, 500);
    EXPECT_EQ(liveEntries(*ana), 500);
}

TEST_F(VaultTransferTest, ABatchTheServerRefusesLeavesTheEarlierOnesAndSaysHowManyCameIn) {
    // The quota is set when the server starts, so this test needs a server of its own. It is
    // declared before the device, which is therefore destroyed while the server still exists.
    TestServer small({"--account-quota-mib", "2"});
    auto ana = std::unique_ptr<Device>(
        openedAccount(small, crypto, QStringLiteral("import-quota@example.com"), QString::fromLatin1(kPassword)));
    // About 140 KB sealed each: a batch carries ten or eleven, and the quota ends in the second.
    VaultImport import(*ana->session, logins(30, 100'000));
    const ImportOutcome outcome = runTask(import.run());
    EXPECT_GT(outcome.imported, 0);
    EXPECT_LT(outcome.imported, 30);
    // Only the end of the message is compared, because the text puts something of its own before
    // the server's reason. The exact number of entries that got in depends on sealed sizes, so the
    // test bounds it and then checks it against the vault.
    EXPECT_TRUE(outcome.failure.endsWith(
        QStringLiteral("Este cofre atingiu o limite de armazenamento da conta. A alteração não foi salva.")))
        << outcome.failure.toStdString();
    EXPECT_EQ(liveEntries(*ana), outcome.imported);
}

TEST_F(VaultTransferTest, AnExportImportsIntoAnotherAccountWithTheSameEntries) {
    Device* ana = account("export-ana@example.com");
    // The export asks for the vault password and checks it, so the account needs one first; the
    // attempt with another password below relies on this.
    runTask(ana->session->changeVaultPasswordTo(QString::fromLatin1(kVaultPassword)));
    runTask(ana->session->saveItem(normalizeEntry(Json{{"kind", "folder"}, {"title", "Trabalho"}}), std::nullopt, false));
    // The folder was the last item saved, so it is at the back of the list. Its id has to be read
    // before the card, which refers to it, is saved.
    const std::string realFolderId = ana->state().items.back()["id"];
    runTask(ana->session->saveItem(normalizeEntry(Json{{"kind", "card"},
                                                       {"title", "Cartão"},
                                                       {"folder_id", realFolderId},
                                                       {"card_number", "4111"},
                                                       {"fields", Json::array({Json{{"name", "PIN"}, {"value", "12"}, {"hidden", true}}})}}),
                                   std::nullopt, false));
    runTask(ana->session->saveItem(
        normalizeEntry(Json{{"title", "Correio"}, {"username", "ana"}, {"url", "https://mail.example"}}), std::nullopt,
        false));

    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("cofre.ferrovane"));
    // Turns the two ways an export can end into one string, the failure's text or "written", so
    // both attempts can be compared in the same way.
    const auto exportWith = [&](const char* vaultPassword) -> std::string {
        try {
            exportVault(*ana->session, Json::array(), Json::array(),
                        {QString::fromUtf8(vaultPassword), ExportFormat::Sealed, QString::fromUtf8(kExportPassword), path});
        } catch (const MessageFailure& failure) {
            return failure.text().toStdString();
        }
        return "written";
    };
    EXPECT_EQ(exportWith("outra senha qualquer"), "Senha do cofre incorreta.");
    // A refused password must leave no file behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(exportWith(kVaultPassword), "written");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask keeps the permission bits alone: the owner may read and write the file, and nobody
    // else has access.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    Device* bia = account("export-bia@example.com");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ImportFile read = readImportFile(file.readAll());
    ASSERT_EQ(read.kind, ImportFile::Kind::SealedExport);
    const Json document = openSealedExport(read.document, QString::fromUtf8(kExportPassword), crypto);
    // The preview is made against Bia's own items. She has no folder with that name, so "Trabalho"
    // is listed for creation.
    const ImportPreview preview = previewImport(importRowsFromExport(document), bia->state().items);
    EXPECT_EQ(preview.foldersToCreate(true), QStringList{QStringLiteral("Trabalho")});
    VaultImport import(*bia->session, importItems(preview, true));
    // The folder counts as an item too: one folder, one card and one login make three.
    EXPECT_EQ(runTask(import.run()).imported, 3);

    // Bia's entries hold Ana's values under new ids, in a folder of the same name.
    std::map<std::string, Json> anas;
    for (const Json& item : ana->state().items)
        anas[item["data"]["title"]] = item;
    for (const Json& item : bia->state().items) {
        // Items are paired by title since their ids differ. An item of Bia's with a title Ana does
        // not have makes at() throw, which fails the test.
        const Json& theirs = anas.at(item["data"]["title"]);
        EXPECT_NE(item["id"], theirs["id"]);
        Json mine = normalizeEntry(item["data"]);
        Json expected = normalizeEntry(theirs["data"]);
        if (!expected["folder_id"].get<std::string>().empty()) {
            // The folder was created anew for Bia, so its id cannot match. Once shown to differ,
            // it is removed from both sides so that the rest can be compared whole. An entry
            // outside any folder keeps its empty folder_id in the comparison.
            EXPECT_NE(mine["folder_id"], expected["folder_id"]);
            mine.erase("folder_id");
            expected.erase("folder_id");
        }
        // The imported entry has url filled from its first address, so the expected record is
        // given the same value: the mail site for the login, and an empty string for the card,
        // which has no address.
        expected["url"] = expected["uris"].empty() ? Json("") : expected["uris"][0]["uri"];
        // Compared member by member, whatever their order.
        EXPECT_EQ(nlohmann::json::parse(dumpJson(mine)), nlohmann::json::parse(dumpJson(expected)))
            << item["data"]["title"];
    }
}

TEST_F(VaultTransferTest, ImportIsForAnOpenOnlineVault) {
    Device* ana = account("import-locked@example.com");
    ana->session->lock();
    VaultImport import(*ana->session, logins(1));
    // A locked vault is a wrong state for starting and is thrown. This differs from a refusal
    // during the import, which comes back as text in the outcome.
    EXPECT_THROW((void)runTask(import.run()), StateFailure);
}

} // namespace
