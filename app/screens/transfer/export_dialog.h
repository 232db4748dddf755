#pragma once
// "Exportar cofre": the vault password typed again, the format (sealed under an export password
// typed twice, or JSON or CSV in the clear once the person ticks that the file is not protected),
// whether the shared folders come too, and the file to write. It only asks: the export it is
// given checks the vault password and writes the file.

#include "session/vault_export.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;

    // Writes the export; fails with the failure the dialog shows.
    using Export = std::function<void(ExportRequest request, bool includeShared)>;

    // offerShared: the vault has shared folders that may come along. folder: where the file goes
    // unless the person chooses another place.
    ExportDialog(Export write, bool offerShared, QString folder, QWidget* parent = nullptr);

    // "Exportar": checks what was typed, then writes the file.
    void submit();

private:
    ExportFormat format() const;
    void suggestFile();
    void redraw();

    Export m_export;
    QString m_folder;
    QString m_error;
    QString m_written;

    QLineEdit* m_vaultPassword = nullptr;
    QComboBox* m_format = nullptr;
    QLabel* m_exportHint = nullptr;
    QLineEdit* m_exportPassword = nullptr;
    QLineEdit* m_exportRepeat = nullptr;
    QLabel* m_clearWarning = nullptr;
    QCheckBox* m_clearConfirmed = nullptr;
    QCheckBox* m_includeShared = nullptr;
    QLineEdit* m_file = nullptr;
    QPushButton* m_choose = nullptr;
    QLabel* m_errorLine = nullptr;
    QLabel* m_resultLine = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_close = nullptr;
};
