#pragma once
// A program folder as a download: a gzip-compressed tar archive of the folder's regular files, with
// no folders or links inside, made and read by the system's tar with a fixed list of arguments.

#include <QCoro/QCoroTask>
#include <QString>

class QFile;

namespace release_archive {

// Packs every regular file at the top of folder into archive (which must not exist), in name
// order and with fixed owners and times, so the same folder always gives the same bytes.
// Throws MessageFailure when tar fails. Blocks: for command-line tools and tests.
void pack(const QString& folder, const QString& archive);

// Unpacks the open file archive, from its start, into folder (which must exist), owned by the
// running user. tar reads the file through its own handle, never by path again, so what was
// checked in it is what gets unpacked. Throws MessageFailure when tar fails.
QCoro::Task<void> unpack(QFile* archive, QString folder);

} // namespace release_archive
