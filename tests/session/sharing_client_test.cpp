// The sharing client against the reference server over HTTPS, with real accounts and vaults: the
// handshake of invitation, trust and grant done as the screens do it, refresh and its failures,
// creating, re-keying and saving, and what dispose frees. And against a scripted server that
// swaps an owner's identity for another valid one.

#include "core/failures.h"
#include "fixtures/key_leak_test.h"
#include "fixtures/run_task.h"
#include "fixtures/scripted_prompts.h"
#include "fixtures/scripted_server.h"
#include "fixtures/test_server.h"
#include "fixtures/test_settings.h"
#include "net/api_client.h"
#include "session/sharing_client.h"
#include "session/sharing_handshake.h"
#include "session/vault_session.h"
#include "session/workspace_scopes.h"
#include "vault/entry.h"

#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

const char* const kPassword = "senha de entrada";

struct Request {
    QString path;
    QString method;
    std::optional<Json> body;
};

// One person: a signed-in vault session with an open vault, and the sharing client the workspace
// would make from it. Every request the client sends is recorded.
struct Person : SharingParty {
    QString userId;
    QTemporaryDir support;
    ScriptedPrompts prompts;
    std::unique_ptr<VaultSession> ownSession;
    std::vector<Request> sent;
    // When set, answers the client's requests in the session's place.
    SharingClient::Api detour;

    // The client holds the session's vault key, so it goes first.
    ~Person() { sharing.reset(); }

    SharingClient::Api api() {
        return [this](QString path, QString method, std::optional<Json> body) {
            sent.push_back({path, method, body});
            if (detour) return detour(std::move(path), std::move(method), std::move(body));
            return session->api(std::move(path), std::move(method), std::move(body));
        };
    }
    Json save(const Json& data, std::optional<Json> existing = {}) {
        runTask(session->saveItem(normalizeEntry(data), std::move(existing), false));
        return personal().back();
    }
};

class SharingClientTest : public KeyLeakTest {
protected:
    static void SetUpTestSuite() { server = new TestServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void TearDown() override {
        people.clear();
        KeyLeakTest::TearDown();
    }

    // A new account signed in on the reference server, with a new vault open and its sharing
    // client made and refreshed.
    Person& join(const QString& name) {
        auto person = std::make_unique<Person>();
        person->email = QStringLiteral("%1-%2@example.com").arg(name).arg(++accounts);
        AppSettings settings = testSettings(server->baseUrl());
        settings.extraCaFile = server->caFile();
        settings.supportDirectory = person->support.path();
        person->ownSession = std::make_unique<VaultSession>(crypto, settings, nullptr, person->prompts);
        person->session = person->ownSession.get();
        person->userId = server->addAccount(person->email, kPassword, TestServer::kAuthenticatorSecret);
        const Json granted = runTask(person->session->api(
            "/auth/login", "POST",
            Json{{"email", person->email.toStdString()},
                 {"password", kPassword},
                 {"otp", server->authenticatorCode(TestServer::kAuthenticatorSecret).toStdString()},
                 {"device_name", "Ferrovane em linux"}}));
        person->session->acceptSession(QString::fromStdString(granted["token"].get<std::string>()), person->userId);
        auto vault = crypto.createDevice(person->userId);
        runTask(person->session->initializeVault(vault.keyring, vault.vaultKey));
        person->session->acceptKeyring(vault.keyring);
        person->session->openVault(std::move(vault.vaultKey));
        person->makeSharing(person->api());
        person->refresh(); // as the workspace does when it opens
        people.push_back(std::move(person));
        return *people.back();
    }

    // Ana's collection "Equipe", shared with Bia, who may edit, and Caio, who may only read.
    struct Team {
        Person& ana;
        Person& bia;
        Person& caio;
        std::string id;
    };
    Team team() {
        Person& ana = join("ana");
        Person& bia = join("bia");
        Person& caio = join("caio");
        const auto id = newCollection(ana);
        shareCollection(ana, id, bia, "edit");
        shareCollection(ana, id, caio, "view");
        return {ana, bia, caio, id};
    }

    SecureKey copyOf(const SecureKey& key) {
        return key.read([&](std::span<const unsigned char, SecureKey::kSize> bytes) {
            std::array<unsigned char, SecureKey::kSize> copy;
            std::copy(bytes.begin(), bytes.end(), copy.begin());
            return crypto.secureCopy(copy);
        });
    }

    static inline TestServer* server = nullptr;
    static inline int accounts = 0;
    VaultCrypto crypto;
    std::vector<std::unique_ptr<Person>> people;
};

// A hostile server: it answers the sharing list and every collection's detail with what the test
// gives, and everything else with an empty object. A person's sharing client reaches it through
// serve(); their personal vault stays on the reference server.
struct HostileServer {
    HostileServer(const TestServer& tlsOf, const Json& list, const Json& detail)
        : scripted(tlsOf, answering(QByteArray::fromStdString(list.dump()), QByteArray::fromStdString(detail.dump())))
        , client(scripted.baseUrl(), tlsOf.caFile(), [] { return std::optional<QString>(QStringLiteral("t")); }) {}

    void serve(Person& person) {
        person.makeSharing([this](QString path, QString method, std::optional<Json> body) {
            return client.request(std::move(path), std::move(method), std::move(body));
        });
    }
    bool received(const QByteArray& pathEnd) const {
        return std::any_of(scripted.requests().begin(), scripted.requests().end(),
                           [&](const ScriptedServer::Request& request) { return request.target.endsWith(pathEnd); });
    }

    static ScriptedServer::Script answering(QByteArray list, QByteArray detail) {
        return [list, detail](const ScriptedServer::Request& request) {
            if (request.target.endsWith("/sharing/collections")) return ScriptedServer::reply(200, list);
            if (request.target.endsWith("/sharing/invitations"))
                return ScriptedServer::reply(200, R"({"invitations":[]})");
            if (request.method == "GET" && request.target.contains("/sharing/collections/"))
                return ScriptedServer::reply(200, detail);
            return ScriptedServer::reply(200, "{}");
        };
    }

    ScriptedServer scripted;
    ApiClient client;
};

// The collection record the person keeps in their personal vault for a collection, if any.
const Json* collectionRecord(const Person& person, const std::string& id) {
    return SharingClient::collectionEntry(person.personal(), QString::fromStdString(id));
}

// A re-key by the owner, then the request it held up: what happens when a re-key lands between
// a member's list and detail.
QCoro::Task<Json> afterRekey(SharingClient* owner, Json collection, Json removed, Json personal, VaultSession* session,
                             QString path) {
    co_await owner->revoke(std::move(collection), std::move(removed), std::move(personal));
    co_return co_await session->api(std::move(path));
}

} // namespace

TEST_F(SharingClientTest, SharingAFolderMovesOnlyItsLiveEntriesUnderVersionOneRevisionOne) {
    Person& ana = join("ana");
    const Json folder = ana.save({{"kind", "folder"}, {"title", "Trabalho"}});
    const Json folderId = folder["id"];
    const Json moved =
        ana.save({{"kind", "login"}, {"title", "Banco"}, {"password", "s3nha"}, {"folder_id", folderId}});
    const Json trashed = ana.save({{"kind", "note"}, {"title", "Lixo"}, {"folder_id", folderId}});
    runTask(ana.session->saveItem(trashed["data"], trashed, true));
    ana.save({{"kind", "folder"}, {"title", "Subpasta"}, {"folder_id", folderId}});
    ana.save({{"kind", "trust"}, {"title", "Identidade verificada"}, {"folder_id", folderId}});
    ana.save({{"kind", "login"}, {"title", "Fora"}});
    const Json before = ana.personal();

    const QString id = runTask(ana.sharing->create("Trabalho", ana.personal(), ana.personal()[0]));
    const Json body = *ana.sent.back().body;
    EXPECT_EQ(body["kind"], "folder");
    ASSERT_EQ(body["items"].size(), 1u);
    EXPECT_EQ(body["items"][0]["id"], moved["id"]);
    ASSERT_EQ(body["source_deletions"].size(), 2u);

    // The owner's collection opens without any trust entry for herself.
    runTask(ana.session->sync());
    ana.refresh();
    const Json& collection = ana.collection(id.toStdString());
    EXPECT_EQ(collection["data"]["title"], "Trabalho");
    EXPECT_EQ(collection["permission"], "owner");
    EXPECT_EQ(collection["key_version"], 1);
    const SecureKey& key = ana.sharing->keys().at(id);
    const SharingCrypto& sharing = ana.sharing->sharingCrypto();
    EXPECT_EQ(sharing.decryptJson(body["metadata"], key, SharingCrypto::collectionAAD(id, 1))["title"], "Trabalho");
    const QString itemId = QString::fromStdString(moved["id"].get<std::string>());
    const Json shared =
        sharing.decryptJson(body["items"][0]["envelope"], key, SharingCrypto::itemAAD(id, itemId, 1, 1));
    EXPECT_EQ(shared["password"], "s3nha");
    EXPECT_EQ(shared["folder_id"], "");
    ASSERT_EQ(ana.sharing->sharedItems().size(), 1u);
    const Json& item = ana.sharing->sharedItems()[0];
    EXPECT_EQ(item["revision"], 1);
    EXPECT_EQ(item["key_version"], 1);
    EXPECT_EQ(item["collection"], id.toStdString());
    EXPECT_EQ(item["permission"], "owner");
    EXPECT_EQ(item["data"]["title"], "Banco");

    // The folder and its moved entry got their next revision, marked as moved; nothing else changed.
    const Json& after = ana.personal();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        const bool archived = after[i]["id"] == folderId || after[i]["id"] == moved["id"];
        EXPECT_EQ(after[i]["revision"], before[i]["revision"].get<qint64>() + (archived ? 1 : 0)) << i;
        EXPECT_EQ(after[i]["data"].value("moved_to", ""), archived ? id.toStdString() : "") << i;
    }
}

// An editor can store an envelope nobody opens, and a person can be invited by an owner they never
// confirmed: each is left out and marked, and everything else still shows.
TEST_F(SharingClientTest, WhatDoesNotOpenIsLeftOutAndMarkedAndTheRestShows) {
    Person& ana = join("ana");
    Person& bia = join("bia");
    Person& caio = join("caio");
    const auto id = newCollection(ana);
    const QString collectionId = QString::fromStdString(id);
    shareCollection(ana, id, bia, "edit");
    runTask(ana.sharing->save({{"kind", "login"}, {"title", "Wi-Fi"}}, std::nullopt, collectionId, false));
    // Bia writes an item sealed under a key of her own: well-formed, and nobody opens it.
    const SecureKey otherKey = crypto.randomKey();
    const QString badItem = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const Json sealed = bia.sharing->sharingCrypto().encryptJson({{"title", "x"}}, otherKey,
                                                                 SharingCrypto::itemAAD(collectionId, badItem, 1, 1));
    runTask(bia.session->api("/sharing/collections/" + collectionId + "/items/" + badItem, "PUT",
                             Json{{"revision", 0}, {"key_version", 1}, {"deleted", false}, {"envelope", sealed}}));

    // Caio shares too, but Bia accepts without confirming him.
    const auto untrusted = newCollection(caio, QStringLiteral("Obra"));
    const Json invitation = invite(caio, untrusted, bia, "view");
    accept(bia, invitation);
    release(caio, untrusted);

    for (Person* person : {&ana, &bia}) {
        EXPECT_NO_THROW(person->refresh()) << person->email.toStdString();
        EXPECT_EQ(person->collection(id)["unopened_items"], 1) << person->email.toStdString();
        ASSERT_EQ(person->sharing->sharedItems().size(), 1u);
        EXPECT_EQ(person->sharing->sharedItems()[0]["data"]["title"], "Wi-Fi");
    }
    ASSERT_EQ(bia.sharing->unopened().size(), 1u);
    const Json& left = bia.sharing->unopened()[0];
    EXPECT_EQ(left["id"], untrusted);
    EXPECT_EQ(left["owner_email"], caio.email.toStdString());
    EXPECT_EQ(left["message"], "Confirme a identidade do proprietário no convite antes de abrir o compartilhamento.");
    EXPECT_EQ(bia.sharing->collections().size(), 1u);
    EXPECT_FALSE(bia.sharing->keys().contains(QString::fromStdString(untrusted)));
    EXPECT_EQ(unopenedNotice(bia.sharing->collections(), bia.sharing->unopened()),
              "Um compartilhamento de " + caio.email +
                  " não abriu: Confirme a identidade do proprietário no convite antes de abrir o compartilhamento.\n"
                  "Equipe: 1 acesso não abriu.");

    // Once she confirms him, his opens too.
    bia.trust(SharingClient::invitationIdentity(invitation, "owner_id"));
    bia.refresh();
    EXPECT_EQ(bia.sharing->collections().size(), 2u);
    EXPECT_TRUE(bia.sharing->unopened().empty());
}

TEST_F(SharingClientTest, ARekeyBetweenListAndDetailLeavesThatCollectionOutUntilTheNextRefresh) {
    auto [ana, bia, caio, id] = team();
    const Json before = bia.sharing->collections();

    bool rekeyed = false;
    bia.detour = [&](QString path, QString method, std::optional<Json> body) {
        if (!rekeyed && method == "GET" && path.startsWith("/sharing/collections/")) {
            rekeyed = true;
            const Json collection = ana.collection(id);
            return afterRekey(ana.sharing.get(), collection, collection["members"].back(), ana.personal(),
                              bia.session, path);
        }
        return bia.session->api(std::move(path), std::move(method), std::move(body));
    };
    bia.refresh();
    EXPECT_TRUE(rekeyed);
    EXPECT_TRUE(bia.sharing->collections().empty());
    EXPECT_TRUE(bia.sharing->sharedItems().empty());
    ASSERT_EQ(bia.sharing->unopened().size(), 1u);
    EXPECT_EQ(bia.sharing->unopened()[0]["message"], "A pasta mudou. Sincronize novamente.");
    bia.refresh();
    EXPECT_EQ(bia.collection(id)["key_version"], before[0]["key_version"].get<qint64>() + 1);
}

TEST_F(SharingClientTest, RemovingAMemberRegrantsEveryoneElseAndResealsEveryItem) {
    auto [ana, bia, caio, id] = team();
    const QString collectionId = QString::fromStdString(id);
    runTask(bia.sharing->save({{"kind", "login"}, {"title", "Wi-Fi"}}, std::nullopt, collectionId, false));
    runTask(ana.sharing->save({{"kind", "note"}, {"title", "Regras"}}, std::nullopt, collectionId, false));
    ana.refresh();
    caio.refresh();
    const SecureKey caioOldKey = copyOf(caio.sharing->keys().at(collectionId));
    const Json items = ana.sharing->sharedItems();
    const Json collection = ana.collection(id);
    const Json caioMember = collection["members"][2];
    ASSERT_EQ(caioMember["user_id"], caio.userId.toStdString());

    runTask(ana.sharing->revoke(collection, caioMember, ana.personal()));
    const Json body = *ana.sent.back().body;
    EXPECT_EQ(ana.sent.back().path, QString::fromStdString("/sharing/collections/" + id + "/rekey"));
    EXPECT_EQ(body["remove_user_id"], caio.userId.toStdString());
    EXPECT_EQ(body["revision"], collection["revision"]);
    std::vector<std::string> granted;
    for (const auto& [userId, grant] : body["grants"].items())
        granted.push_back(userId);
    EXPECT_EQ(granted, (std::vector<std::string>{ana.userId.toStdString(), bia.userId.toStdString()}));
    ASSERT_EQ(body["items"].size(), items.size());

    // Ana and Bia open the new key at version 2, and every item, sealed for its next revision.
    for (Person* member : {&ana, &bia}) {
        member->refresh();
        const Json& now = member->collection(id);
        EXPECT_EQ(now["key_version"], 2);
        EXPECT_EQ(now["data"]["title"], "Equipe");
        ASSERT_EQ(member->sharing->sharedItems().size(), items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Json& item = member->sharing->sharedItems()[i];
            EXPECT_EQ(item["key_version"], 2);
            EXPECT_EQ(item["revision"], items[i]["revision"].get<qint64>() + 1);
            EXPECT_EQ(item["data"], items[i]["data"]);
        }
    }

    // Ana remembers the new key version and the people she gave it to.
    const Json* remembered = collectionRecord(ana, id);
    ASSERT_NE(remembered, nullptr);
    EXPECT_EQ((*remembered)["data"]["key_version"], 2);
    ASSERT_EQ((*remembered)["data"]["members"].size(), 1u);
    EXPECT_EQ((*remembered)["data"]["members"][0]["user_id"], bia.userId.toStdString());
    EXPECT_EQ((*remembered)["data"]["members"][0]["permission"], "edit");

    // Caio no longer sees it, and nothing of the new key opens for him.
    caio.refresh();
    EXPECT_TRUE(caio.sharing->collections().empty());
    EXPECT_TRUE(caio.sharing->keys().empty());
    const SharingCrypto& sharing = caio.sharing->sharingCrypto();
    for (const auto& [userId, grant] : body["grants"].items()) {
        const Json presented = {{"id", id},
                                {"key_version", 2},
                                {"permission", "view"},
                                {"sealed_key", grant["sealed_key"]},
                                {"signature", grant["signature"]}};
        EXPECT_ANY_THROW((void)sharing.openGrant(caio.sharing->identity(), ana.sharing->identity().record(), presented))
            << userId;
    }
    EXPECT_THROW((void)sharing.decryptJson(body["metadata"], caioOldKey, SharingCrypto::collectionAAD(collectionId, 2)),
                 CryptoFailure);
}

TEST_F(SharingClientTest, ANewSharedItemIsSentAtRevisionZeroAndSealedForOne) {
    Person& ana = join("ana");
    const auto id = newCollection(ana);
    const QString collectionId = QString::fromStdString(id);
    runTask(ana.sharing->save({{"kind", "login"}, {"title", "Wi-Fi"}, {"folder_id", "x"}}, std::nullopt, collectionId,
                              false));
    const Request created = ana.sent.back();
    EXPECT_EQ(created.method, "PUT");
    EXPECT_EQ((*created.body)["revision"], 0);
    EXPECT_EQ((*created.body)["key_version"], 1);
    EXPECT_EQ((*created.body)["deleted"], false);
    const QString itemId = created.path.section('/', -1);
    const Json opened =
        ana.sharing->sharingCrypto().decryptJson((*created.body)["envelope"], ana.sharing->keys().at(collectionId),
                                                 SharingCrypto::itemAAD(collectionId, itemId, 1, 1));
    EXPECT_EQ(opened["title"], "Wi-Fi");
    EXPECT_EQ(opened["folder_id"], "");

    ana.refresh();
    const Json item = ana.sharing->sharedItems()[0];
    EXPECT_EQ(item["id"], itemId.toStdString());
    EXPECT_EQ(item["revision"], 1);
    runTask(ana.sharing->save(item["data"], item, collectionId, true));
    EXPECT_EQ((*ana.sent.back().body)["revision"], 1);
    ana.refresh();
    EXPECT_EQ(ana.sharing->sharedItems()[0]["revision"], 2);
    EXPECT_EQ(ana.sharing->sharedItems()[0]["deleted"], true);
}

TEST_F(SharingClientTest, DisposeFreesEveryKeyAndARefreshInFlightChangesNothing) {
    Person& ana = join("ana");
    newCollection(ana);
    newCollection(ana);
    EXPECT_EQ(ana.sharing->keys().size(), 2u);
    const int withoutClient = SecureKey::liveCount() - 2 - 2; // the identity's two keys and the collections'

    QCoro::Task<void> inFlight = ana.sharing->refresh(ana.personal());
    ana.sharing->dispose();
    EXPECT_EQ(SecureKey::liveCount(), withoutClient) << "both identity keys and every collection key are freed";
    EXPECT_TRUE(ana.sharing->identity().isDisposed());
    runTask(std::move(inFlight));
    EXPECT_EQ(SecureKey::liveCount(), withoutClient);
    EXPECT_TRUE(ana.sharing->collections().empty());
    EXPECT_TRUE(ana.sharing->keys().empty());
    EXPECT_THROW(ana.refresh(), StateFailure);
}

// A server that answers Bia's list with Ana's collection under another valid identity for Ana's
// user id, and a grant re-made with it: everything checks out except the trust entry.
TEST_F(SharingClientTest, AForgedOwnerIdentityIsRefusedAgainstTheTrustEntry) {
    Person& ana = join("ana");
    Person& bia = join("bia");
    const auto id = newCollection(ana);
    shareCollection(ana, id, bia, "edit");
    const Json genuine = bia.collection(id);

    const SecureKey forgerVault = crypto.randomKey();
    SharingCrypto sharing(crypto);
    const SharingIdentity forger = sharing.identity(forgerVault, ana.userId);
    const SecureKey forgedKey = crypto.randomKey();
    const Json forgedGrant = sharing.grant(forger, bia.sharing->identity().record(), QString::fromStdString(id),
                                           genuine["key_version"].get<qint64>(), "edit", forgedKey);
    Json listed = genuine;
    for (const char* member : {"members", "items", "invitations", "data", "owner"})
        listed.erase(member);
    listed["owner_box_key"] = forger.record()["box_key"];
    listed["owner_sign_key"] = forger.record()["sign_key"];
    listed["owner_proof"] = forger.record()["proof"];
    listed["sealed_key"] = forgedGrant["sealed_key"];
    listed["signature"] = forgedGrant["signature"];
    listed["metadata"] = sharing.encryptJson(
        {{"title", "Equipe"}}, forgedKey,
        SharingCrypto::collectionAAD(QString::fromStdString(id), genuine["key_version"].get<qint64>()));
    HostileServer forged(*server, {{"collections", Json::array({listed})}},
                         {{"id", id},
                          {"key_version", genuine["key_version"]},
                          {"revision", 1},
                          {"members", Json::array()},
                          {"items", Json::array()}});
    forged.serve(bia);

    // The forgery is valid in itself: only the trust entry tells it apart.
    const Json forgedOwner = {{"user_id", ana.userId.toStdString()},
                              {"box_key", listed["owner_box_key"]},
                              {"sign_key", listed["owner_sign_key"]},
                              {"proof", listed["owner_proof"]}};
    const std::optional<Json> trusted = bia.sharing->trustedIdentity(bia.personal(), ana.userId);
    ASSERT_TRUE(trusted);
    EXPECT_NE(SharingCrypto::fingerprint(*trusted), SharingCrypto::fingerprint(forgedOwner));
    EXPECT_NO_THROW((void)sharing.openGrant(bia.sharing->identity(), forgedOwner, listed));

    bia.refresh();
    EXPECT_TRUE(bia.sharing->collections().empty());
    EXPECT_TRUE(bia.sharing->keys().empty());
    ASSERT_EQ(bia.sharing->unopened().size(), 1u);
    EXPECT_EQ(bia.sharing->unopened()[0]["message"],
              "Confirme a identidade do proprietário no convite antes de abrir o compartilhamento.");
}

// After a removal renewed the key, a server serves a member the collection as it was before: the
// old grant, metadata and items, each genuinely signed and sealed. The member opened the newer
// key once, and refuses the older one.
TEST_F(SharingClientTest, AKeyVersionOlderThanOneAlreadyOpenedIsRefused) {
    auto [ana, bia, caio, id] = team();
    runTask(bia.sharing->save({{"kind", "login"}, {"title", "Wi-Fi"}}, std::nullopt, QString::fromStdString(id), false));
    const Json oldList = runTask(bia.session->api("/sharing/collections"));
    const Json oldDetail = runTask(bia.session->api(QString::fromStdString("/sharing/collections/" + id)));
    bia.refresh();
    EXPECT_EQ(collectionRecord(bia, id), nullptr) << "version 1 is the lowest: nothing to remember";

    ana.refresh();
    const Json collection = ana.collection(id);
    runTask(ana.sharing->revoke(collection, collection["members"][2], ana.personal()));
    bia.refresh();
    ASSERT_NE(collectionRecord(bia, id), nullptr);
    EXPECT_EQ((*collectionRecord(bia, id))["data"]["key_version"], 2);
    EXPECT_EQ(bia.collection(id)["key_version"], 2);

    HostileServer replaying(*server, oldList, oldDetail);
    replaying.serve(bia);
    bia.refresh();
    EXPECT_TRUE(bia.sharing->collections().empty());
    EXPECT_TRUE(bia.sharing->sharedItems().empty());
    EXPECT_TRUE(bia.sharing->keys().empty());
    ASSERT_EQ(bia.sharing->unopened().size(), 1u);
    EXPECT_EQ(bia.sharing->unopened()[0]["message"],
              "O servidor apresentou este compartilhamento com uma chave mais antiga (versão 1) do que a já aberta "
              "neste cofre (versão 2). Ele não foi aberto.");
}

// After Caio's removal, a server lists him again (with his real identity, which Ana once
// confirmed), or lists Bia with another permission than Ana gave her: Ana's next re-key grants to
// nobody and sends nothing.
TEST_F(SharingClientTest, ARekeyGrantsOnlyToThePeopleTheOwnerReleased) {
    auto [ana, bia, caio, id] = team();
    Person& davi = join("davi");
    shareCollection(ana, id, davi, "view");
    const Json before = ana.collection(id);
    const Json caioMember = before["members"][2];
    ASSERT_EQ(caioMember["user_id"], caio.userId.toStdString());
    runTask(ana.sharing->revoke(before, caioMember, ana.personal()));
    ana.refresh();
    const Json list = runTask(ana.session->api("/sharing/collections"));
    const Json detail = runTask(ana.session->api(QString::fromStdString("/sharing/collections/" + id)));
    ASSERT_EQ(detail["members"][1]["user_id"], bia.userId.toStdString());

    Json formerListedAgain = detail;
    formerListedAgain["members"].push_back(caioMember);
    Json permissionChanged = detail;
    permissionChanged["members"][1]["permission"] = "view";
    const struct {
        const char* name;
        Json detail;
    } cases[] = {{"a former member listed again", formerListedAgain}, {"a permission changed", permissionChanged}};
    for (const auto& lie : cases) {
        HostileServer hostile(*server, list, lie.detail);
        hostile.serve(ana);
        ana.refresh();
        const Json shown = ana.collection(id);
        const Json& daviMember = shown["members"][2];
        ASSERT_EQ(daviMember["user_id"], davi.userId.toStdString()) << lie.name;
        EXPECT_EQ(messageOf([&] { runTask(ana.sharing->revoke(shown, daviMember, ana.personal())); }),
                  "O servidor lista neste compartilhamento pessoas ou permissões que você não liberou. A chave não "
                  "foi renovada.")
            << lie.name;
        EXPECT_FALSE(hostile.received("/rekey")) << lie.name;
    }
}
