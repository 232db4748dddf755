#pragma once
// A program folder as a download: a gzip-compressed tar archive of the folder's regular files, with
// no folders or links inside, made and read by the system's tar with a fixed list of arguments.

#include <QCoro/QCoroTask>
#include <QString>

namespace release_archive {

// Packs every regular file at the top of folder into archive (which must not exist), in name
// order and with fixed owners and times, so the same folder always gives the same bytes.
// Throws MessageFailure when tar fails. Blocks: for command-line tools and tests.
void pack(const QString& folder, const QString& archive);

// Unpacks archive into folder (which must exist), owned by the running user. Throws
// MessageFailure when tar fails.
QCoro::Task<void> unpack(QString archive, QString folder);

} // namespace release_archive
