#pragma once
// "Importar acessos": what an import will do before anything is written (how many entries of
// each kind, where each column goes, the entries that look like ones the vault has, the rows that
// cannot come in with their line and reason, the folders to create), and then the import itself
// with its progress, a stop between batches, and how many came in.

#include "session/vault_session.h"
#include "transfer/column_mapping.h"
#include "transfer/import_preview.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class VaultImport;

class ImportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 640;

    // The rows of the file under a column mapping; a file without columns (an export) ignores it.
    using Rows = std::function<std::vector<ImportRow>(const QList<ColumnMapping>&)>;

    // mapping: the CSV's columns as guessed, or empty for an export. The session must outlive the
    // dialog.
    ImportPreviewDialog(VaultSession& session, Rows rows, QList<ColumnMapping> mapping, QWidget* parent = nullptr);

    const ImportPreview& preview() const { return m_preview; }
    // Sets column's target, as its menu does, and works the preview out again.
    void setColumnTarget(int column, const QString& target);

    // "Importar N acessos": writes what the preview shows, batch by batch.
    QCoro::Task<void> startImport();

    // Nothing closes it while the import runs but a lock; "Parar" ends it between batches.
    void reject() override;

private:
    void rebuild();
    void redraw();

    VaultSession& m_session;
    Rows m_rows;
    QList<ColumnMapping> m_mapping;
    ImportPreview m_preview;
    QPointer<VaultImport> m_import;
    bool m_done = false;
    QString m_result;

    QLabel* m_summary = nullptr;
    QList<QComboBox*> m_columns;
    QCheckBox* m_skipDuplicates = nullptr;
    QLabel* m_duplicates = nullptr;
    QLabel* m_refused = nullptr;
    QLabel* m_folders = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_resultLine = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_importButton = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_close = nullptr;
};
