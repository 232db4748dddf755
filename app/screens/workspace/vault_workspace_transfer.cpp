// The workspace's import and export: the file chooser, the password of a sealed export and the
// import preview; the export dialog.

#include "core/failures.h"
#include "screens/transfer/export_dialog.h"
#include "screens/transfer/export_password_dialog.h"
#include "screens/transfer/import_preview_dialog.h"
#include "screens/workspace/vault_workspace.h"
#include "session/import_source.h"
#include "session/sharing_client.h"
#include "session/vault_export.h"

#include <QFileDialog>
#include <QStandardPaths>

QCoro::Task<void> VaultWorkspace::importFile() {
    QPointer self{this};
    QPointer<QFileDialog> chooser = new QFileDialog(this, QStringLiteral("Importar acessos"));
    chooser->setFileMode(QFileDialog::ExistingFile);
    chooser->setNameFilters({QStringLiteral("CSV ou exportação do Ferrovane (*.csv *.json *.ferrovane)"),
                             QStringLiteral("Todos os arquivos (*)")});
    const int result = co_await dialog(chooser);
    // The guards come first, since selectedFiles() may be called only on a living chooser; an
    // accepted dialog with no file also ends the import.
    if (!self || !chooser || result != QDialog::Accepted || chooser->selectedFiles().isEmpty()) co_return;
    const QString path = chooser->selectedFiles().front();
    co_await importFrom(path);
}

// Takes a path directly, so the import can also start without the chooser. The stages are reading,
// unsealing if needed, turning the content into rows and previewing them; a failure to read or to
// build the rows shows its text and stops.
QCoro::Task<void> VaultWorkspace::importFrom(QString path) {
    QPointer self{this};
    // An error left by an earlier action would otherwise reappear at the redraw that ends this
    // one.
    m_error.clear();
    // Optional so that it can be filled inside the try block and still be used after it; past that
    // block it holds a value.
    std::optional<ImportSource> source;
    try {
        source = ImportSource::read(path);
    } catch (const Failure& failure) {
        m_error = failure.text();
        redraw();
        co_return;
    }
    // A sealed export asks for its password until it opens or the person gives up.
    for (QString error; source->isSealed();) {
        // Each round opens a new dialog carrying the previous round's error, which is empty the
        // first time. An unsealed file skips the loop.
        QPointer<ExportPasswordDialog> asking = new ExportPasswordDialog(error, this);
        const int answer = co_await dialog(asking);
        if (!self || !asking || answer != QDialog::Accepted) co_return;
        QString password = asking->password();
        // Declared after the password and therefore destroyed before it, while the string still
        // exists, on success and failure alike.
        const WipedOnExit wipePassword(password);
        try {
            source->open(password, m_session.crypto());
        } catch (const MessageFailure& failure) {
            // The text is kept for the next dialog; isSealed() then decides whether there is
            // another round.
            error = failure.text();
        }
    }
    ImportPreviewDialog::Rows rows;
    try {
        rows = source->rows();
    } catch (const Failure& failure) {
        m_error = failure.text();
        redraw();
        co_return;
    }
    // The rows are handed over to the preview and not used here again. Its answer is ignored: the
    // workspace is redrawn however the preview closes.
    auto* preview = new ImportPreviewDialog(m_session, std::move(rows), source->mapping(), this);
    co_await dialog(preview);
    if (self) redraw();
}

QCoro::Task<void> VaultWorkspace::exportFile() {
    QPointer self{this};
    // The offline test must come first, so that sharing() is not called when there is no sharing
    // client.
    const bool offerShared = !m_offline && !m_workspace->sharing().collections().empty();
    ExportDialog::Export write = [this](ExportRequest request, bool includeShared) {
        // Offline there is no sharing client, and nothing shared is offered.
        if (!includeShared) {
            exportVault(m_session, Json::array(), Json::array(), std::move(request));
            return;
        }
        // Looked up when the export is written rather than when the dialog opens, so the file gets
        // the collections and items as they stand at that moment.
        const SharingClient& sharing = m_workspace->sharing();
        exportVault(m_session, sharing.collections(), sharing.sharedItems(), std::move(request));
    };
    auto* asking = new ExportDialog(std::move(write), offerShared,
                                    QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), this);
    co_await dialog(asking);
    if (self) redraw();
}
