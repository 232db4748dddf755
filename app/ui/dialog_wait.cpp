/*
 * Opens the dialog, suspends until its finished signal, then reads the result through a pointer
 * that detects deletion.
 */
#include "ui/dialog_wait.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QPointer>

QCoro::Task<int> openUntilClosed(QDialog* dialog) {
    Q_ASSERT(!dialog->testAttribute(Qt::WA_DeleteOnClose));
    QPointer<QDialog> shown{dialog};
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
    co_return shown ? shown->result() : int(QDialog::Rejected);
}
