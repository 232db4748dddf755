// The workspace's import and export: the file chooser, the password of a sealed export and the
// import preview; the export dialog.

#include "core/failures.h"
#include "screens/transfer/export_dialog.h"
#include "screens/transfer/export_password_dialog.h"
#include "screens/transfer/import_preview_dialog.h"
#include "screens/workspace/vault_workspace.h"
#include "session/sharing_client.h"
#include "session/vault_export.h"
#include "transfer/csv_rows.h"
#include "transfer/export_document.h"
#include "transfer/import_file.h"
#include "transfer/sealed_export.h"

#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <memory>

namespace {

// The file's bytes; one byte past the import's limit is enough for the reader to refuse it.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MessageFailure(QStringLiteral("Não foi possível ler o arquivo escolhido."));
    return file.read(kMaxImportBytes + 1);
}

} // namespace

QCoro::Task<void> VaultWorkspace::importFile() {
    QPointer self{this};
    QPointer<QFileDialog> chooser = new QFileDialog(this, QStringLiteral("Importar acessos"));
    chooser->setFileMode(QFileDialog::ExistingFile);
    chooser->setNameFilters({QStringLiteral("CSV ou exportação do Ferrovane (*.csv *.json *.ferrovane)"),
                             QStringLiteral("Todos os arquivos (*)")});
    const int result = co_await dialog(chooser);
    if (!self || !chooser || result != QDialog::Accepted || chooser->selectedFiles().isEmpty()) co_return;
    const QString path = chooser->selectedFiles().front();
    co_await importFrom(path);
}

QCoro::Task<void> VaultWorkspace::importFrom(QString path) {
    QPointer self{this};
    m_error.clear();
    ImportFile file;
    try {
        file = readImportFile(fileBytes(path));
    } catch (const Failure& failure) {
        m_error = failure.text();
        redraw();
        co_return;
    }

    ImportPreviewDialog::Rows rows;
    QList<ColumnMapping> mapping;
    if (file.kind == ImportFile::Kind::Csv) {
        auto table = std::make_shared<const CsvTable>(std::move(file.table));
        mapping = guessMapping(table->header);
        rows = [table](const QList<ColumnMapping>& columns) { return importRowsFromCsv(*table, columns); };
    } else {
        Json document = std::move(file.document);
        // A sealed export asks for its password until it opens or the person gives up.
        for (QString error; file.kind == ImportFile::Kind::SealedExport;) {
            QPointer<ExportPasswordDialog> asking = new ExportPasswordDialog(error, this);
            const int answer = co_await dialog(asking);
            if (!self || !asking || answer != QDialog::Accepted) co_return;
            QString password = asking->password();
            const WipedOnExit wipePassword(password);
            try {
                document = openSealedExport(document, password, m_session.crypto());
                break;
            } catch (const MessageFailure& failure) {
                error = failure.text();
            }
        }
        try {
            auto exported = std::make_shared<const std::vector<ImportRow>>(importRowsFromExport(document));
            rows = [exported](const QList<ColumnMapping>&) { return *exported; };
        } catch (const Failure& failure) {
            m_error = failure.text();
            redraw();
            co_return;
        }
    }
    auto* preview = new ImportPreviewDialog(m_session, std::move(rows), mapping, this);
    co_await dialog(preview);
    if (self) redraw();
}

QCoro::Task<void> VaultWorkspace::exportFile() {
    QPointer self{this};
    const bool offerShared = !m_offline && !m_workspace->sharing().collections().empty();
    ExportDialog::Export write = [this](ExportRequest request, bool includeShared) {
        // Offline there is no sharing client, and nothing shared is offered.
        if (!includeShared) {
            exportVault(m_session, Json::array(), Json::array(), std::move(request));
            return;
        }
        const SharingClient& sharing = m_workspace->sharing();
        exportVault(m_session, sharing.collections(), sharing.sharedItems(), std::move(request));
    };
    auto* asking = new ExportDialog(std::move(write), offerShared,
                                    QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), this);
    co_await dialog(asking);
    if (self) redraw();
}
