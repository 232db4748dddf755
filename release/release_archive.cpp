/*
 * Runs the system's tar as a child process: packing blocks the caller until tar ends, while
 * unpacking is a coroutine that suspends instead. Both report a timeout or a non-zero exit as a
 * MessageFailure carrying what tar wrote to its standard error. No shell is involved, so each file
 * name reaches tar as one argument.
 */
#include "release/release_archive.h"

#include "core/failures.h"

#include <QCoro/QCoroProcess>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <unistd.h>

namespace release_archive {

namespace {
const QString kTar = QStringLiteral("tar");
constexpr int kPackTimeoutMs = 120'000;
constexpr std::chrono::minutes kUnpackTimeout{5};

MessageFailure tarFailed(QProcess& tar) {
    return MessageFailure(QStringLiteral("O tar não conseguiu processar o pacote (%1).")
                              .arg(QString::fromLocal8Bit(tar.readAllStandardError()).trimmed()));
}
} // namespace

void pack(const QString& folder, const QString& archive) {
    // Sorting here fixes the order of the archive's members, since tar stores them in the order of
    // its arguments.
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    if (files.isEmpty())
        throw MessageFailure(QStringLiteral("A pasta %1 não tem arquivos para empacotar.").arg(folder));
    QProcess tar;
    // The "--" ends the options, so a file whose name begins with a dash is still taken as a file.
    tar.start(kTar, QStringList{"--create", "--gzip", "--file", archive, "--directory", folder, "--owner=0",
                                "--group=0", "--numeric-owner", "--mtime=@0", "--"} +
                        files);
    if (!tar.waitForFinished(kPackTimeoutMs) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
        throw tarFailed(tar);
}

QCoro::Task<void> unpack(QFile* archive, QString folder) {
    // tar reads its standard input, which becomes this same open file; the two share one file
    // position, so it is set to the start below Qt's own buffering too.
    const int handle = archive->handle();
    if (handle < 0 || !archive->seek(0) || ::lseek(handle, 0, SEEK_SET) != 0)
        throw MessageFailure(QStringLiteral("O pacote baixado não pôde ser lido."));
    QProcess tar;
    // This runs in the child between fork and exec, where only async-signal-safe calls are
    // allowed; _exit leaves without running the parent's exit handlers.
    tar.setChildProcessModifier([handle] {
        if (::dup2(handle, STDIN_FILENO) < 0) ::_exit(127);
    });
    tar.start(kTar, {"--extract", "--gzip", "--file", "-", "--directory", folder, "--no-same-owner",
                     "--no-same-permissions"});
    if (!co_await qCoro(tar).waitForFinished(kUnpackTimeout)) {
        tar.kill();
        throw tarFailed(tar);
    }
    if (tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) throw tarFailed(tar);
}

} // namespace release_archive
