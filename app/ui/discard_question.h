#pragma once
// "Descartar alterações?": what a dialog holding typed text asks before it closes with changes, so
// Escape, a close button or the window's close never throw away what a person typed. The question
// sits over the dialog and closes with it (a lock closes both); "Continuar editando", Enter and
// Escape keep the dialog as it was.

#include <functional>

class QDialog;

// Runs close at once when nothing changed; otherwise asks over dialog and runs close only on
// "Descartar". While the question is open, a second call does nothing.
void closeOrAskToDiscard(QDialog& dialog, bool changed, const std::function<void()>& close);
