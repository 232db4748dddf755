/*
 * Runs a program with a pseudo-terminal as its standard input, while its output and errors come
 * back through two separate pipes, so echo, results and prompts can be told apart. The constructor
 * starts the child; waitForError and finish both drive pump, which moves what has arrived into the
 * matching buffer. A caller waits for a prompt, types the answer, repeats, and ends with finish.
 * runWithInput is the simpler way, with bytes piped in and no terminal.
 */
#include "terminal_process.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<QByteArray> environmentLines(const QProcessEnvironment& environment) {
    std::vector<QByteArray> lines;
    for (const QString& line : environment.toStringList()) lines.push_back(line.toLocal8Bit());
    return lines;
}

// Takes the descriptor by reference to mark it -1 once its stream ended, which keeps pump from
// polling it again. On Linux, reading a terminal whose other side is closed fails with EIO and
// ends up here too; EAGAIN and EINTR leave it open.
void readInto(int& fd, QByteArray& into) {
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, got);
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(fd);
        fd = -1;
    }
}

} // namespace

TerminalProcess::TerminalProcess(const QString& program, const QStringList& arguments,
                                 const QProcessEnvironment& environment) {
    int terminal = -1;
    int device = -1;
    int out[2];
    int err[2];
    if (openpty(&terminal, &device, nullptr, nullptr, nullptr) != 0 || pipe(out) != 0 || pipe(err) != 0) return;

    // Everything execve needs is built before fork, because the child of a process with threads
    // should not allocate memory. The pointers are taken once all strings are stored, and point
    // into vectors that outlive the call.
    std::vector<QByteArray> argumentBytes{program.toLocal8Bit()};
    for (const QString& argument : arguments) argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentBytes = environmentLines(environment);
    std::vector<char*> envp;
    for (QByteArray& line : environmentBytes) envp.push_back(line.data());
    envp.push_back(nullptr);

    m_pid = fork();
    if (m_pid == 0) {
        // Only a session leader can take a controlling terminal, so setsid comes before the ioctl.
        setsid();
        ioctl(device, TIOCSCTTY, 0);
        dup2(device, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(terminal);
        close(device);
        close(out[0]);
        close(err[0]);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve failed. _exit skips the exit handlers and buffered output
        // copied from the test process.
        _exit(127);
    }
    // The parent gives up its copies of the child's ends; with a write end still open here, the
    // pipes would never report their end and pump would never return false.
    close(device);
    close(out[1]);
    close(err[1]);
    m_terminal = terminal;
    m_out = out[0];
    m_err = err[0];
    for (int fd : {m_terminal, m_out, m_err}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

TerminalProcess::~TerminalProcess() {
    if (m_pid > 0 && m_status == -1) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    for (int fd : {m_terminal, m_out, m_err})
        if (fd >= 0) close(fd);
}

// Returns false only when both pipes have ended. A timeout or an interrupted poll also gives true,
// so callers keep their own deadline.
bool TerminalProcess::pump(int timeoutMs) {
    std::vector<pollfd> fds;
    for (int fd : {m_terminal, m_out, m_err})
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    if (m_out < 0 && m_err < 0) return false;
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return true;
    for (const pollfd& ready : fds) {
        // A closed pipe may report POLLHUP without POLLIN; it still has to be read, as that read
        // finds the end and closes it.
        if (!(ready.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (ready.fd == m_terminal) readInto(m_terminal, m_echoed);
        else if (ready.fd == m_out) readInto(m_out, m_output);
        else if (ready.fd == m_err) readInto(m_err, m_error);
    }
    return true;
}

bool TerminalProcess::waitForError(const QString& text, int timeoutMs) {
    const QByteArray wanted = text.toUtf8();
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Searches from the end of the last match, so one prompt cannot answer two waits, and
        // looks at the buffer before waiting, since the text may have arrived already.
        const qsizetype at = m_error.indexOf(wanted, m_errorSeen);
        if (at >= 0) {
            m_errorSeen = at + wanted.size();
            return true;
        }
        if (deadline.hasExpired() || !pump(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) return false;
    }
}

void TerminalProcess::type(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    [[maybe_unused]] const ssize_t written = write(m_terminal, bytes.constData(), bytes.size());
}

int TerminalProcess::finish(int timeoutMs) {
    // End of input at a terminal: the end-of-file character at the start of a line.
    const char endOfFile = 4;
    [[maybe_unused]] const ssize_t written = write(m_terminal, &endOfFile, 1);
    QDeadlineTimer deadline(timeoutMs);
    // Reads until both pipes end before collecting the child, which could otherwise block on a
    // full pipe and never exit.
    while (pump(50)) {
        if (deadline.hasExpired()) return -1;
    }
    int status = 0;
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) return -1;
        usleep(10000);
    }
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_status;
}

FinishedProcess runWithInput(const QString& program, const QStringList& arguments,
                             const QProcessEnvironment& environment, const QByteArray& input) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    FinishedProcess finished;
    // After two minutes the program is killed and the result is returned as constructed, without
    // any output it had produced.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return finished;
    }
    finished.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.output = process.readAllStandardOutput();
    finished.error = process.readAllStandardError();
    return finished;
}
