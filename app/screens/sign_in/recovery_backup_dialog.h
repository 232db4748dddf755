#pragma once
// "Backup de recuperação": shows the recovery key of a vault this device created, for the person to
// keep somewhere safe. The text is selectable for copying and is dropped when the dialog closes.

#include "ui/dismissible_dialog.h"

class QLabel;

class RecoveryBackupDialog : public FvDismissibleDialog {
    Q_OBJECT
public:
    RecoveryBackupDialog(const QString& backup, QWidget* parent = nullptr);

    void done(int result) override;

private:
    QLabel* m_backup = nullptr;
};
