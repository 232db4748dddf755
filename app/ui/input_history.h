#pragma once
// Text inputs that take a secret keep no undo history. A line edit keeps every change in its undo
// history, out of reach of the code that wipes what was typed (and, for a field shown unmasked for
// a moment, an undo could bring that text back); setting its text empties the history. Changes are
// followed through textChanged, as assistive technology sets a field's text rather than typing.

class QLineEdit;
class QString;

// Puts text in input again, keeping the cursor and without a signal: its undo history empties.
void forgetHistory(QLineEdit* input, const QString& text);
// From now on each change of input's text empties its undo history.
void keepNoHistory(QLineEdit* input);
