// "Importar…" and "Exportar…" in the vault options: the preview of a CSV file, changed column by
// column, cancelled with nothing written and then imported; the export dialog's checks and the
// file it writes.

#include "screens/transfer/export_dialog.h"
#include "screens/transfer/import_preview_dialog.h"
#include "vault/entry.h"
#include "screens/workspace/workspace_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>

namespace {

// Runs import and export against a real session whose vault is prepared once for the suite, with a
// known password and one saved login. The import test feeds a CSV through the preview, changes the
// choices, cancels, then opens the same file again and imports it, comparing the entry count with
// the one taken at the start. The export test submits the dialog repeatedly, mending one problem
// at a time, until a file is written. Both read results from labels found by object name.
constexpr const char* kVaultPassword = "senha do cofre bem longa";

class ImportExportTest : public WorkspaceFixture<ImportExportTest> {
protected:
    // The order matters: the vault must be open before its password can change or an entry be
    // saved. The saved login is the one that the first CSV row later duplicates by name, user and
    // site.
    static void SetUpTestSuite() {
        openVault();
        runTask(device->session->changeVaultPasswordTo(QString::fromLatin1(kVaultPassword)));
        save(normalizeEntry(Json{{"title", "Correio"}, {"username", "ana"}, {"url", "https://mail.example"}}));
    }

    // Returns the path only after the QFile has gone out of scope, which flushes and closes it, so
    // the importer reads complete contents. The name is fixed, so a second call in the same test
    // would overwrite the first file.
    QString writeFile(const QByteArray& bytes) {
        const QString path = directory.filePath(QStringLiteral("acessos.csv"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Folders are stored among the items too, so they are left out: importing two logins that also
    // create a folder raises this by 2, not 3.
    int entries() const {
        int count = 0;
        for (const Json& item : device->state().items)
            count += jsonMember(item["data"], "kind") != "folder" ? 1 : 0;
        return count;
    }
    // Reads hidden labels as well, so a matching text does not prove that the line is on screen.
    // The label must exist.
    static QString labelText(QWidget* dialog, const char* name) {
        return dialog->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }

    // Each test gets its own fixture object, so this folder and its CSV vanish when the test ends.
    QTemporaryDir directory;
};

TEST_F(ImportExportTest, TheVaultOptionsOfferImportAndExport) {
    QTest::mouseClick(child<QPushButton>("vaultOptions"), Qt::LeftButton);
    for (const char* id : {"option:import", "option:export"})
        EXPECT_NE(workspace->findChild<QPushButton*>(QString::fromLatin1(id)), nullptr) << id;
}

TEST_F(ImportExportTest, ThePreviewSaysWhatComesInAndNothingIsWrittenBeforeImportar) {
    const QString path = writeFile("name,username,url,Cor,folder,totp\n"
                                   "Correio,ana,https://mail.example,azul,,\n"
                                   "Loja,bia,https://loja.example,verde,Compras,\n"
                                   "Banco,caio,https://banco.example,,,abc1\n"
                                   "\n"
                                   "Jornal,dani,https://jornal.example,,Compras,\n");
    const int before = entries();
    workspace->importFrom(path);
    // QPointer turns null if the dialog is deleted, which lets the wait after cancelling accept
    // either a hidden or a destroyed preview.
    QPointer<ImportPreviewDialog> preview = shown<ImportPreviewDialog>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(labelText(preview, "summary"), "Serão criados 2 acessos: 2 logins.");
    EXPECT_EQ(labelText(preview, "duplicates"),
              "Parecem já estar no cofre (mesmo nome, usuário e site):\nLinha 2: Correio");
    EXPECT_EQ(labelText(preview, "folders"), "Pastas a criar: Compras");
    EXPECT_EQ(labelText(preview, "refused"),
              "Não serão importados:\nLinha 4: Chave do autenticador: Chave TOTP inválida. Use Base32 ou "
              "otpauth://.\nLinha 5: Linha vazia.");
    // Columns count from zero, so this is "Cor", a header that matches no known field and falls
    // back to a custom field.
    EXPECT_EQ(preview->findChild<QComboBox*>(QStringLiteral("column3"))->currentText(), "Campo personalizado");

    // Taking the duplicates in too, and the folder column ignored.
    preview->findChild<QCheckBox*>(QStringLiteral("skipDuplicates"))->setChecked(false);
    // With the duplicate let in, the total goes from 2 to 3. Ignoring column 4 leaves no folder to
    // create, so that line disappears.
    preview->setColumnTarget(4, QStringLiteral("ignore"));
    EXPECT_EQ(preview->findChild<QPushButton*>(QStringLiteral("import"))->text(), "Importar 3 acessos");
    EXPECT_FALSE(preview->findChild<QLabel*>(QStringLiteral("folders"))->isVisible());
    // Both choices go back to where they began, so the picture shows the preview as it first
    // opened.
    preview->setColumnTarget(4, QStringLiteral("folder"));
    preview->findChild<QCheckBox*>(QStringLiteral("skipDuplicates"))->setChecked(true);
    // For a person to look at: the preview as drawn.
    preview->grab().save(QStringLiteral(FV_BIN_DIR "/import-preview.png"));

    press(preview, "cancel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview || !preview->isVisible(); }));
    EXPECT_EQ(entries(), before);

    workspace->importFrom(path);
    preview = shown<ImportPreviewDialog>();
    press(preview, "import");
    // Importing finishes while events run, so the result line is awaited, for up to 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->findChild<QLabel*>(QStringLiteral("result"))->isVisible(); },
                                20000));
    EXPECT_EQ(labelText(preview, "result"), "2 acessos importados.");
    EXPECT_EQ(entries(), before + 2);
    QStringList folders;
    for (const Json& item : device->state().items)
        if (item["data"]["kind"] == "folder") folders << jsonText(item["data"], "title");
    // Loja and Jornal both name Compras, yet only one folder may result.
    EXPECT_EQ(folders, QStringList{QStringLiteral("Compras")});
    press(preview, "close");
}

TEST_F(ImportExportTest, TheExportAsksTheVaultPasswordAndConfirmsAFileInTheClear) {
    QTemporaryDir target;
    auto* dialog = new ExportDialog(
        [](ExportRequest request, bool) { exportVault(*device->session, Json::array(), Json::array(), std::move(request)); },
        false, target.path(), workspace.get());
    // Closing deletes the dialog, so close() has to stay the last use of it and of the fields
    // looked up through it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    const auto field = [&](const char* name) { return dialog->findChild<QLineEdit*>(QString::fromLatin1(name)); };
    auto* exportButton = dialog->findChild<QPushButton*>(QStringLiteral("export"));

    // Two mistakes at once: a wrong vault password and a repeat that differs. The mismatch is
    // reported first, and the password error shows only after the repeat is mended.
    field("vaultPassword")->setText(QStringLiteral("senha errada qualquer"));
    field("exportPassword")->setText(QStringLiteral("exportação longa 1"));
    field("exportRepeat")->setText(QStringLiteral("exportação longa 2"));
    dialog->submit();
    EXPECT_EQ(labelText(dialog, "errorLine"), "As senhas da exportação não coincidem.");
    field("exportRepeat")->setText(QStringLiteral("exportação longa 1"));
    dialog->submit();
    EXPECT_EQ(labelText(dialog, "errorLine"), "Senha do cofre incorreta.");

    // In the clear, only once the person ticked that the file is not protected.
    dialog->findChild<QComboBox*>(QStringLiteral("format"))->setCurrentIndex(2);
    EXPECT_TRUE(field("file")->text().endsWith(QStringLiteral(".csv")));
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("clearWarning"))->isVisible());
    // Choosing the unprotected format blocks the button until the box is ticked.
    EXPECT_FALSE(exportButton->isEnabled());
    dialog->findChild<QCheckBox*>(QStringLiteral("clearConfirmed"))->setChecked(true);
    EXPECT_TRUE(exportButton->isEnabled());
    field("vaultPassword")->setText(QString::fromLatin1(kVaultPassword));
    dialog->submit();
    const QString path = field("file")->text();
    EXPECT_EQ(labelText(dialog, "result"), QStringLiteral("Exportação salva em %1.").arg(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Only the start of the header is compared, so further columns may follow these.
    EXPECT_TRUE(file.readAll().startsWith("kind,title,folder,favorite,username,password,url"));
    // Neither group nor others may read the file; the owner's own rights are not checked here.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    dialog->close();
}

} // namespace
