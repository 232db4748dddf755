#include "release/release_archive.h"

#include "core/failures.h"

#include <QCoro/QCoroProcess>
#include <QDir>
#include <QProcess>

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
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    if (files.isEmpty())
        throw MessageFailure(QStringLiteral("A pasta %1 não tem arquivos para empacotar.").arg(folder));
    QProcess tar;
    tar.start(kTar, QStringList{"--create", "--gzip", "--file", archive, "--directory", folder, "--owner=0",
                                "--group=0", "--numeric-owner", "--mtime=@0", "--"} +
                        files);
    if (!tar.waitForFinished(kPackTimeoutMs) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
        throw tarFailed(tar);
}

QCoro::Task<void> unpack(QString archive, QString folder) {
    QProcess tar;
    tar.start(kTar, {"--extract", "--gzip", "--file", archive, "--directory", folder, "--no-same-owner",
                     "--no-same-permissions"});
    if (!co_await qCoro(tar).waitForFinished(kUnpackTimeout)) {
        tar.kill();
        throw tarFailed(tar);
    }
    if (tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) throw tarFailed(tar);
}

} // namespace release_archive
