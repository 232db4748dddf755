// What the update framework accepts from a feed before it looks at any signature: the order of
// versions, downloads that can only sit beside the feed, and the feed's number and expiry.

#include "core/failures.h"
#include "fixtures/qt_printers.h"
#include "release/release_feed.h"
#include "release/release_version.h"

#include <gtest/gtest.h>

TEST(ReleaseVersion, OrdersByVersionNumberThenBuildAndRefusesAnythingElse) {
    // Dereferences the parse result unchecked, so it is only for pairs that are known to parse.
    const auto v = [](const char* version, const char* build) { return *ReleaseVersion::parse(version, build); };
    // Parts compare as numbers: 9 is below 10, though as text "0.10.2" would sort first. The
    // builds, 9 against 1, point the other way and show that the version decides before the build
    // does.
    EXPECT_LT(v("0.9.7", "9"), v("0.10.2", "1"));
    // With equal versions the build decides, again as a number, so 3 comes before 10.
    EXPECT_LT(v("1.2", "3"), v("1.2", "10"));
    // An extra part makes the version higher even with a lower build.
    EXPECT_LT(v("1.2", "3"), v("1.2.1", "1"));
    EXPECT_EQ(v("1.2.0", "3"), v("1.2.0", "3"));
    // In order: a suffix, an empty version, an empty build, a negative build, an empty part
    // between dots, a leading letter, an exponent and five parts.
    for (const auto& [version, build] : {std::pair{"1.2.0-rc1", "1"},
                                         {"", "1"},
                                         {"1.2", ""},
                                         {"1.2", "-1"},
                                         {"1..2", "1"},
                                         {"v1.2", "1"},
                                         {"1.2", "1e3"},
                                         {"1.2.3.4.5", "1"}})
        EXPECT_FALSE(ReleaseVersion::parse(version, build).has_value()) << version << " / " << build;
}

TEST(ReleaseFeed, ReadsWhatItWritesAndRefusesDownloadsThatAreNotPlainFilesBesideIt) {
    // One download, with a signature of 64 raw bytes, and an expiry given in UTC.
    ReleaseFeed feed{"0.2.0",
                     "7",
                     "Notas da versão.",
                     {{"x86_64", {"ferrovane-0.2.0-7-x86_64.tar.gz", 1234, QByteArray(64, 'x')}}},
                     12,
                     QDateTime(QDate(2027, 1, 15), QTime(12, 0), Qt::UTC)};
    const QByteArray json = feed.toJson();
    // Matches the exact text, including the space after the colon and the comma, so a change in
    // how the feed is laid out fails here even if it still parses.
    EXPECT_TRUE(json.contains(R"("sequence": 12,)")) << json.toStdString();
    // The expiry is written to the second with a Z, the same form that the refused cases below
    // depart from.
    EXPECT_TRUE(json.contains(R"("expires": "2027-01-15T12:00:00Z",)")) << json.toStdString();
    const ReleaseFeed read = ReleaseFeed::parse(json);
    EXPECT_EQ(read.sequence, 12u);
    EXPECT_EQ(read.expires, feed.expires);
    EXPECT_EQ(read.version, "0.2.0");
    EXPECT_EQ(read.notes, "Notas da versão.");
    EXPECT_EQ(read.downloads.value("x86_64").file, "ferrovane-0.2.0-7-x86_64.tar.gz");
    EXPECT_EQ(read.downloads.value("x86_64").size, 1234);
    EXPECT_EQ(read.downloads.value("x86_64").signature, QByteArray(64, 'x'));

    // The size goes in without quotes, so a case chooses its JSON type: 10 becomes a number, while
    // "\"10\"" becomes a string.
    const auto withDownload = [](const char* file, const char* size) {
        return QStringLiteral(R"({"version": "0.2.0", "build": "7", "notes": "", "downloads": {"x86_64":
            {"file": "%1", "size": %2, "signature": "eHh4"}}})")
            .arg(QString::fromUtf8(file), QString::fromUtf8(size))
            .toUtf8();
    };
    // A feed published before the number and the expiry existed still reads (the publisher numbers
    // the next one from it); the update framework refuses it.
    const ReleaseFeed older = ReleaseFeed::parse(R"({"version": "0.2.0", "build": "7", "notes": "", "downloads": {}})");
    // A missing field reads as no value, not as zero and not as an error; a field that is present
    // but malformed throws, as the cases below show.
    EXPECT_FALSE(older.sequence.has_value());
    EXPECT_FALSE(older.expires.has_value());

    // Both values are pasted in as raw JSON, so the caller supplies the quotes. That is how 3.5,
    // the string "3" and a bare number for the expiry can all be tried.
    const auto withFreshness = [](const char* sequence, const char* expires) {
        return QStringLiteral(R"({"version": "0.2.0", "build": "7", "sequence": %1, "expires": %2, "notes": "",
            "downloads": {}})")
            .arg(QString::fromUtf8(sequence), QString::fromUtf8(expires))
            .toUtf8();
    };
    struct Case {
        const char* name;
        QByteArray json;
    };
    // Each case carries a name for the failure message. Among the expiries, one with an offset of
    // +01:00 is refused although it names a real instant, and 30 February has the right form but
    // is no date.
    const Case refused[] = {
        {"another folder", withDownload("../secret.tar.gz", "10")},
        {"another host", withDownload("https://elsewhere.example/f.tar.gz", "10")},
        {"a hidden file", withDownload(".f.tar.gz", "10")},
        {"no bytes", withDownload("f.tar.gz", "0")},
        {"too many bytes", withDownload("f.tar.gz", "600000000")},
        {"a size as text", withDownload("f.tar.gz", "\"10\"")},
        {"a version that is not one", R"({"version": "dois", "build": "7", "notes": "", "downloads": {}})"},
        {"no notes", R"({"version": "0.2.0", "build": "7", "downloads": {}})"},
        {"not JSON", "versão 0.2.0"},
        {"a sequence of 0", withFreshness("0", R"("2027-01-15T12:00:00Z")")},
        {"a negative sequence", withFreshness("-3", R"("2027-01-15T12:00:00Z")")},
        {"a fractional sequence", withFreshness("3.5", R"("2027-01-15T12:00:00Z")")},
        {"a sequence as text", withFreshness(R"("3")", R"("2027-01-15T12:00:00Z")")},
        {"an expiry without a time", withFreshness("3", R"("2027-01-15")")},
        {"an expiry in another zone", withFreshness("3", R"("2027-01-15T12:00:00+01:00")")},
        {"an expiry that is no date", withFreshness("3", R"("2027-02-30T12:00:00Z")")},
        {"an expiry as a number", withFreshness("3", "1800000000")},
    };
    // Every refusal has to be a MessageFailure; another exception type fails the case, and the
    // loop goes on to the next one.
    for (const Case& c : refused)
        EXPECT_THROW(ReleaseFeed::parse(c.json), MessageFailure) << c.name;
}
