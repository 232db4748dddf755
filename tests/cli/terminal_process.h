#pragma once
// Runs a program as a person at a terminal would: standard input is a pseudo-terminal (so the
// program can turn echo off), standard output and standard error are read apart. Whatever the
// terminal echoes back is kept too, to check that a typed secret was never shown.
//
//   TerminalProcess run(binary, {"login", "--email", "ana@example.com"}, environment);
//   run.waitForError("Senha de entrada:");   // prompts come on standard error
//   run.type("senha");                        // a line typed at the terminal
//   int status = run.finish();                // closes the terminal's input, waits, the exit status
//
// Blocking calls with a time limit; no event loop is needed.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <sys/types.h>

class TerminalProcess {
public:
    TerminalProcess(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);
    ~TerminalProcess();
    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;

    // Waits until standard error holds text after what earlier waits consumed; false on time-out
    // or when the program ended first.
    bool waitForError(const QString& text, int timeoutMs = 60000);
    void type(const QString& line);
    // Ends the input (end of file at the terminal) and waits for the program: its exit status, or
    // -1 when it did not end in time or was killed.
    int finish(int timeoutMs = 120000);

    const QByteArray& output() const { return m_output; }
    const QByteArray& error() const { return m_error; }
    // What the terminal showed of the input: the echo of what was typed while echo was on.
    const QByteArray& echoed() const { return m_echoed; }

private:
    // Reads whatever is ready for up to timeoutMs; false once every stream has ended.
    bool pump(int timeoutMs);

    pid_t m_pid = -1;
    int m_terminal = -1; // the pseudo-terminal's controlling end
    int m_out = -1;
    int m_err = -1;
    QByteArray m_output;
    QByteArray m_error;
    QByteArray m_echoed;
    qsizetype m_errorSeen = 0;
    int m_status = -1;
};

// Runs the program to its end with input as its standard input (not a terminal).
struct FinishedProcess {
    int status = -1;
    QByteArray output;
    QByteArray error;
};
FinishedProcess runWithInput(const QString& program, const QStringList& arguments,
                             const QProcessEnvironment& environment, const QByteArray& input = {});
