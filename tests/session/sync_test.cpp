// Sync and item saving through the vault session: against the reference server over HTTPS (with
// pages of two changes, so every sync crosses pages), and against a scripted server for answers
// the reference server never gives.

#include "fixtures/run_task.h"
#include "fixtures/scripted_prompts.h"
#include "fixtures/test_server.h"
#include "core/failures.h"
#include "fixtures/scripted_server.h"
#include "session/vault_session.h"
#include "storage/vault_cache.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <array>
#include <gtest/gtest.h>

namespace {

const char* const kPassword = "senha de entrada";

// The text of the failure of kind Kind that f raises; "none" when it succeeds.
template <typename Kind> QString failureOf(const std::function<void()>& f) {
    // Only Kind and types derived from it are caught. A failure of another type leaves this
    // function and fails the test, so comparing the text also checks the type of the failure.
    try {
        f();
    } catch (const Kind& failure) {
        return failure.text();
    }
    return QStringLiteral("none");
}

std::string fileText(const QString& path) {
    QFile file(path);
    // The marker keeps a file that can't be opened apart from an empty one, which gives "".
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<missing>";
}

// What a person sees of the items: id, revision, trash flag and title, in list order.
using Row = std::tuple<std::string, qint64, bool, std::string>;
std::vector<Row> rowsOf(const Json& items) {
    std::vector<Row> rows;
    // A missing title becomes "", but an id or revision of the wrong type throws, so a malformed
    // item fails the test instead of giving a plausible row.
    for (const Json& item : items)
        rows.emplace_back(item["id"].get<std::string>(), item["revision"].get<qint64>(), jsonFlag(item["deleted"]),
                          item["data"].value("title", ""));
    return rows;
}

Json entry(const std::string& title) {
    return {{"schema", 2}, {"kind", "login"}, {"title", title}};
}

// Gives each test its own session, crypto and temporary folder, while one reference server is
// shared by the suite. Tests stay apart on that server because each openNewVault call adds a new
// account. The usual path is openNewVault, then save, then a look at items() or at the offline
// copy in the support folder. The test keeps its own vault key besides the one it gives the
// session, so it can open envelopes independently of the session's state.
class SyncTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new TestServer({"--page-size", "2"}); }
    static void TearDownTestSuite() {
        // The pointer is static and the derived suite uses the same one. Each suite deletes its
        // server here, and the next suite's set-up assigns a new one.
        delete server;
        server = nullptr;
    }

    // A vault session talking to baseUrl, keeping its offline copy in supportDirectory.
    void makeSession(const QString& baseUrl, const QString& supportDirectory) {
        // The certificate file comes from the reference server even when baseUrl names the
        // scripted one, so the suite's server must exist before any session is made. Calling this
        // again replaces the session.
        AppSettings settings;
        settings.apiBaseUrl = baseUrl;
        settings.websiteUrl = QStringLiteral("https://ferrovane.example");
        settings.appIdentifier = QStringLiteral("test.ferrovane.sync");
        settings.extraCaFile = server->caFile();
        settings.supportDirectory = supportDirectory;
        session = std::make_unique<VaultSession>(crypto, settings, nullptr, prompts);
    }

    // Signs a new account in on the reference server and creates its vault, as a first device does.
    void openNewVault(QString supportDirectory = {}) {
        makeSession(server->baseUrl(), supportDirectory.isEmpty() ? support.path() : supportDirectory);
        // The counter is static and never reset, so two tests of the same run can't ask the shared
        // server for the same email.
        const QString email = QStringLiteral("sync-%1@example.com").arg(++accounts);
        // userId must be set before the first call of vault(), which creates the key and keyring
        // for that user and then keeps them.
        userId = server->addAccount(email, kPassword, TestServer::kAuthenticatorSecret);
        const Json granted =
            runTask(session->api("/auth/login", "POST",
                                Json{{"email", email.toStdString()},
                                     {"password", kPassword},
                                     {"otp", server->authenticatorCode(TestServer::kAuthenticatorSecret).toStdString()},
                                     {"device_name", "Ferrovane em macos"}}));
        session->acceptSession(QString::fromStdString(granted["token"].get<std::string>()), userId);
        // initializeVault puts the keyring on the server. openVault then hands the same keyring
        // and a copy of the key to the session, so that what later syncs fetch matches what the
        // session holds.
        runTask(session->initializeVault(vault().keyring, vault().vaultKey));
        openVault();
    }

    // The vault key and keyring this test's account uses, made on first use.
    VaultCrypto::NewVault& vault() {
        // Made once and kept: a later change of userId would not remake it, and envelopes labelled
        // with the new id would no longer belong to the user the keyring was made for.
        if (!newVault) newVault.emplace(crypto.createDevice(userId));
        return *newVault;
    }
    QString keyId() { return QString::fromStdString(vault().keyring["key_id"].get<std::string>()); }

    // Gives the session the keyring and a copy of the vault key.
    void openVault() {
        session->acceptKeyring(vault().keyring);
        session->openVault(keyCopy());
    }

    SecureKey keyCopy() {
        // The key bytes are reachable only inside the callback, so the copy is built there and
        // returned through read. The test's own key stays in newVault, where open() and change()
        // still need it.
        return vault().vaultKey.read([&](std::span<const unsigned char, SecureKey::kSize> bytes) {
            std::array<unsigned char, SecureKey::kSize> copy;
            std::copy(bytes.begin(), bytes.end(), copy.begin());
            return crypto.secureCopy(copy);
        });
    }

    // This refers to the live session state, so its contents change with a sync or a lock. Tests
    // that compare before and after take a Json copy first.
    const Json& items() const { return session->state().items; }

    void save(const std::string& title, std::optional<Json> existing = {}, bool deleted = false) {
        // Without an existing item this creates one. With one, its id and revision decide which
        // item is replaced and which revision the server must still have.
        runTask(session->saveItem(entry(title), std::move(existing), deleted));
    }

    // The record in an envelope, opened under the label of an item revision.
    Json open(const Json& envelope, const std::string& itemId, qint64 revision) {
        // The label ties the envelope to user, item, key and revision. An envelope sealed for
        // revision 1 therefore fails to decrypt when opened as revision 2, which makes a
        // successful open a check of all four.
        const SecretBytes plaintext =
            crypto.decrypt(envelope, vault().vaultKey,
                           VaultCrypto::itemAAD(userId, QString::fromStdString(itemId), keyId(), revision));
        return parseJson(plaintext.text());
    }

    static inline TestServer* server = nullptr;
    static inline int accounts = 0;
    VaultCrypto crypto;
    QTemporaryDir support;
    QString userId;
    std::optional<VaultCrypto::NewVault> newVault;
    ScriptedPrompts prompts;
    // Declared last so that it is destroyed first, while the crypto, prompts and folder it was
    // given still exist.
    std::unique_ptr<VaultSession> session;
};

TEST_F(SyncTest, ItemsKeepTheirFirstPositionWithTheirLatestVersionAndTrashStays) {
    openNewVault();
    save("A");
    save("B");
    const std::string a = items()[0]["id"], b = items()[1]["id"];
    save("A2", items()[0]);
    save("B", items()[1], true);

    // Four saves leave two rows. The edit takes a from revision 1 to 2 without moving it behind b,
    // and trashing b also makes a revision 2 that stays in the list with its flag set.
    EXPECT_EQ(rowsOf(items()), (std::vector<Row>{{a, 2, false, "A2"}, {b, 2, true, "B"}}));

    // The offline copy holds the same items sealed, in the same order, and the sync time.
    const VaultCache cache(support.path());
    const auto copy = cache.read();
    ASSERT_TRUE(copy);
    EXPECT_EQ((*copy)["user_id"], userId.toStdString());
    EXPECT_EQ((*copy)["keyring"]["key_id"], keyId().toStdString());
    ASSERT_EQ((*copy)["items"].size(), 2u);
    EXPECT_EQ((*copy)["items"][0]["id"], a);
    EXPECT_EQ((*copy)["items"][1]["deleted"], true);
    // Opening under revision 2 shows that the copy holds the latest envelope and not the one first
    // saved.
    EXPECT_EQ(open((*copy)["items"][0]["envelope"], a, 2)["title"], "A2");
    ASSERT_TRUE(session->state().syncedAt);
    EXPECT_EQ(QString::fromStdString((*copy)["synced_at"]), session->state().syncedAt->toString(Qt::ISODateWithMs));
    EXPECT_TRUE(QString::fromStdString((*copy)["synced_at"]).endsWith('Z'));
    // Several writes have happened by now, so the copy before the last one must be kept, and no
    // pending file may be left once a write is complete.
    EXPECT_TRUE(QFile::exists(cache.previousPath()));
    EXPECT_FALSE(QFile::exists(cache.pendingPath()));
}

TEST_F(SyncTest, ANewItemIsSealedForRevisionOneAndAnEditForTheNextRevision) {
    openNewVault();
    save("novo");
    // Reads the server's change log directly, so the check covers the envelope that was really
    // sent and not the session's decrypted view of it.
    const Json log = runTask(session->api("/sync/changes?cursor=0"));
    const std::string id = log["changes"][0]["item_id"];
    EXPECT_EQ(open(log["changes"][0]["envelope"], id, 1)["title"], "novo");

    // items()[0] is read again on each pass, so every edit starts from the revision the last one
    // produced: 1 to 2, 2 to 3, 3 to 4. Holding on to the first item would make the second edit
    // stale.
    for (const char* title : {"r2", "r3", "r4"})
        save(title, items()[0]);
    ASSERT_EQ(items()[0]["revision"], 4);
    // The server takes the edit only with "If-Match" naming revision 4.
    save("r5", items()[0]);
    EXPECT_EQ(rowsOf(items()), (std::vector<Row>{{id, 5, false, "r5"}}));
}

TEST_F(SyncTest, AStaleEditFailsWithTheServersMessageAndTheNextSyncShowsTheServersVersion) {
    openNewVault();
    save("original");
    // A real copy is needed here: it stays at revision 1 while the next save moves the server to
    // 2, which makes the following edit with it a conflict.
    const Json stale = items()[0];
    save("de outro aparelho", stale);

    EXPECT_EQ(failureOf<ServerFailure>([&] { runTask(session->saveItem(entry("atrasado"), stale, false)); }),
              "O item foi alterado em outro aparelho. Sincronize e tente novamente.");
    runTask(session->sync());
    EXPECT_EQ(rowsOf(items()), (std::vector<Row>{{stale["id"], 2, false, "de outro aparelho"}}));
}

TEST_F(SyncTest, AChangedServerKeyStopsTheSyncAndLeavesItemsAlone) {
    openNewVault();
    save("A");
    const Json before = items();
    Json otherKeyring = vault().keyring;
    otherKeyring["key_id"] = "00000000-0000-4000-8000-000000000001";
    // The session's keyring is changed and the server's is left as it was. For the sync this is
    // the same mismatch as a key replaced on the server.
    session->acceptKeyring(otherKeyring);

    EXPECT_EQ(failureOf<MessageFailure>([&] { runTask(session->sync()); }),
              "A chave do cofre mudou. Abra o cofre novamente.");
    EXPECT_EQ(items(), before);
}

TEST_F(SyncTest, ALockWhileTheServerIsAskedLeavesNoItems) {
    openNewVault();
    save("A");
    ASSERT_EQ(items().size(), 1u);
    auto syncing = session->sync(); // now waiting for the server
    // The lock falls between the request and its answer. The answer must not bring items back into
    // a locked session, and the sync must still end without a failure.
    session->lock();
    runTask(std::move(syncing));
    EXPECT_TRUE(items().empty());
}

TEST_F(SyncTest, OfflineModeRebuildsItemsFromTheCopyAndNeverWritesIt) {
    openNewVault();
    // A new vault has no offline copy until something has been synced, so offline entry is refused
    // here.
    EXPECT_EQ(failureOf<MessageFailure>([&] { session->offlineEntry(); }),
              "Entre na conta e sincronize seu cofre antes de usar o acesso offline.");
    save("A");
    save("B");
    const Json online = items();
    const VaultCache cache(support.path());
    // Two saves were made so that there is a previous copy as well. Both texts are taken now, to
    // show later that the offline sync changes neither file.
    const std::string copy = fileText(cache.filePath()), previous = fileText(cache.previousPath());

    session->lock();
    // A copy that belongs to another user must be refused; with the right user and key id the next
    // call accepts it.
    EXPECT_THROW(session->offlineEntry(QStringLiteral("00000000-0000-4000-8000-00000000000f")), MessageFailure);
    session->offlineEntry(userId, keyId());
    session->openVault(keyCopy());
    EXPECT_TRUE(session->state().offline);
    // Opening the vault offline decrypts nothing yet. The items appear only after the sync, which
    // in this mode reads the copy.
    EXPECT_TRUE(session->state().items.empty());
    runTask(session->sync());

    EXPECT_EQ(items(), online);
    EXPECT_EQ(fileText(cache.filePath()), copy);
    EXPECT_EQ(fileText(cache.previousPath()), previous);
    EXPECT_EQ(failureOf<StateFailure>([&] { runTask(session->saveItem(entry("C"), std::nullopt, false)); }),
              "Conecte-se à conta para salvar alterações. O acesso offline permite leitura e cópia.");
}

TEST_F(SyncTest, SavesNeedAnOpenVaultAndAreCountedWhileInFlight) {
    openNewVault();
    auto save = session->saveCallback();
    auto saving = save(entry("A"), std::nullopt, false);
    // The count rises as soon as the callback is called, before the test runs the task to its end,
    // so a save is visible from its very start.
    EXPECT_EQ(session->state().pendingSaves, 1);
    runTask(std::move(saving));
    EXPECT_EQ(session->state().pendingSaves, 0);
    EXPECT_EQ(items().size(), 1u);

    session->lock();
    EXPECT_EQ(failureOf<StateFailure>([&] { runTask(save(entry("B"), std::nullopt, false)); }), "Desbloqueie o cofre.");
    // A refused save must not leave the count raised, or the session would seem to have a save in
    // flight for good.
    EXPECT_EQ(session->state().pendingSaves, 0);
}

TEST_F(SyncTest, AnUpdateWaitsForASaveInFlightAndLocksOnceItHasFinished) {
    openNewVault();
    auto save = session->saveCallback();
    auto saving = save(entry("A"), std::nullopt, false);
    // With a save pending the answer is false and the vault keeps its key, because locking now
    // could cut the save off. Once the save has finished, the same call answers true and locks.
    EXPECT_FALSE(runTask(session->prepareForUpdate()));
    EXPECT_TRUE(session->state().hasVaultKey());
    runTask(std::move(saving));
    EXPECT_TRUE(runTask(session->prepareForUpdate()));
    EXPECT_FALSE(session->state().hasVaultKey());
    EXPECT_TRUE(items().empty());
}

TEST_F(SyncTest, AnOfflineCopyThatCannotBeWrittenIsANoticeUnlessRequired) {
    // The folder for the copy is taken by a file.
    const QString blocked = support.filePath("blocked");
    // Opening for writing creates an ordinary file, so the folder "blocked/support" can't be made
    // beneath it and every write of the copy fails.
    ASSERT_TRUE(QFile(blocked).open(QIODevice::WriteOnly));
    openNewVault(blocked + "/support");

    save("A");
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(session->state().message,
              "Cofre sincronizado. O cache offline não pôde ser atualizado neste dispositivo.");
    EXPECT_FALSE(session->state().syncedAt);
    // The same write failure that was only a notice after the save becomes an exception when the
    // caller passes true to demand the copy.
    EXPECT_EQ(failureOf<MessageFailure>([&] { runTask(session->sync(true)); }),
              "Não foi possível gravar o cofre local.");
}

// The vault session against a scripted server that speaks for one made-up account.
class ScriptedSyncTest : public SyncTest {
protected:
    // No login takes place: the session is given a token and user directly. The order matters:
    // userId comes before the first vault() call, and the scripted server before makeSession,
    // which needs its address.
    ScriptedSyncTest() {
        userId = QStringLiteral("abcdef01-2345-4678-89ab-cdef01234567");
        scripted = std::make_unique<ScriptedServer>(
            *server, [this](const ScriptedServer::Request& request) { return answer(request); });
        makeSession(scripted->baseUrl(), support.path());
        session->acceptSession(QStringLiteral("token"), userId);
        openVault();
    }

    ScriptedServer::Answer answer(const ScriptedServer::Request& request) {
        const QString target = QString::fromLatin1(request.target);
        if (target.endsWith("/vault/keys"))
            return ScriptedServer::reply(
                200, QByteArray::fromStdString(Json{{"keyring", servedKeyring.value_or(vault().keyring)}}.dump()));
        if (target.contains("/sync/changes")) {
            // A cursor with no page set gets an empty page that repeats the cursor and asks for no
            // more, which ends the sync. A test therefore only sets the pages it cares about.
            const int cursor = QUrlQuery(QUrl(target)).queryItemValue("cursor").toInt();
            const Json page =
                pages.value(cursor, Json{{"changes", Json::array()}, {"cursor", cursor}, {"has_more", false}});
            return ScriptedServer::reply(200, QByteArray::fromStdString(page.dump()));
        }
        // Writes are accepted but not added to pages, so a saved item doesn't show up in a later
        // sync unless the test lists it.
        if (target.contains("/vault/items")) return ScriptedServer::reply(request.method == "POST" ? 201 : 200, "{}");
        return ScriptedServer::reply(404, R"({"error":{"message":"?"}})");
    }

    // A change as the server lists it, sealed with key for the given label revision.
    Json change(const std::string& id, qint64 revision, const Json& record, const SecureKey* key = nullptr,
                std::optional<qint64> labelRevision = {}) {
        // The view passed to encrypt doesn't own its bytes, so the text needs a name that outlives
        // the call.
        const std::string text = record.dump();
        // The listed revision and the sealed one can differ: change(b, 2, record, nullptr, 1)
        // claims revision 2 with an envelope labelled 1. The key id is the vault's own even when
        // another key does the sealing.
        return {{"item_id", id},
                {"revision", revision},
                {"key_id", keyId().toStdString()},
                {"envelope", crypto.encrypt(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                            key ? *key : vault().vaultKey,
                                            VaultCrypto::itemAAD(userId, QString::fromStdString(id), keyId(),
                                                                 labelRevision.value_or(revision)))},
                {"deleted", false}};
    }

    Json page(Json changes, qint64 cursor, bool more) {
        return {{"changes", std::move(changes)}, {"cursor", cursor}, {"has_more", more}};
    }

    QStringList requestedTargets() const {
        QStringList targets;
        for (const auto& request : scripted->requests())
            targets << QString::fromLatin1(request.target);
        return targets;
    }

    const std::string a = "aaaaaaaa-0000-4000-8000-000000000000";
    const std::string b = "bbbbbbbb-0000-4000-8000-000000000000";
    QMap<int, Json> pages; // by the cursor they answer
    std::optional<Json> servedKeyring; // the vault's own unless set
    // Declared after pages and servedKeyring, which its answers read, so that it is destroyed
    // before them.
    std::unique_ptr<ScriptedServer> scripted;
};

// A keyring whose recovery copy is not the vault's would let whoever sealed it open the vault: it
// is neither taken nor written to the offline copy.
TEST_F(ScriptedSyncTest, AKeyringWithAnotherRecoveryCopyIsRefused) {
    pages[0] = page({change(a, 1, entry("A1"))}, 1, false);
    runTask(session->sync());
    const Json before = items();
    const Json copied = *session->getCache().read();

    Json otherCopy = vault().keyring;
    otherCopy["recovery"] = crypto.encrypt(QByteArrayView("outra"), SecureKey::random(), QStringLiteral("x"));
    // Has the same members and values in another order. Json keeps member order, and this keyring
    // must be refused too: the recovery copy has to match in order as well as in content.
    Json reordered = vault().keyring;
    reordered["recovery"] = Json::object();
    for (const char* member : {"ciphertext", "nonce", "algorithm", "version"})
        reordered["recovery"][member] = vault().keyring["recovery"][member];
    Json withoutCopy = vault().keyring;
    withoutCopy.erase("recovery");
    for (const Json& keyring : {otherCopy, reordered, withoutCopy}) {
        servedKeyring = keyring;
        EXPECT_EQ(failureOf<MessageFailure>([&] { runTask(session->sync()); }), "Resposta inválida do servidor.")
            << keyring.dump();
        // Each round checks the session's keyring, the items and the file, since a refused keyring
        // must reach none of them. The session is kept from round to round, so a trace left by one
        // would show in the next.
        EXPECT_EQ(*session->state().keyring, vault().keyring);
        EXPECT_EQ(items(), before);
        EXPECT_EQ(*session->getCache().read(), copied) << "the offline copy keeps the vault's keyring";
    }
}

TEST_F(ScriptedSyncTest, PagesFollowTheCursorAlsoThroughEmptyPages) {
    pages[0] = page({change(a, 1, entry("A1"))}, 1, true);
    pages[1] = page(Json::array(), 5, true);
    // An empty page that still asks for more must not end the sync. The cursor goes 0, 1, 5 and
    // then stops at 7, which is never requested because that page asks for no more.
    pages[5] = page({change(b, 1, entry("B1")), change(a, 2, entry("A2"))}, 7, false);

    runTask(session->sync());

    EXPECT_EQ(rowsOf(items()), (std::vector<Row>{{a, 2, false, "A2"}, {b, 1, false, "B1"}}));
    EXPECT_EQ(requestedTargets(), (QStringList{"/api/v1/vault/keys", "/api/v1/sync/changes?cursor=0",
                                               "/api/v1/sync/changes?cursor=1", "/api/v1/sync/changes?cursor=5"}));
}

TEST_F(ScriptedSyncTest, APageThatAsksForMoreWithoutMovingTheCursorFailsInsteadOfLooping) {
    pages[0] = page({change(a, 1, entry("A1"))}, 1, false);
    runTask(session->sync());
    const Json before = items();

    pages[0] = page({change(a, 1, entry("A1"))}, 1, true);
    // The request for cursor 1 is answered with cursor 1 and more to come, so following it would
    // repeat the same request forever.
    pages[1] = page(Json::array(), 1, true);
    EXPECT_THROW(runTask(session->sync()), MessageFailure);
    EXPECT_EQ(items(), before);
}

TEST_F(ScriptedSyncTest, OneItemThatCannotBeTakenFailsTheWholeSync) {
    pages[0] = page({change(a, 1, entry("A1"))}, 1, false);
    runTask(session->sync());
    const Json before = items();

    const SecureKey otherKey = crypto.randomKey();
    // Only the stated key id is altered; the envelope is still sealed with the vault key, so the
    // refusal must come from comparing ids and not from decryption.
    Json foreign = change(b, 1, entry("B"));
    foreign["key_id"] = "00000000-0000-4000-8000-00000000000e";
    Json upperCaseId = change("BBBBBBBB-0000-4000-8000-000000000000", 1, entry("B"));
    Json textFlag = change(b, 1, entry("B"));
    textFlag["deleted"] = "false";
    Json extraEnvelopeMember = change(b, 1, entry("B"));
    extraEnvelopeMember["envelope"]["note"] = "x";
    Json deep = entry("B");
    // Wraps the record in 200 further objects, each holding the last one under "n". It is sealed
    // correctly, so the depth can only be noticed after decryption.
    for (int level = 0; level < 200; ++level)
        deep = Json{{"n", std::move(deep)}};
    // failure is a failureOf instance chosen per case, so each row fixes the type of the exception
    // along with its text.
    const struct Case {
        const char* name;
        Json changes;
        std::function<QString(const std::function<void()>&)> failure;
        QString expected;
    } cases[] = {
        {"sealed under a foreign key id", Json::array({foreign}), failureOf<MessageFailure>,
         "Chave do item não corresponde ao cofre."},
        {"an envelope another key sealed", Json::array({change(b, 1, entry("B"), &otherKey)}), failureOf<CryptoFailure>,
         "Falha criptográfica."},
        {"sealed for another revision", Json::array({change(b, 2, entry("B"), nullptr, 1)}), failureOf<CryptoFailure>,
         "Falha criptográfica."},
        {"a record nested too deep", Json::array({change(b, 1, deep)}), failureOf<MessageFailure>,
         "JSON com aninhamento excessivo."},
        {"changes that are not a list", Json::object(), failureOf<MessageFailure>, "Resposta inválida do servidor."},
        // A server must not roll an item back, nor hand over what the offline copy refuses to keep.
        {"an older revision after a newer one", Json::array({change(a, 3, entry("A3")), change(a, 2, entry("A2"))}),
         failureOf<MessageFailure>, "Resposta inválida do servidor."},
        {"the same revision twice", Json::array({change(a, 1, entry("A1 again"))}), failureOf<MessageFailure>,
         "Resposta inválida do servidor."},
        {"revision 0", Json::array({change(b, 0, entry("B"))}), failureOf<MessageFailure>,
         "Resposta inválida do servidor."},
        {"an upper-case id", Json::array({upperCaseId}), failureOf<MessageFailure>, "Resposta inválida do servidor."},
        {"a deleted flag given as text", Json::array({textFlag}), failureOf<MessageFailure>,
         "Resposta inválida do servidor."},
        {"an envelope with a member more", Json::array({extraEnvelopeMember}), failureOf<MessageFailure>,
         "Resposta inválida do servidor."},
    };
    for (const auto& c : cases) {
        // Each list starts with the valid change that is already known, so the bad one comes after
        // something acceptable. For "the same revision twice" the sync sees a at revision 1 and
        // then a at revision 1 again. The case that is not a list replaces the whole value.
        Json changes = Json::array({change(a, 1, entry("A1"))});
        if (c.changes.is_array())
            changes.insert(changes.end(), c.changes.begin(), c.changes.end());
        else
            changes = c.changes;
        pages[0] = page(changes, 2, false);
        EXPECT_EQ(c.failure([&] { runTask(session->sync()); }), c.expected) << c.name;
        // Nothing from the page may be kept, not even its valid part. The next case relies on
        // this, as it uses the same session.
        EXPECT_EQ(items(), before) << c.name;
    }
}

TEST_F(ScriptedSyncTest, SavesSendTheSealedItemWithItsConditions) {
    runTask(session->saveItem(entry("novo"), std::nullopt, false));
    // This item was never synced: the revision 4 given here is enough to form the condition and
    // the new label.
    runTask(
        session->saveItem(entry("editado"), Json{{"id", a}, {"revision", 4}, {"deleted", false}, {"data", {}}}, true));

    std::vector<ScriptedServer::Request> writes;
    // A save also leads to sync requests, so only the requests to the items path are kept, in the
    // order they were sent.
    for (const auto& request : scripted->requests()) {
        if (request.target.contains("/vault/items")) writes.push_back(request);
    }
    ASSERT_EQ(writes.size(), 2u);
    // The fixed 4 is the version digit of a random UUID, and the group after it must start with 8,
    // 9, a or b.
    static const QRegularExpression uuid4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

    const auto& created = writes[0];
    const Json posted = Json::parse(created.body.toStdString());
    EXPECT_EQ(created.method, "POST");
    EXPECT_EQ(created.target, "/api/v1/vault/items");
    EXPECT_FALSE(created.header("If-Match"));
    EXPECT_TRUE(uuid4.match(QString::fromLatin1(created.header("Idempotency-Key").value_or(""))).hasMatch());
    // Json keeps the order of the body, so this comparison checks the order of the members and
    // also that there are no extra ones.
    std::vector<std::string> keys;
    for (const auto& [key, value] : posted.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "key_id", "envelope", "deleted"}));
    EXPECT_TRUE(uuid4.match(QString::fromStdString(posted["id"])).hasMatch());
    EXPECT_EQ(posted["key_id"], keyId().toStdString());
    EXPECT_EQ(posted["deleted"], false);
    EXPECT_EQ(open(posted["envelope"], posted["id"], 1), entry("novo"));

    const auto& edited = writes[1];
    const Json put = Json::parse(edited.body.toStdString());
    EXPECT_EQ(edited.method, "PUT");
    EXPECT_EQ(edited.target, QByteArray::fromStdString("/api/v1/vault/items/" + a));
    EXPECT_EQ(edited.header("If-Match"), "4");
    // Each save needs a key of its own; a shared one could make the edit look like a repeat of the
    // creation.
    EXPECT_NE(edited.header("Idempotency-Key"), created.header("Idempotency-Key"));
    keys.clear();
    for (const auto& [key, value] : put.items())
        keys.push_back(key);
    // An edit names its item in the path, so the body has no id.
    EXPECT_EQ(keys, (std::vector<std::string>{"key_id", "envelope", "deleted"}));
    EXPECT_EQ(put["deleted"], true);
    // The condition names the revision being replaced, 4, while the envelope is sealed for the one
    // the edit creates, 4 + 1 = 5.
    EXPECT_EQ(open(put["envelope"], a, 5), entry("editado"));
}

} // namespace
