#pragma once
// The terminal the program talks to: results on standard output, prompts and messages on standard
// error, answers read from the controlling terminal (standard input when there is none), with echo
// off for secrets.

#include <QString>
#include <optional>

namespace terminal {

// Writes text and a new line to standard output (results) or standard error (everything else).
void result(const QString& text);
void message(const QString& text);

// Shows prompt on standard error and reads one line of answer, without its new line; nothing at
// the end of input.
std::optional<QString> ask(const QString& prompt);
// The same with echo off while standard input is a terminal; the typed text is never shown.
std::optional<QString> askSecret(const QString& prompt);

// The parts of ask(), for a caller that waits for the answer in the event loop: the prompt, the
// descriptor answers come from, and the line once there is one.
void prompt(const QString& text);
int answerDescriptor();
std::optional<QString> readAnswer();

bool inputIsTerminal();
bool outputIsTerminal();
// The columns of the terminal standard output goes to; 80 when it is not one.
int width();

} // namespace terminal
