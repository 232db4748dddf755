// CSV files as other password managers and browsers export them, and what the import preview makes
// of each: a table of shapes, each summed up the way the preview shows it.

#include "core/failures.h"
#include "transfer/csv_rows.h"
#include "transfer/import_file.h"
#include "transfer/import_preview.h"

#include <gtest/gtest.h>

namespace {

// The preview in one line: kinds counted, titles, duplicates, refused rows and folders to create.
std::string summary(const ImportPreview& preview) {
    std::string text;
    // False keeps duplicates in the count: in the case of an entry the vault has, the result is
    // login:2 although one of the two is marked as a duplicate.
    for (const auto& [kind, count] : preview.countByKind(false))
        text += kind + ":" + std::to_string(count) + " ";
    text += "[";
    // Each title ends with a semicolon, so order and number are both compared, and a file with no
    // entries gives just "[]".
    for (const ImportCandidate& candidate : preview.candidates)
        text += candidate.record["title"].get<std::string>() + (candidate.duplicate ? "(dup)" : "") + ";";
    text += "]";
    for (const RefusedRow& refused : preview.refused)
        text += " refused " + std::to_string(refused.line) + ": " + refused.reason.toStdString();
    // The folder part is added only when there is something to create, so an expected text without
    // it also states that no folder is new.
    const QStringList folders = preview.foldersToCreate(false);
    if (!folders.isEmpty()) text += " folders: " + folders.join(u',').toStdString();
    return text;
}

// A vault with the folder "Casa" and one login.
Json vaultItems() {
    // The import cases depend on these exact values. A row with title Mail, user ana and the same
    // address is a duplicate, while the same row for bia is not; "Casa" must never be listed as a
    // folder to create.
    return Json::array(
        {Json{{"id", "f0000000-0000-4000-8000-000000000001"},
              {"revision", 1},
              {"deleted", false},
              {"data", {{"kind", "folder"}, {"title", "Casa"}}}},
         Json{{"id", "e0000000-0000-4000-8000-000000000001"},
              {"revision", 1},
              {"deleted", false},
              {"data", {{"kind", "login"}, {"title", "Mail"}, {"username", "ana"}, {"url", "https://mail.example"}}}}});
}

// Runs the import steps in order: read the bytes, guess each column's target from the header, turn
// rows into records, compare them with the vault. Failures are let through for failureOf to catch.
// The check inside is an EXPECT because an ASSERT cannot be used in a function that returns a
// value.
ImportPreview previewOf(QByteArrayView bytes) {
    const ImportFile file = readImportFile(bytes);
    EXPECT_EQ(file.kind, ImportFile::Kind::Csv);
    return previewImport(importRowsFromCsv(file.table, guessMapping(file.table.header)), vaultItems());
}

std::string failureOf(QByteArrayView bytes) {
    try {
        (void)previewOf(bytes);
    } catch (const MessageFailure& failure) {
        return failure.text().toStdString();
    }
    // Reached when the preview worked, so a file that should have been refused shows up as "none"
    // against the expected message.
    return "none";
}

// A file's bytes and what comes of them.
struct Case {
    const char* name;
    QByteArray csv;
    std::string expected;
};

TEST(CsvImport, ShapesAndWhatThePreviewSays) {
    const Case cases[] = {
        {"quotes, doubled quotes and a separator inside",
         "name,url,username,password\n\"Banco, SA\",https://banco.example,\"ana \"\"a\"\"\",x\n",
         "login:1 [Banco, SA;]"},
        {"new lines inside a field keep the line count",
         "title,notes\nA,\"linha 1\nlinha 2\"\nB,z\nC,z,extra\n",
         "login:2 [A;B;] refused 5: A linha tem 3 campos e o cabeçalho, 2."},
        {"semicolons", "name;username;password\nA;ana;1\n", "login:1 [A;]"},
        {"byte-order mark and CRLF", "\xEF\xBB\xBFName,Password\r\nA,1\r\n", "login:1 [A;]"},
        {"missing columns leave fields empty", "name,username,password\nA,ana\n", "login:1 [A;]"},
        {"a blank row in the middle", "name\nA\n\nB\n\n", "login:2 [A;B;] refused 3: Linha vazia."},
        {"a bad authenticator key", "name,totp\nA,abc1\nB,JBSWY3DPEHPK3PXP\n",
         "login:1 [B;] refused 2: Chave do autenticador: Chave TOTP inválida. Use Base32 ou otpauth://."},
        {"no title falls back to the site's host, then the user name", "url,username\nhttps://www.loja.example/x,ana\n,bia\n,\n",
         "login:2 [www.loja.example;bia;] refused 4: Linha vazia."},
        {"only a header", "name,password\n", "[]"},
        {"kinds and folders", "type,name,folder,card_number\nlogin,A,Trabalho,\ncard,B,Casa,4111\nsecure note,C,,\n",
         "card:1 login:1 note:1 [A;B;C;] folders: Trabalho"},
        {"an entry the vault has", "name,username,url\nMail,ana,https://mail.example\nMail,bia,https://mail.example\n",
         "login:2 [Mail(dup);Mail;]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summary(previewOf(c.csv)), c.expected) << c.name;
}

TEST(CsvImport, FilesThatCannotBeReadSayWhy) {
    const Case cases[] = {
        {"empty", "", "O arquivo está vazio."},
        {"only blank lines", "\n\r\n", "O arquivo está vazio."},
        {"not UTF-8", "name\nJos\xe9\n",
         "O arquivo não está em UTF-8. Exporte-o novamente em UTF-8 (ou salve-o assim numa planilha) e tente de novo."},
        {"a quote left open", "name,notes\nA,\"aberta\nB,x\n", "Aspas abertas na linha 2 não foram fechadas. Confira o arquivo."},
        {"50 MB", QByteArray(50 * 1024 * 1024, 'a'),
         "O arquivo passa de 16 MB. Divida-o em arquivos menores e importe cada um."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.csv), c.expected) << c.name;
}

// Columns go where their names say; what nothing names becomes a custom field, protected when the
// name suggests a secret, and a column the person sets to "ignore" brings nothing.
TEST(CsvImport, ColumnsMapByNameAndTheRestBecomeCustomFields) {
    // The first field is quoted because it holds two addresses on separate lines; they become two
    // entries of "uris" below.
    const ImportFile file =
        readImportFile("Login_URI,E-mail,Senha,Extra,OTP,PIN do cofre,api_key,Cor,Favorite,Grouping\n"
                       "\"https://a.example\nhttps://b.example\",ana@x.example,s3,nota,JBSWY3DPEHPK3PXP,1234,k,azul,1,G\n");
    // Not const, since the guess is only a proposal: one target is changed further down, as a
    // person could do before importing.
    QList<ColumnMapping> mapping = guessMapping(file.table.header);
    QStringList targets;
    for (const ColumnMapping& column : mapping)
        targets.append(column.target);
    EXPECT_EQ(targets.join(u',').toStdString(),
              "url,username,password,notes,totp,custom_hidden,custom_hidden,custom,favorite,folder");

    // Index 7, counting from zero, is "Cor", which was guessed as a plain custom field.
    mapping[7].target = QStringLiteral("ignore");
    const std::vector<ImportRow> rows = importRowsFromCsv(file.table, mapping);
    // These two must stop the test on failure, because everything after them reads rows[0] and its
    // record.
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].refusal.isEmpty()) << rows[0].refusal.toStdString();
    const Json& record = rows[0].record;
    // The file has no title column, so the host of the first address is used.
    EXPECT_EQ(record["title"], "a.example");
    EXPECT_EQ(record["url"], "https://a.example");
    EXPECT_EQ(record["uris"], Json::parse(R"([{"uri":"https://a.example","match":"domain"},
                                              {"uri":"https://b.example","match":"domain"}])"));
    // Exactly two fields: "Cor" is gone because its column is ignored, and the other two are
    // hidden because of their names.
    EXPECT_EQ(record["fields"], Json::parse(R"([{"name":"PIN do cofre","value":"1234","hidden":true},
                                                {"name":"api_key","value":"k","hidden":true}])"));
    // The text "1" has become a real boolean; get would throw if the record still held a string.
    EXPECT_TRUE(record["favorite"].get<bool>());
    // The folder is still a name beside the record. It becomes an id only when the items to write
    // are made.
    EXPECT_EQ(rows[0].folder, "G");
}

// What the person agrees to: new folders first, entries placed in them or in the folders the
// vault has, duplicates left out when asked; nothing but the entry record's own keys.
TEST(CsvImport, TheItemsToWriteFolderFirstWithDuplicatesSkipped) {
    const ImportFile file = readImportFile("name,username,url,folder\nMail,ana,https://mail.example,Casa\n"
                                           "Loja,bia,https://loja.example,Compras\nBanco,,,Casa\n");
    const ImportPreview preview = previewImport(importRowsFromCsv(file.table, guessMapping(file.table.header)), vaultItems());
    // True leaves duplicates out: of the three rows, Mail is already in the vault.
    EXPECT_EQ(preview.count(true), 2);
    EXPECT_EQ(preview.count(false), 3);
    const std::vector<NewItem> items = importItems(preview, true);
    // One new folder and two entries. "Casa" adds no item because the vault already has it.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].record["kind"], "folder");
    EXPECT_EQ(items[0].record["title"], "Compras");
    EXPECT_EQ(items[1].record["title"], "Loja");
    // "Compras" did not exist, so Loja points to the id just given to the new folder, which is why
    // the folder has to come first.
    EXPECT_EQ(items[1].record["folder_id"], items[0].id.toStdString());
    EXPECT_EQ(items[2].record["title"], "Banco");
    // This is the id of "Casa" in vaultItems, so an existing folder is reused by its name.
    EXPECT_EQ(items[2].record["folder_id"], "f0000000-0000-4000-8000-000000000001");
    EXPECT_NE(items[1].id, items[2].id);
}

} // namespace
