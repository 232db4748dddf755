#pragma once
// The command line: a command name, then that command's own options and arguments, each command
// parsed by its own QCommandLineParser so its help lists only what it takes.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <memory>

class Invocation {
public:
    // The command, or "help" for the program's help (then helpText() is what to print).
    const QString& command() const { return m_command; }
    const QString& helpText() const { return m_helpText; }
    const QStringList& arguments() const { return m_arguments; }
    bool isSet(const QString& option) const { return m_parser && m_parser->isSet(option); }
    QString value(const QString& option) const { return m_parser ? m_parser->value(option) : QString(); }
    QStringList values(const QString& option) const { return m_parser ? m_parser->values(option) : QStringList(); }

private:
    friend Invocation parseCommandLine(const QStringList& arguments);
    QString m_command;
    QString m_helpText;
    QStringList m_arguments;
    std::shared_ptr<QCommandLineParser> m_parser;
};

// Parses the program's arguments (arguments[0] is the program). A wrong command line fails with
// CliFailure(Usage) carrying what was wrong and how to ask for help.
Invocation parseCommandLine(const QStringList& arguments);

// The program's own help: what it is and its commands.
QString programHelp();
