// The offline vault copy: every rule a stored document must keep, writes that replace the file
// atomically (also when the writer is killed at a random moment), and reads that refuse bad files.

#include "core/failures.h"
#include "storage/vault_cache.h"
#include "vault_cache_sample.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

// One text stands for every broken rule, so a test cannot tell from it which rule refused a
// document. That is why each refused case below starts from a valid document and breaks it in one
// place.
const QString kInvalid = QStringLiteral("Arquivo de cofre local inválido.");
const QString kTooLarge = QStringLiteral("Cofre local acima do limite de 16 MB.");

// The text of the failure f raises, or "" when it raises none.
QString failureText(const std::function<void()>& f) {
    // Only MessageFailure is turned into text. Another exception type passes through and fails the
    // test, so a parser error that leaks out is not mistaken for a proper refusal.
    try {
        f();
    } catch (const MessageFailure& failure) {
        return failure.text();
    }
    return {};
}

// The marker for a file that cannot be opened differs from an empty file's text and from any JSON,
// so comparing it with an expected copy fails as it should.
std::string fileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().toStdString();
}

// The assertions return from this helper alone, which is why it returns void; the caller goes on,
// with the test already marked as failed. Opening for writing truncates, so nothing of an earlier
// content remains.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(VaultCacheValidate, EveryRuleOfTheDocument) {
    using Edit = std::function<void(Json&)>;
    // The explicit reference return type matters: without it the lambda would return a copy and
    // the edits would never reach the document under test.
    const auto item = [](Json& d) -> Json& { return d["items"][0]; };
    // Limits are tried on both sides: a ciphertext of 15 bytes fails and 16 passes, 1048576 passes
    // and 1048577 fails, 10 000 items pass and 10 001 fail. A change to a limit should move both
    // rows of its pair.
    const struct Case {
        const char* name;
        Edit edit;
        bool valid;
    } cases[] = {
        {"as made", [](Json&) {}, true},
        {"without synced_at", [](Json& d) { d.erase("synced_at"); }, true},
        {"synced_at without milliseconds", [](Json& d) { d["synced_at"] = "2026-03-01T12:30:00Z"; }, true},
        {"extra top-level key", [](Json& d) { d["version"] = 1; }, false},
        {"no format", [](Json& d) { d.erase("format"); }, false},
        {"other format", [](Json& d) { d["format"] = "ferrovane.cache.v2"; }, false},
        {"synced_at not a date", [](Json& d) { d["synced_at"] = "ontem"; }, false},
        {"synced_at a number", [](Json& d) { d["synced_at"] = 1700000000; }, false},
        {"user_id upper case", [](Json& d) { d["user_id"] = "11111111-1111-4111-8111-11111111111A"; }, false},
        {"user_id missing", [](Json& d) { d.erase("user_id"); }, false},
        {"keyring extra key", [](Json& d) { d["keyring"]["note"] = "x"; }, false},
        {"keyring version 3", [](Json& d) { d["keyring"]["version"] = 3; }, false},
        {"keyring version as text", [](Json& d) { d["keyring"]["version"] = "1"; }, false},
        {"key_id upper case", [](Json& d) { d["keyring"]["key_id"] = "22222222-2222-4222-8222-22222222222B"; }, false},
        {"kdf with a fourth key", [](Json& d) { d["keyring"]["kdf"]["parallelism"] = 1; }, false},
        {"kdf ops 4", [](Json& d) { d["keyring"]["kdf"]["ops"] = 4; }, false},
        {"kdf in another order",
         [](Json& d) {
             d["keyring"]["kdf"] = {{"memory", 67108864}, {"ops", 3}, {"algorithm", "argon2id13"}};
         },
         true},
        {"salt of 15 bytes", [](Json& d) { d["keyring"]["salt"] = sampleBase64(15); }, false},
        {"salt not Base64", [](Json& d) { d["keyring"]["salt"] = "!!!!"; }, false},
        {"version 1 without wrapped", [](Json& d) { d["keyring"].erase("wrapped"); }, false},
        {"version 2 without password wrapping",
         [](Json& d) {
             // The same loss of "wrapped" that a version 1 keyring is refused for is accepted
             // here: the version decides whether the three password members are required.
             // "recovery" stays, as its absence is refused.
             d["keyring"]["version"] = 2;
             for (const char* key : {"kdf", "salt", "wrapped"})
                 d["keyring"].erase(key);
         },
         true},
        {"version 2 keeps kdf unchecked",
         [](Json& d) {
             // Text where version 1 needs an object still passes, so under version 2 the member is
             // carried along without being looked at.
             d["keyring"]["version"] = 2;
             d["keyring"]["kdf"] = "qualquer";
         },
         true},
        {"no recovery", [](Json& d) { d["keyring"].erase("recovery"); }, false},
        {"envelope extra key", [](Json& d) { d["keyring"]["recovery"]["tag"] = "x"; }, false},
        {"envelope version 2", [](Json& d) { d["keyring"]["wrapped"]["version"] = 2; }, false},
        {"envelope other algorithm", [](Json& d) { d["keyring"]["recovery"]["algorithm"] = "aes256gcm"; }, false},
        {"nonce of 23 bytes", [&](Json& d) { item(d)["envelope"]["nonce"] = sampleBase64(23); }, false},
        {"ciphertext of 15 bytes", [&](Json& d) { item(d)["envelope"]["ciphertext"] = sampleBase64(15); }, false},
        {"ciphertext of 16 bytes", [&](Json& d) { item(d)["envelope"]["ciphertext"] = sampleBase64(16); }, true},
        {"ciphertext of 1 MiB", [&](Json& d) { item(d)["envelope"]["ciphertext"] = sampleBase64(1048576); }, true},
        {"ciphertext of 1 MiB + 1", [&](Json& d) { item(d)["envelope"]["ciphertext"] = sampleBase64(1048577); }, false},
        {"ciphertext with stray bits past its data",
         [&](Json& d) { item(d)["envelope"]["ciphertext"] = "WlpaWlpaWlpaWlpaWlpaWh=="; }, false},
        {"ciphertext without padding",
         [&](Json& d) { item(d)["envelope"]["ciphertext"] = "WlpaWlpaWlpaWlpaWlpaWlpaWg"; }, false},
        {"items not a list", [](Json& d) { d["items"] = Json::object(); }, false},
        {"10 000 items", [](Json& d) { d["items"] = sampleCacheDocument(10000)["items"]; }, true},
        {"10 001 items", [](Json& d) { d["items"] = sampleCacheDocument(10001)["items"]; }, false},
        {"item extra key", [&](Json& d) { item(d)["collection"] = "x"; }, false},
        {"item id upper case", [&](Json& d) { item(d)["id"] = "00000000-0000-4000-8000-00000000000A"; }, false},
        {"item id repeated", [](Json& d) { d["items"][1]["id"] = d["items"][0]["id"]; }, false},
        {"revision 0", [&](Json& d) { item(d)["revision"] = 0; }, false},
        {"revision 1.5", [&](Json& d) { item(d)["revision"] = 1.5; }, false},
        {"deleted 1", [&](Json& d) { item(d)["deleted"] = 1; }, false},
        {"deleted missing", [&](Json& d) { item(d).erase("deleted"); }, false},
        {"item under another key", [&](Json& d) { item(d)["key_id"] = "33333333-3333-4333-8333-333333333333"; }, false},
    };
    // Three items, because the repeated-id case needs a second one to copy the first one's id
    // into.
    const Json base = sampleCacheDocument(3);
    for (const auto& c : cases) {
        // A fresh copy for each case keeps edits from piling up; otherwise the first invalid edit
        // would make all later cases fail validation too.
        Json document = base;
        c.edit(document);
        EXPECT_EQ(failureText([&] { VaultCache::validate(document); }), c.valid ? QString() : kInvalid) << c.name;
    }
}

TEST(VaultCacheWrite, ReplacesTheFileAndKeepsThePreviousCopy) {
    QTemporaryDir dir;
    const VaultCache cache(dir.filePath("support/ferrovane")); // folders made on the way
    const Json first = sampleCacheDocument(2);
    Json second = sampleCacheDocument(5);
    // Members a version 2 keyring carries unchecked are stored as they are, escapes and all.
    second["keyring"]["version"] = 2;
    // Quotes, a backslash, an accent, a new line, a negative fraction and a null: values that a
    // writer with its own JSON output could easily render differently from dumpJson.
    second["keyring"]["kdf"] = {{"nota", "aspas \" e barra \\ e acento é\n"}, {"n", -1.5}, {"x", nullptr}};

    // The first write has no earlier copy to set aside, so no previous file may appear; the second
    // write is the one that creates it.
    cache.write(first);
    EXPECT_FALSE(QFile::exists(cache.previousPath()));
    cache.write(second);

    // Bytes are compared here rather than parsed values, so a difference in spacing, escaping or
    // member order would show as well.
    EXPECT_EQ(fileText(cache.filePath()), dumpJson(second));
    EXPECT_EQ(fileText(cache.previousPath()), dumpJson(first));
    // A finished write leaves no pending file. The crash test relies on this when it takes a
    // pending file as the sign of an interrupted write.
    EXPECT_FALSE(QFile::exists(cache.pendingPath()));
    EXPECT_EQ(cache.read(), second);
    // The mask keeps only the read bits of group and others; neither may be set on the stored
    // copy.
    EXPECT_EQ(QFile::permissions(cache.filePath()) & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST(VaultCacheWrite, ARefusedWriteLeavesTheCopyUntouched) {
    QTemporaryDir dir;
    const VaultCache cache(dir.path());
    const Json kept = sampleCacheDocument(2);
    cache.write(kept);

    Json invalid = sampleCacheDocument(3);
    invalid["user_id"] = "nobody";
    // Every envelope at its largest: valid, but far over the size limit once written.
    const Json oversized = sampleCacheDocument(17, 1048576);

    EXPECT_EQ(failureText([&] { cache.write(invalid); }), kInvalid);
    // Each 1048576-byte ciphertext takes 1398104 Base64 characters, so 17 of them come to about
    // 23.8 million, over the 16777216 bytes of 16 MiB. Each item on its own is still within its
    // limit.
    EXPECT_EQ(failureText([&] { cache.write(oversized); }), kTooLarge);
    EXPECT_EQ(fileText(cache.filePath()), dumpJson(kept));
    // A refusal has to come before the current copy is set aside. If either write had begun the
    // replacement first, the kept copy would now be at the previous path.
    EXPECT_FALSE(QFile::exists(cache.previousPath()));
}

TEST(VaultCacheRead, RefusesWhatIsNotAValidCopy) {
    QTemporaryDir dir;
    const VaultCache cache(dir.path());
    // No file at all is an empty result and not a failure. This has to be checked before the loop
    // below puts a file at that path.
    EXPECT_EQ(cache.read(), std::nullopt);

    // The deeply nested row expects an ordinary refusal, not an exhausted stack. The oversized row
    // holds only spaces, which are not JSON either, so getting the size message shows that the
    // size is checked before the content.
    const struct Case {
        const char* name;
        QByteArray contents;
        QString failure;
    } cases[] = {
        {"not JSON", "cofre", kInvalid},
        {"a list", "[]", kInvalid},
        {"nested too deep", QByteArray(200000, '['), kInvalid},
        {"breaks a rule", QByteArray::fromStdString(dumpJson(Json{{"format", "ferrovane.cache.v1"}})), kInvalid},
        {"over 16 MiB", QByteArray(VaultCache::kMaxBytes + 1, ' '), kTooLarge},
    };
    for (const auto& c : cases) {
        writeFile(cache.filePath(), c.contents);
        EXPECT_EQ(failureText([&] { (void)cache.read(); }), c.failure) << c.name;
    }
}

TEST(VaultCacheCrash, AWriterKilledAtRandomLeavesTheOldOrTheNewCopy) {
    QTemporaryDir dir;
    const VaultCache cache(dir.path());
    // These sizes must stay equal to those in the writer program. The two processes share no data,
    // only the same deterministic builder, and the comparison below is by bytes.
    const std::string copies[] = {dumpJson(sampleCacheDocument(200, 1024)), dumpJson(sampleCacheDocument(300, 1024))};
    // The seed changes with each run and is printed on failure, so the same sequence of delays can
    // be tried again, though the exact moment of the kill still depends on the machine.
    const auto seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, 40);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int interrupted = 0;

    // The deadline is looked at between rounds, so a slow machine does fewer rounds instead of
    // failing; a round already begun runs to its end.
    for (int round = 0; round < 25 && std::chrono::steady_clock::now() < deadline; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(VAULT_CACHE_WRITER), {dir.path()});
        // Output from the writer means its first copy is in place, so from here on a missing file
        // is an error and not a slow start. Later rounds start over whatever the last killed
        // writer left behind.
        ASSERT_TRUE(writer.waitForReadyRead(10000)) << "the writer never finished its first copy";
        QThread::msleep(static_cast<unsigned long>(delayMs(random)));
        writer.kill(); // SIGKILL: no handler, no cleanup
        // The process must be gone before the files are examined, or it could still be changing
        // them.
        writer.waitForFinished(5000);

        // The writer had completed at least one write this round, which clears any older pending
        // file, so one found now comes from this kill. It is counted and not asserted, since no
        // round is sure to hit that moment.
        if (QFile::exists(cache.pendingPath())) ++interrupted;
        const std::string text = fileText(cache.filePath());
        // A missing file matches neither copy, so this also catches a gap in which the old copy is
        // already moved away and the new one not yet in place.
        ASSERT_TRUE(text == copies[0] || text == copies[1]) << "torn copy in round " << round << ", seed " << seed;
        ASSERT_NO_THROW((void)cache.read()) << "round " << round << ", seed " << seed;
    }
    // Kept in the test report: a count of zero means the run passed without a kill seen in the
    // middle of a write.
    RecordProperty("rounds_killed_mid_write", interrupted);
}

} // namespace
