#pragma once
// `publish --key FILE --site DIR --program-folder DIR --notes FILE [--architecture NAME] [--valid-days N]`:
// packs a program folder (the one holding "ferrovane", the App library and "release.json") into a
// signed download under DIR/updates/linux, and writes the signed feed beside it, numbered one above
// the feed there and valid for N days (30 by default). A feed of the same release keeps its
// downloads for other architectures; a feed of another release is replaced. Publishing the same
// release again renews the feed's validity.

#include <QStringList>

int runPublish(const QStringList& arguments);
