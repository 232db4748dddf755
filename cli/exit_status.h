#pragma once
// The exit statuses scripts can tell apart, and the failure a command raises to end with one.

#include <QString>
#include <exception>

enum class ExitStatus : int {
    Done = 0,
    Failed = 1,       // the operation failed, a change refused offline included
    Usage = 2,        // the command line itself was wrong
    NotOpen = 3,      // signed out, or the vault could not be opened
    NotFound = 4,     // no entry matched, or more than one did
};

// Ends a command with status and a message for standard error (empty: nothing more to say).
class CliFailure : public std::exception {
public:
    CliFailure(ExitStatus status, QString text)
        : m_status(status)
        , m_text(std::move(text)) {}
    ExitStatus status() const { return m_status; }
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return "ferrovane-cli failure"; }

private:
    ExitStatus m_status;
    QString m_text;
};
