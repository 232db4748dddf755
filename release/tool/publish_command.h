#pragma once
// `publish --key FILE --site DIR --program-folder DIR --notes FILE [--architecture NAME]`: packs a
// program folder (the one holding "ferrovane", the App library and "release.json") into a signed
// download under DIR/updates/linux, and writes the signed feed beside it. A feed of the same
// release keeps its downloads for other architectures; a feed of another release is replaced.

#include <QStringList>

int runPublish(const QStringList& arguments);
