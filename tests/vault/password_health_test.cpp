// The health view's verdicts for a table of passwords: a dictionary word, a date, a keyboard walk,
// one reused across a personal and a shared entry, a strong random one, an empty one; which
// entries it leaves out; "Antigas" by the date the editor records; and the verdicts kept between
// reports following each password.

#include "vault/entry.h"
#include "vault/password_health.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// A fixed moment keeps the age verdicts stable: the entry "old" is 381 days old at this time and
// "recent" is 199.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-12-17T10:00:00Z"), Qt::ISODate);

// The extra fields go in after normalizeEntry, so they reach the health check exactly as the test
// wrote them, even with a wrong type. They also replace fields of the same name, which is how a
// test changes the kind.
Json login(const char* id, const char* password, Json extra = Json::object()) {
    Json data = normalizeEntry(Json{{"kind", "login"}, {"title", id}, {"password", password}});
    data.update(extra);
    return Json{{"id", id}, {"revision", 1}, {"deleted", false}, {"data", data}};
}

// A set makes the comparison independent of the order in which the report lists its entries.
std::set<std::string> ids(const std::vector<const Json*>& items) {
    std::set<std::string> found;
    for (const Json* item : items)
        found.insert(jsonText(*item, "id").toStdString());
    return found;
}

TEST(PasswordHealth, ATableOfPasswordsLandsUnderTheHeadingsTheViewShows) {
    std::vector<Json> items = {
        login("word", "futebol"),
        login("date", "12/05/1987"),
        login("walk", "asdfghjkl;"),
        login("personal", "X7#kq9Lz!mP2vR8@wN4t"),
        login("random", "u8$Fq2!zKp9@Lw3#Rt6x"),
        login("empty", ""),
        login("old", "Gq4%nV8!sW2@zB7#hJ5k", {{"password_changed_at", "2025-12-01T09:00:00Z"}}),
        login("recent", "Tc6&mY3!pR9@kD2#xF8v", {{"password_changed_at", "2026-06-01T09:00:00Z"}}),
    };
    // It has the same password as "personal". The collection fields sit beside the data, not
    // inside it.
    Json shared = login("shared", "X7#kq9Lz!mP2vR8@wN4t");
    shared["collection"] = "c1";
    shared["permission"] = "edit";
    items.push_back(shared);
    // Pointers are taken after the last push_back, because a growing vector moves its elements and
    // would leave earlier pointers dangling. The report points at the items too, so they must
    // outlive it.
    std::vector<const Json*> given;
    for (const Json& item : items)
        given.push_back(&item);

    PasswordEstimates estimates;
    const PasswordHealthReport report = checkPasswordHealth(given, kNow, estimates);

    std::map<std::string, QString> weak;
    for (const WeakPassword& found : report.weak)
        weak[jsonText(*found.item, "id").toStdString()] = found.reason;
    // Stops here on a wrong count. If an expected id were missing with the count still right, the
    // lookups below would create an empty reason and fail.
    ASSERT_EQ(weak.size(), 3u);
    EXPECT_TRUE(weak["word"].contains(QStringLiteral("palavra comum"))) << weak["word"].toStdString();
    EXPECT_TRUE(weak["date"].contains(QStringLiteral("data"))) << weak["date"].toStdString();
    EXPECT_TRUE(weak["walk"].contains(QStringLiteral("teclado"))) << weak["walk"].toStdString();

    ASSERT_EQ(report.repeated.size(), 1u);
    EXPECT_EQ(ids(report.repeated.front()), (std::set<std::string>{"personal", "shared"}));
    // These passwords have 7, 10 and 10 characters, against 20 for the others that are not empty.
    // The empty one has no verdict under any heading.
    EXPECT_EQ(ids(report.tooShort), (std::set<std::string>{"word", "date", "walk"}));
    EXPECT_EQ(ids(report.old), (std::set<std::string>{"old"}));
    // An entry is counted once however many headings it has: three that are both weak and short,
    // two that share a password, and one old.
    EXPECT_EQ(report.needingAttention(), 6);
}

TEST(PasswordHealth, IgnoredDeletedMovedAndOtherKindsAreLeftOut) {
    Json ignored = login("ignored", "futebol", {{"health_ignored", true}});
    // The text "true" is not the boolean, so this entry is still judged. It is the one entry the
    // report should keep.
    Json notQuiteIgnored = login("notQuite", "futebol", {{"health_ignored", "true"}});
    Json deleted = login("deleted", "futebol");
    deleted["deleted"] = true;
    Json moved = login("moved", "futebol", {{"moved_to", "c1"}});
    Json note = login("note", "futebol", {{"kind", "note"}});
    const std::vector<const Json*> given{&ignored, &notQuiteIgnored, &deleted, &moved, &note};

    PasswordEstimates estimates;
    const PasswordHealthReport report = checkPasswordHealth(given, kNow, estimates);
    ASSERT_EQ(report.weak.size(), 1u);
    EXPECT_EQ(jsonText(*report.weak.front().item, "id"), QStringLiteral("notQuite"));
    EXPECT_TRUE(report.repeated.empty()) << "a left-out entry shares its password with nobody";
    EXPECT_EQ(report.needingAttention(), 1);
}

TEST(PasswordHealth, AReportAfterAChangeJudgesTheChangedPasswordsAnew) {
    Json first = login("first", "futebol");
    Json second = login("second", "u8$Fq2!zKp9@Lw3#Rt6x");
    const std::vector<const Json*> given{&first, &second};
    // The same estimates object serves all three reports, so verdicts from one are there for the
    // next.
    PasswordEstimates estimates;
    auto weakIds = [&] {
        std::vector<const Json*> weak;
        for (const WeakPassword& found : checkPasswordHealth(given, kNow, estimates).weak)
            weak.push_back(found.item);
        return ids(weak);
    };

    EXPECT_EQ(weakIds(), std::set<std::string>{"first"});
    // The entries are edited in place, with id and revision unchanged, so verdicts kept by either
    // of those would now be stale. The second entry takes a password already judged under the
    // first.
    first["data"]["password"] = "Gq4%nV8!sW2@zB7#hJ5k";
    second["data"]["password"] = "futebol";
    EXPECT_EQ(weakIds(), std::set<std::string>{"second"}) << "a verdict follows the password, not the entry";
    EXPECT_EQ(weakIds(), std::set<std::string>{"second"}) << "the same again from the kept verdicts";
}

} // namespace
