/*
 * Writes the bytes to a new file beside the target and renames it into place once they are on
 * disk; a failure at any step after opening removes the new file and throws.
 */
#include "transfer/private_file.h"

#include "core/failures.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

MessageFailure writeFailure() {
    return MessageFailure(QStringLiteral("Não foi possível gravar o arquivo. Confira a pasta escolhida e o espaço livre."));
}

bool writeAll(int fd, QByteArrayView bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        // A call interrupted by a signal is repeated, and a short write continues from where it
        // stopped. A result of zero counts as failure, so the loop cannot spin without progress.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += written;
    }
    return true;
}

} // namespace

void writePrivateFile(const QString& path, QByteArrayView bytes) {
    const QFileInfo target(path);
    // The temporary file sits in the target's own directory because rename cannot move a file
    // between file systems.
    const QByteArray temporary = QFile::encodeName(
        target.dir().filePath(QStringLiteral(".%1.%2.part")
                                  .arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(12))));
    // O_EXCL makes the call fail if the name already exists, and the mode is set at creation, so
    // the file is at no moment open to other users.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw writeFailure();
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // close has a statement of its own so that it runs even when writing or flushing failed.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporary.constData());
        throw writeFailure();
    }
}
