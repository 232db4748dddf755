#pragma once
// Waiting for a dialog the person answers, from a coroutine.

#include <QCoro/QCoroTask>

class QDialog;

// Opens dialog (window-modal) and resumes once it has closed, however it closed; answers its
// result, or Rejected when it is gone by then. The caller deletes the dialog (deleteLater) after
// reading what it needs. A dialog that deletes itself on close is refused: deleted before the wait
// resumed, it would take the wait's wake-up with it and the caller would wait for ever.
QCoro::Task<int> openUntilClosed(QDialog* dialog);
