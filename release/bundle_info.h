#pragma once
// What a program folder says about the release it holds: its "release.json", written by the build
// beside the program and the App library, like an application bundle's information dictionary.

#include <QString>

struct BundleInfo {
    static constexpr const char* kFileName = "release.json";

    QString version; // e.g. "0.2.0"; "" when missing or not a text
    QString build;   // e.g. "7"; "" when missing or not a text

    // Reads folder/release.json; a missing or unreadable file gives empty texts.
    static BundleInfo read(const QString& folder);
};
