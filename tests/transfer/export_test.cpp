// The export formats and what reads them back: every format imports into the same entries, the
// sealed one only with its password and only unchanged; the file is written whole and private.

#include "core/failures.h"
#include "crypto/vault_crypto.h"
#include "transfer/csv_rows.h"
#include "transfer/export_csv.h"
#include "transfer/export_document.h"
#include "transfer/import_file.h"
#include "transfer/import_preview.h"
#include "transfer/private_file.h"
#include "transfer/sealed_export.h"
#include "vault/entry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Plain UTF-8 bytes with accented letters, so each use has to go through QString::fromUtf8.
const char* const kExportPassword = "uma senha de exportação longa";

Json item(const char* id, Json data, bool deleted = false) {
    return Json{{"id", id}, {"revision", 3}, {"deleted", deleted}, {"data", std::move(data)}};
}

// A vault with every kind, a folder, sites of each match mode, custom fields, and what an export
// leaves out: the trash, an archived entry, a record of the app's own.
Json vault() {
    // Tests refer to positions here: 0 is the folder and 1 the login with custom fields, so new
    // items belong at the end. That login's password holds a comma, quotes, a semicolon and a new
    // line, which only a correctly quoted CSV field brings back unchanged.
    return Json::array({
        item("f0000000-0000-4000-8000-000000000001", {{"kind", "folder"}, {"title", "Trabalho"}}),
        item("e0000000-0000-4000-8000-000000000001",
             {{"kind", "login"},
              {"title", "Correio"},
              {"favorite", true},
              {"folder_id", "f0000000-0000-4000-8000-000000000001"},
              {"username", "ana@example.com"},
              {"password", "s3nh4, \"com\" aspas;\nlinha"},
              {"totp", "JBSWY3DPEHPK3PXP"},
              {"notes", "várias\nlinhas"},
              {"uris", Json::array({Json{{"uri", "https://mail.example"}, {"match", "domain"}},
                                    Json{{"uri", "https://webmail.example/in"}, {"match", "domain"}}})},
              {"fields", Json::array({Json{{"name", "PIN"}, {"value", "1234"}, {"hidden", true}},
                                      Json{{"name", "Cor"}, {"value", "azul"}, {"hidden", false}}})}}),
        item("e0000000-0000-4000-8000-000000000002",
             {{"kind", "card"}, {"title", "Cartão"}, {"cardholder", "ANA"}, {"card_number", "4111"},
              {"card_expiry", "12/30"}, {"card_cvv", "123"}}),
        item("e0000000-0000-4000-8000-000000000003",
             {{"kind", "identity"}, {"title", "Eu"}, {"full_name", "Ana Souza"}, {"document", "123"},
              {"email", "ana@home.example"}, {"phone", "+55"}, {"address", "Rua A"}}),
        item("e0000000-0000-4000-8000-000000000004", {{"kind", "note"}, {"title", "Nota"}, {"notes", "texto"}}),
        item("e0000000-0000-4000-8000-000000000005", {{"kind", "login"}, {"title", "Na lixeira"}}, true),
        item("e0000000-0000-4000-8000-000000000006",
             {{"kind", "login"}, {"title", "Movido"}, {"moved_to", "c0000000-0000-4000-8000-000000000001"}}),
        item("e0000000-0000-4000-8000-000000000007", {{"kind", "trust"}, {"title", "Identidade verificada"}}),
    });
}

// The entries as a person compares them: every record key but the folder's id, with the folder's
// name in its place.
std::vector<Json> comparable(const std::vector<NewItem>& items) {
    // Folder names are gathered in a pass of their own, so the result does not depend on folders
    // coming before the entries that use them.
    std::map<std::string, std::string> folderNames;
    for (const NewItem& item : items)
        if (item.record["kind"] == "folder") folderNames[item.id.toStdString()] = item.record["title"];
    std::vector<Json> entries;
    for (const NewItem& item : items) {
        if (item.record["kind"] == "folder") continue;
        Json record = item.record;
        const std::string folderId = record["folder_id"];
        // Ids are new on each import, so two imports can only be compared by folder name. An entry
        // outside any folder keeps an empty text, and one pointing to a folder that is not among
        // the items makes at() throw and fails the test.
        record["folder_id"] = folderId.empty() ? "" : "folder:" + folderNames.at(folderId);
        entries.push_back(record);
    }
    return entries;
}

// What an import into an empty vault would write from the file's bytes.
std::vector<NewItem> importedFrom(QByteArrayView bytes, const VaultCrypto& crypto) {
    const ImportFile file = readImportFile(bytes);
    std::vector<ImportRow> rows;
    // The kind is found from the bytes, not passed in, so each test using this helper also checks
    // that its format is recognised. All three branches end in the same rows and share the steps
    // after them.
    switch (file.kind) {
    case ImportFile::Kind::Csv:
        rows = importRowsFromCsv(file.table, guessMapping(file.table.header));
        break;
    case ImportFile::Kind::PlainExport:
        rows = importRowsFromExport(file.document);
        break;
    case ImportFile::Kind::SealedExport:
        rows = importRowsFromExport(openSealedExport(file.document, QString::fromUtf8(kExportPassword), crypto));
        break;
    }
    // Compared with an empty vault, so no entry is already there and no folder can be reused: the
    // folder must come from the file itself.
    const ImportPreview preview = previewImport(rows, Json::array());
    EXPECT_TRUE(preview.refused.empty());
    return importItems(preview, true);
}

// GoogleTest makes a new fixture for each test, so each one starts with its own document and
// changes made in one cannot reach another.
class ExportTest : public ::testing::Test {
protected:
    VaultCrypto crypto;
    const Json document = exportDocument(vault(), Json::array(), Json::array(), QDateTime::currentDateTimeUtc());

    // Seals the fixture's document anew on each call, with a key derivation each time; a test that
    // needs the same sealed file more than once should keep the result, as the tampering test
    // does.
    QByteArray sealedBytes() {
        return QByteArray::fromStdString(dumpJson(sealExport(exportText(document), QString::fromUtf8(kExportPassword), crypto)));
    }
};

TEST_F(ExportTest, EveryFormatImportsBackTheSameEntriesWithNewIds) {
    // The JSON export is the reference that the other two formats are measured against, so its own
    // content is checked first.
    const std::vector<NewItem> fromJson = importedFrom(exportText(document).view(), crypto);
    const std::vector<Json> expected = comparable(fromJson);
    // Of the eight vault items, the one in the trash, the moved one and the "trust" record are
    // left out, and the folder is dropped by comparable: login, card, identity and note remain.
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(expected[0]["title"], "Correio");
    EXPECT_EQ(expected[0]["folder_id"], "folder:Trabalho");
    EXPECT_EQ(expected[0]["fields"], vault()[1]["data"]["fields"]);
    // No imported item may take over the id the folder had in the exported vault.
    for (const NewItem& imported : fromJson)
        EXPECT_FALSE(jsonText(vault()[0], "id") == imported.id);

    EXPECT_EQ(comparable(importedFrom(sealedBytes(), crypto)), expected) << "sealed";
    // Comparing whole records means that a key the CSV form drops or changes for any kind fails
    // here, not just the title or the password.
    EXPECT_EQ(comparable(importedFrom(exportCsv(document).view(), crypto)), expected) << "CSV";
}

TEST_F(ExportTest, SharedCollectionsComeOutAsFoldersOfTheirEntries) {
    const Json collections = Json::array({Json{{"id", "c0000000-0000-4000-8000-000000000001"},
                                               {"data", {{"title", "Família"}}}}});
    const Json shared = Json::array(
        {Json{{"id", "e0000000-0000-4000-8000-000000000009"},
              {"deleted", false},
              {"collection", "c0000000-0000-4000-8000-000000000001"},
              {"data", {{"kind", "login"}, {"title", "Streaming"}}}}});
    // The private vault goes in as well, to show that shared entries are added to the others and
    // do not replace them.
    const Json withShared = exportDocument(vault(), collections, shared, QDateTime::currentDateTimeUtc());
    const std::vector<Json> entries = comparable(importedFrom(exportText(withShared).view(), crypto));
    // The four entries of the private vault plus the shared one, which comes last.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[4]["title"], "Streaming");
    // The entry had no folder of its own; the title of its collection has become the folder name.
    EXPECT_EQ(entries[4]["folder_id"], "folder:Família");
}

TEST_F(ExportTest, ASealedExportOpensOnlyWithItsPasswordAndUnchanged) {
    const QByteArray sealed = sealedBytes();
    // The title must not be readable in the sealed bytes.
    EXPECT_EQ(sealed.indexOf("Correio"), -1);
    // A wrong password and a changed file give the same text, so the message does not tell which
    // of the two happened.
    const std::string refused =
        "Não foi possível abrir a exportação: a senha não confere ou o arquivo foi alterado.";
    // Each call reads the file from its bytes again, so the changed files below go through the
    // same reading step as an intact one.
    const auto openWith = [&](const QByteArray& bytes, const QString& password) -> std::string {
        try {
            (void)openSealedExport(readImportFile(bytes).document, password, crypto);
        } catch (const MessageFailure& failure) {
            return failure.text().toStdString();
        }
        return "opened";
    };
    // The unchanged file has to open first; without this, code that refused everything would pass
    // the rest of the test.
    EXPECT_EQ(openWith(sealed, QString::fromUtf8(kExportPassword)), "opened");
    EXPECT_EQ(openWith(sealed, QStringLiteral("outra senha bem comprida")), refused);

    // One changed character of the ciphertext, of the salt, and a part count that lies.
    Json document = parseJsonObject(sealed.toStdString());
    // A reference into the document, so the change below lands in it directly. It no longer holds
    // once the document is assigned again, hence a new reference for the salt.
    std::string& ciphertext = document["parts"][0]["ciphertext"].get_ref<std::string&>();
    // Swapping one letter of the Base64 alphabet for another guarantees a change while the text
    // stays decodable, so the refusal has to come from the decryption and not from a malformed
    // field.
    ciphertext[10] = ciphertext[10] == 'A' ? 'B' : 'A';
    EXPECT_EQ(openWith(QByteArray::fromStdString(dumpJson(document)), QString::fromUtf8(kExportPassword)), refused);
    document = parseJsonObject(sealed.toStdString());
    std::string& salt = document["salt"].get_ref<std::string&>();
    // The salt goes into the key derivation, so with another salt even the right password gives a
    // different key.
    salt[0] = salt[0] == 'A' ? 'B' : 'A';
    EXPECT_EQ(openWith(QByteArray::fromStdString(dumpJson(document)), QString::fromUtf8(kExportPassword)), refused);
    // Parsed again from the intact bytes, so each attempt carries a single change.
    document = parseJsonObject(sealed.toStdString());
    // The added part is a true copy of one sealed with the right key. Decrypting it alone shows
    // nothing wrong, so the refusal has to rest on the number or the place of the parts.
    document["parts"].push_back(document["parts"][0]);
    EXPECT_EQ(openWith(QByteArray::fromStdString(dumpJson(document)), QString::fromUtf8(kExportPassword)), refused);
}

TEST_F(ExportTest, AnExportLargerThanOneEnvelopeIsSealedInPartsAndReadBack) {
    Json large = document;
    // 3000 notes of 400 characters are 1.2 million characters before any titles or JSON syntax,
    // enough to need more than one part.
    for (int i = 0; i < 3000; ++i)
        large["entries"].push_back(normalizeEntry(Json{{"title", "Entrada " + std::to_string(i)},
                                                       {"notes", std::string(400, 'x')}}));
    const Json sealed = sealExport(exportText(large), QString::fromUtf8(kExportPassword), crypto);
    // Guards the purpose of the test: if the part size grew beyond this document, the check below
    // would pass without joining any parts.
    EXPECT_GT(sealed["parts"].size(), 1u);
    EXPECT_EQ(openSealedExport(sealed, QString::fromUtf8(kExportPassword), crypto)["entries"].size(),
              large["entries"].size());
}

TEST_F(ExportTest, TheExportPasswordNeedsFourteenCharacters) {
    // Thirteen characters, one too few, and refused by the sealing itself, so a caller that
    // forgets to check the password first still cannot use a short one. The next line has exactly
    // fourteen.
    EXPECT_THROW((void)sealExport(exportText(document), QStringLiteral("curta demais!"), crypto), MessageFailure);
    EXPECT_NO_THROW(checkExportPassword(QStringLiteral("quatorze chars")));
}

TEST(PrivateFile, IsWrittenWholeWithModeSixHundredAndLeavesNothingElse) {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("cofre.json"));
    QFile old(path);
    // An older file stands at the path first, so the test covers replacing a file and its mode,
    // not just creating one.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("antigo");
    // Closing flushes the old text to disk before the file is replaced.
    old.close();
    writePrivateFile(path, "novo conteúdo");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("novo conteúdo"));
    // The mode is read with stat to compare the exact permission bits; the mask 0777 removes the
    // file type that st_mode also holds.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Hidden files are listed too, so a temporary file left beside the result would make the count
    // 2.
    EXPECT_EQ(QDir(directory.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A missing folder is a failure here and is not created, unlike the vault cache, which makes
    // the folders on its path.
    EXPECT_THROW(writePrivateFile(directory.filePath(QStringLiteral("falta/cofre.json")), "x"), MessageFailure);
}

} // namespace
