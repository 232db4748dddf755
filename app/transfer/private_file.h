#pragma once
// Writing a file only its owner may read, atomically: the bytes go to a new file of mode 0600
// beside the target, are flushed to disk, and only then take the target's name, so the target is
// either as it was or complete.

#include <QByteArrayView>
#include <QString>

// Fails with a MessageFailure naming the problem; a failed write leaves nothing behind.
void writePrivateFile(const QString& path, QByteArrayView bytes);
