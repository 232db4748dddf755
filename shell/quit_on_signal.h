#pragma once
// SIGTERM and SIGINT end the program the way closing its window does: the event loop returns, so
// the vault locks, a copied secret leaves the clipboard and the window's place is saved. A
// desktop logging out and a system shutting down ask programs to end with SIGTERM.

class QCoreApplication;

void quitOnTerminationSignals(QCoreApplication& app);
