#include "cli/terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace terminal {

namespace {

// Where answers are read: the controlling terminal when there is one, so that a program whose
// standard input carries something else (Git talking to a credential helper) still asks the
// person; otherwise standard input.
int answerSource() {
    static const int source = [] {
        const int terminal = open("/dev/tty", O_RDWR | O_CLOEXEC);
        return terminal >= 0 ? terminal : STDIN_FILENO;
    }();
    return source;
}

// Turns echo off on the answer source for its lifetime, when it is a terminal.
class EchoOff {
public:
    EchoOff() {
        if (tcgetattr(answerSource(), &m_saved) != 0) return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        m_active = tcsetattr(answerSource(), TCSANOW, &quiet) == 0;
    }
    ~EchoOff() {
        if (!m_active) return;
        tcsetattr(answerSource(), TCSANOW, &m_saved);
        // The new line the person typed was not echoed either.
        std::fputs("\n", stderr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

} // namespace

void prompt(const QString& text) {
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

int answerDescriptor() {
    return answerSource();
}

// One line, read a byte at a time so nothing after it is taken from a shared standard input.
std::optional<QString> readAnswer() {
    std::string line;
    line.reserve(256); // grown in place: fewer copies of a typed secret left behind
    for (char byte = 0;;) {
        const ssize_t got = read(answerSource(), &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (line.empty()) return std::nullopt;
            break;
        }
        if (byte == '\n') break;
        line.push_back(byte);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    QString text = QString::fromStdString(line);
    // The copy in the standard string held what was typed; wipe it before it is freed.
    std::fill(line.begin(), line.end(), '\0');
    return text;
}

void result(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

void message(const QString& text) {
    std::fputs(text.toUtf8().constData(), stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

std::optional<QString> ask(const QString& text) {
    prompt(text);
    return readAnswer();
}

std::optional<QString> askSecret(const QString& text) {
    // Off before the prompt shows: whatever is typed once it shows is never echoed, nor discarded.
    const EchoOff echoOff;
    prompt(text);
    return readAnswer();
}

bool inputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

bool outputIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

int width() {
    winsize size{};
    if (!outputIsTerminal() || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

} // namespace terminal
