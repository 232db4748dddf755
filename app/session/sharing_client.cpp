/*
 * Runs the sharing side of an unlocked session: it opens what others share and seals what this
 * person shares before it is sent. refresh() fills the collection keys, the collections and the
 * shared items, and grant(), save(), rename() and revoke() work from them. These calls leave that
 * state as it was, so a refresh must follow for a change to show. What has to outlast the session,
 * namely confirmed identities, key versions and released members, goes through m_save into
 * personal records. dispose() ends it all, and a method that goes on after a wait checks for that
 * first.
 */
#include "session/sharing_client.h"

#include "core/failures.h"
#include "crypto/secret_json.h"
#include "net/api_client.h"
#include "vault/entry.h"

#include <QPointer>
#include <QUuid>
#include <algorithm>
#include <vector>

namespace {

const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
const QString kPut = QStringLiteral("PUT");

MessageFailure invalidAnswer() {
    return MessageFailure(invalidServerAnswerText());
}

MessageFailure unknownCollection() {
    return MessageFailure(QStringLiteral("Compartilhamento não encontrado."));
}

// Required text: a missing member or another type throws, so no empty id reaches a path, a label
// or a comparison. Local records, such as the keyring, are read through it too.
QString textOf(const Json& object, std::string_view key) {
    const Json& value = jsonMember(object, key);
    if (!value.is_string()) throw invalidAnswer();
    return QString::fromStdString(value.get<std::string>());
}

qint64 integerOf(const Json& object, std::string_view key) {
    const Json& value = jsonMember(object, key);
    if (!value.is_number_integer()) throw invalidAnswer();
    return value.get<qint64>();
}

// The result points into object, which must stay alive and unchanged while the list is in use.
const Json& listOf(const Json& object, std::string_view key) {
    const Json& value = jsonMember(object, key);
    if (!value.is_array()) throw invalidAnswer();
    return value;
}

QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString collectionPath(const QString& id) {
    return QStringLiteral("/sharing/collections/") + apiPathSegment(id);
}

// The owner's identity record as the collection list names it.
Json ownerRecord(const Json& listed) {
    // Renames the "owner_" members to those of an identity record, the shape that confirmed()
    // compares and openGrant() takes.
    Json owner;
    owner["user_id"] = jsonMember(listed, "owner_id");
    owner["box_key"] = jsonMember(listed, "owner_box_key");
    owner["sign_key"] = jsonMember(listed, "owner_sign_key");
    owner["proof"] = jsonMember(listed, "owner_proof");
    return owner;
}

// Whether a presented identity is the one the person confirmed: the same comparison code.
bool confirmed(const std::optional<Json>& trusted, const Json& presented) {
    // With no trusted record the answer is false, so an unconfirmed person is refused just like
    // one whose identity changed.
    return trusted && SharingCrypto::fingerprint(*trusted) == SharingCrypto::fingerprint(presented);
}

// Works on its own copy, so the caller's record keeps its members; a member already there is
// replaced.
Json withMember(Json data, const char* key, Json value) {
    data[key] = std::move(value);
    return data;
}

const QString kCollectionKind = QStringLiteral("shared_collection");

// The first live personal item of this kind whose data has member key equal to value.
const Json* firstRecord(const Json& personal, const QString& kind, std::string_view key, const QString& value) {
    // The result points into personal, so it holds only while that array stays unchanged.
    if (!personal.is_array()) return nullptr;
    const Json wantedKind = kind.toStdString();
    const Json wanted = value.toStdString();
    // Deleted records are passed over: once a trust record is deleted, its person counts as
    // unconfirmed again.
    for (const Json& item : personal) {
        const Json& data = jsonMember(item, "data");
        if (jsonMember(data, "kind") == wantedKind && jsonMember(data, key) == wanted &&
            !jsonFlag(jsonMember(item, "deleted")))
            return &item;
    }
    return nullptr;
}

// The highest key version of the collection any live collection record remembers; 0 without one.
qint64 rememberedVersion(const Json& personal, const QString& collectionId) {
    // Several live records may name the same collection, and the highest one counts: versions 2
    // and 4 give 4. A record without a whole-number version adds nothing.
    qint64 highest = 0;
    const Json id = collectionId.toStdString();
    for (const Json& item : personal.is_array() ? personal : Json::array()) {
        const Json& data = jsonMember(item, "data");
        const Json& version = jsonMember(data, "key_version");
        if (jsonMember(data, "kind") == kCollectionKind.toStdString() && jsonMember(data, "collection_id") == id &&
            !jsonFlag(jsonMember(item, "deleted")) && version.is_number_integer())
            highest = std::max(highest, version.get<qint64>());
    }
    return highest;
}

// What went wrong when a step failed because something did not open (a key, a signature, an
// envelope, an identity), or nothing; any other failure (the connection, the server) goes on.
template <typename Step> std::optional<QString> failureOpening(Step&& step) {
    // A malformed answer read inside the step counts as not opening too, since invalidAnswer() is
    // a MessageFailure. Requests to the server are therefore awaited outside the steps, where
    // their failures end the refresh.
    try {
        step();
        return std::nullopt;
    } catch (const MessageFailure& failure) {
        return failure.text();
    } catch (const CryptoFailure& failure) {
        return failure.text();
    }
}

} // namespace

// The identity is derived through m_sharing with m_userId, so the class must declare both before
// m_identity. The userId parameter has been moved from by then, which is why the member is passed.
SharingClient::SharingClient(Api api, Save save, QString userId, const SecureKey& vaultKey, Json keyring,
                             const VaultCrypto& crypto, QObject* parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_save(std::move(save))
    , m_userId(std::move(userId))
    , m_vaultKey(vaultKey)
    , m_keyring(std::move(keyring))
    , m_crypto(crypto)
    , m_sharing(crypto)
    , m_identity(m_sharing.identity(vaultKey, m_userId)) {}

// Clears the keys and decrypted texts even when the owner did not call dispose(). After an earlier
// call it runs a second time, so each step in it must bear repeating.
SharingClient::~SharingClient() {
    dispose();
}

// Refuses work that starts after dispose(). Work already waiting by then does not throw: it
// returns quietly when it resumes.
void SharingClient::requireOpen() const {
    if (m_disposed) throw StateFailure(QStringLiteral("Desbloqueie o cofre."));
}

// Keys exist for the collections the last refresh opened, so one that was left out is reported as
// unknown. The reference dies when a refresh swaps the map or dispose() clears it: use it before
// waiting on anything.
const SecureKey& SharingClient::keyOf(const QString& collectionId) const {
    const auto key = m_collectionKeys.find(collectionId);
    if (key == m_collectionKeys.end()) throw unknownCollection();
    return key->second;
}

const Json* SharingClient::trustEntry(const Json& personal, const QString& userId) {
    return firstRecord(personal, QStringLiteral("trust"), "owner_id", userId);
}

const Json* SharingClient::collectionEntry(const Json& personal, const QString& collectionId) {
    return firstRecord(personal, kCollectionKind, "collection_id", collectionId);
}

std::optional<Json> SharingClient::trustedIdentity(const Json& personal, const QString& userId) const {
    // The person's own identity comes from the vault key and needs no trust record, which lets the
    // owner open the grant made to themselves.
    if (userId == m_userId) return m_identity.record();
    if (const Json* entry = trustEntry(personal, userId)) return jsonMember(jsonMember(*entry, "data"), "identity");
    return std::nullopt;
}

// Gives the collection's key after two checks: the owner is the one the person confirmed, and the
// key version is not below the remembered one. Both come before the grant is opened, so a refused
// entry yields no key.
SecureKey SharingClient::openKey(const Json& listed, const Json& personal) const {
    const Json owner = ownerRecord(listed);
    if (!confirmed(trustedIdentity(personal, textOf(listed, "owner_id")), owner))
        throw MessageFailure(
            QStringLiteral("Confirme a identidade do proprietário no convite antes de abrir o compartilhamento."));
    // A server that serves a collection under an older key than one already opened could keep
    // new items sealed under a key a removed person still holds.
    const qint64 keyVersion = integerOf(listed, "key_version");
    // With version 3 remembered, a listed 2 is refused while 3 and 4 go on. With nothing
    // remembered the bound is 0, so version 1 passes.
    const qint64 seen = rememberedVersion(personal, textOf(listed, "id"));
    if (keyVersion < seen)
        throw MessageFailure(QStringLiteral("O servidor apresentou este compartilhamento com uma chave mais antiga "
                                            "(versão %1) do que a já aberta neste cofre (versão %2). Ele não foi "
                                            "aberto.")
                                 .arg(keyVersion)
                                 .arg(seen));
    return m_sharing.openGrant(m_identity, owner, listed);
}

// Publishes the identity, fetches the two lists, opens the collections one by one, replaces the
// state in one go and then remembers renewed key versions. personal is taken by value so that it
// lives in the coroutine's frame across the waits.
QCoro::Task<void> SharingClient::refresh(Json personal) {
    requireOpen();
    // The client can be destroyed or disposed during any wait. self must be tested first, because
    // m_disposed may be read only while the object exists.
    QPointer<SharingClient> self{this};
    const Json published = m_identity.record();
    co_await m_api(QStringLiteral("/sharing/identity"), kPost, published);
    if (!self || m_disposed) co_return;
    const Json listed = co_await m_api(QStringLiteral("/sharing/collections"), kGet, std::nullopt);
    if (!self || m_disposed) co_return;
    const Json received = co_await m_api(QStringLiteral("/sharing/invitations"), kGet, std::nullopt);
    if (!self || m_disposed) co_return;
    // Points into received, which stays in this frame until the copy at the end. A missing list
    // fails here, before any collection is fetched.
    const Json& invitations = listOf(received, "invitations");

    // Built aside and swapped in at the end: a failure of the server or the connection leaves the
    // previous state as it was, and the keys opened so far are freed with this frame. What does
    // not open is left out and marked, so that one bad collection or item hides nothing else.
    Json collections = Json::array();
    Json sharedItems = Json::array();
    Json unopened = Json::array();
    Keys keys;
    std::vector<std::pair<QString, qint64>> newerVersions;
    for (const Json& entry : listOf(listed, "collections")) {
        const QString id = textOf(entry, "id");
        const qint64 keyVersion = integerOf(entry, "key_version");
        const auto leaveOut = [&](const QString& message) {
            // The key may already be in the map when the metadata or the detail fails. Left there,
            // keyOf() would hand out a key for a collection that is not listed.
            keys.erase(id);
            unopened.push_back({{"id", entry["id"]}, {"owner_email", jsonMember(entry, "owner_email")},
                                {"message", message.toStdString()}});
        };
        Json data;
        std::optional<QString> failure = failureOpening([&] {
            // Stored before the metadata is opened, because the item loop and later calls need the
            // same key.
            const SecureKey& key = keys.insert_or_assign(id, openKey(entry, personal)).first->second;
            data = m_sharing.decryptJson(jsonMember(entry, "metadata"), key,
                                         SharingCrypto::collectionAAD(id, keyVersion));
        });
        if (failure) {
            leaveOut(*failure);
            continue;
        }

        Json detail = co_await m_api(collectionPath(id), kGet, std::nullopt);
        if (!self || m_disposed) co_return;
        failure = failureOpening([&] {
            // The detail is fetched after the list, so a re-key may fall in between. If the list
            // said version 2 and the detail says 3, the key opened above does not belong to these
            // items.
            if (!jsonIsInteger(jsonMember(detail, "key_version"), keyVersion))
                throw MessageFailure(QStringLiteral("A pasta mudou. Sincronize novamente."));
            // The detail may omit its id, but a different one would merge another collection into
            // this record.
            if (detail.contains("id") && jsonMember(detail, "id") != jsonMember(entry, "id")) throw invalidAnswer();
            // Called for its check alone: the same call in the item loop below is outside any
            // step, and a throw there would end the whole refresh.
            listOf(detail, "items");
        });
        if (failure) {
            leaveOut(*failure);
            continue;
        }

        const SecureKey& itemKey = keys.at(id);
        int itemsLeftOut = 0;
        for (const Json& item : listOf(detail, "items")) {
            const bool opened = !failureOpening([&] {
                // The label must be built from the same four values as when the item was sealed,
                // in creation(), save() or rekeying(). Key version and revision are the item's
                // own, as the server lists them.
                const QString label = SharingCrypto::itemAAD(id, textOf(item, "id"), integerOf(item, "key_version"),
                                                             integerOf(item, "revision"));
                Json shared = item;
                shared["collection"] = id.toStdString();
                shared["permission"] = jsonMember(entry, "permission");
                shared["data"] = normalizeEntry(m_sharing.decryptJson(jsonMember(item, "envelope"), itemKey, label));
                // Added last, so an item that fails at any earlier point leaves nothing behind and
                // is just counted.
                sharedItems.push_back(std::move(shared));
            });
            if (!opened) ++itemsLeftOut;
        }

        Json record = entry;
        // The detail's members override those of the list. Their values are moved out, so detail
        // must not be read after this loop; the items were opened before it for that reason.
        for (auto& [name, value] : detail.items())
            record[name] = std::move(value);
        // What the owner signed in the grant stays as the list gave it, whatever the detail says.
        for (const char* signedMember : {"owner_id", "permission"})
            record[signedMember] = jsonMember(entry, signedMember);
        // Set after the merge, so a "data" or "owner" member in the detail cannot replace the
        // decrypted metadata or the owner that was checked.
        record["data"] = std::move(data);
        record["owner"] = ownerRecord(entry);
        // The member is present just when something was left out; readers must take its absence as
        // zero.
        if (itemsLeftOut > 0) record["unopened_items"] = itemsLeftOut;
        collections.push_back(std::move(record));
        // Version 1 is the lowest there is: only a renewed key is worth remembering.
        if (keyVersion > 1 && keyVersion > rememberedVersion(personal, id)) newerVersions.emplace_back(id, keyVersion);
    }

    // Nothing is awaited from here to changed(), so no other work can find the new keys beside the
    // old collections.
    m_collectionKeys.swap(keys); // the replaced keys are freed with this frame
    m_collections = std::move(collections);
    // Replacing the array would free the decrypted texts without overwriting them, so they are
    // wiped first.
    wipeTexts(m_sharedItems);
    m_sharedItems = std::move(sharedItems);
    m_invitations = invitations;
    m_unopened = std::move(unopened);
    emit changed();

    // Done after the swap: if saving a version fails, the call fails, but the refreshed state is
    // already in place and announced.
    for (const auto& [id, keyVersion] : newerVersions) {
        co_await remember(id, personal, keyVersion, std::nullopt);
        if (!self || m_disposed) co_return;
    }
}

// Keeps what this vault knows of a collection, its highest key version and the people released
// into it, in one personal record. An existing record is carried on, and handed to m_save as the
// previous one, so its other members survive.
QCoro::Task<void> SharingClient::remember(QString collectionId, Json personal, qint64 keyVersion,
                                          std::optional<Json> members) {
    const Json* entry = collectionEntry(personal, collectionId);
    std::optional<Json> previous = entry ? std::optional(*entry) : std::nullopt;
    Json record = previous ? jsonMember(*previous, "data")
                           : Json{{"kind", kCollectionKind.toStdString()},
                                  {"title", "Compartilhamento conferido"},
                                  {"collection_id", collectionId.toStdString()}};
    // The version can rise but not fall: with 4 remembered, a call with 2 writes 4 again.
    record["key_version"] = std::max(keyVersion, rememberedVersion(personal, collectionId));
    // Without a list the stored one stays; an empty list replaces it and means that nobody is
    // released.
    if (members) record["members"] = std::move(*members);
    co_await m_save(normalizeEntry(record), std::move(previous), false);
}

// Builds the request for a new collection in one of three shapes: empty without a source, a folder
// with its live entries, or a single item. One body carries both the shared copies and the
// retirement of the personal originals.
Json SharingClient::creation(const QString& id, const QString& title, const Json& personal,
                             const std::optional<Json>& source) const {
    const bool folder = source && jsonMember(jsonMember(*source, "data"), "kind") == "folder";
    Json moving = Json::array();
    if (folder) {
        const Json& folderId = jsonMember(*source, "id");
        // The conditional makes a temporary copy of the array that lasts for this loop, so moving
        // must hold copies of the items and not pointers to them.
        for (const Json& item : personal.is_array() ? personal : Json::array()) {
            const Json& data = jsonMember(item, "data");
            if (!jsonFlag(jsonMember(item, "deleted")) && isEntryKind(jsonMember(data, "kind")) &&
                jsonMember(data, "folder_id") == folderId)
                moving.push_back(item);
        }
    } else if (source) {
        moving.push_back(*source);
    }
    // The folder record is retired with its entries but not shared as an item; the collection's
    // title takes its place. A folder with 3 live entries gives 3 shared items and 4 deletions.
    Json archived = moving;
    if (folder) archived.push_back(*source);

    const QString keyId = textOf(m_keyring, "key_id");
    Json deletions = Json::array();
    for (const Json& item : archived) {
        const QString itemId = textOf(item, "id");
        const qint64 revision = integerOf(item, "revision");
        Json deletion;
        deletion["id"] = itemId.toStdString();
        // The body names the revision being replaced while the envelope is sealed for the next: an
        // item at revision 5 sends 5 and is sealed for 6. It stays under the vault key, with
        // "moved_to" telling which collection took it.
        deletion["revision"] = revision;
        deletion["envelope"] =
            m_sharing.encryptJson(withMember(jsonMember(item, "data"), "moved_to", id.toStdString()), m_vaultKey,
                                  VaultCrypto::itemAAD(m_userId, itemId, keyId, revision + 1));
        deletions.push_back(std::move(deletion));
    }

    // One new key seals the items and the metadata and goes into the owner's grant, so the three
    // belong together.
    const SecureKey key = m_crypto.randomKey();
    Json items = Json::array();
    for (const Json& item : moving) {
        const QString itemId = textOf(item, "id");
        Json shared;
        shared["id"] = itemId.toStdString();
        // The folder id is emptied because it refers to a folder of the personal vault. The item
        // keeps its id and starts at key version 1 and revision 1, the values refresh() will have
        // to find to open it.
        shared["envelope"] = m_sharing.encryptJson(withMember(jsonMember(item, "data"), "folder_id", ""), key,
                                                   SharingCrypto::itemAAD(id, itemId, 1, 1));
        items.push_back(std::move(shared));
    }
    Json body;
    body["id"] = id.toStdString();
    // Without a source the collection is a folder too; "item" is left for a source of another
    // kind.
    body["kind"] = !source || folder ? "folder" : "item";
    body["metadata"] =
        m_sharing.encryptJson(Json{{"title", title.toStdString()}}, key, SharingCrypto::collectionAAD(id, 1));
    // The owner needs a grant as well: refresh() gets the key back from it, and no other copy is
    // kept here.
    body["grant"] = m_sharing.grant(m_identity, m_identity.record(), id, 1, QStringLiteral("owner"), key);
    body["items"] = std::move(items);
    body["source_deletions"] = std::move(deletions);
    return body;
}

QCoro::Task<QString> SharingClient::create(QString title, Json personal, std::optional<Json> source) {
    requireOpen();
    // The id is chosen here and not by the server, because the labels of the envelopes contain it
    // before anything is sent.
    const QString id = newUuid();
    // The new key is used up here; the owner gets it back through its own grant at the next refresh.
    const Json body = creation(id, title, personal, source);
    co_await m_api(QStringLiteral("/sharing/collections"), kPost, body);
    co_return id;
}

// Gives the collection's key to the person who accepted an invitation. The grant is sealed first,
// the person is remembered next and the request goes last.
QCoro::Task<void> SharingClient::grant(Json collection, Json invitation, Json personal) {
    requireOpen();
    QPointer<SharingClient> self{this};
    const QString id = textOf(collection, "id");
    const qint64 keyVersion = integerOf(collection, "key_version");
    const Json& userId = jsonMember(invitation, "accepted_by");
    Json member = invitation;
    // The invitation names the person in "accepted_by", while a grant is addressed through
    // "user_id".
    member["user_id"] = userId;
    // Sealed before the first wait, while the reference from keyOf() holds. An unknown collection
    // also fails here, before anything is stored.
    const Json body = m_sharing.grant(m_identity, member, id, keyVersion, textOf(invitation, "permission"), keyOf(id));

    // Remembered before the grant is sent: a person remembered but never granted is only left
    // out of the next re-key, a person granted but not remembered would block it.
    Json people = Json::array();
    // An earlier entry of the same person is dropped before the new one is added, so a second
    // grant with another permission replaces the first.
    for (const Json& person : released(collection, personal))
        if (jsonMember(person, "user_id") != userId) people.push_back(person);
    people.push_back({{"user_id", userId},
                      {"email", jsonMember(invitation, "email")},
                      {"permission", jsonMember(invitation, "permission")}});
    std::optional<Json> members = std::move(people);
    co_await remember(id, personal, keyVersion, std::move(members));
    if (!self || m_disposed) co_return;
    co_await m_api(collectionPath(id) + QStringLiteral("/invitations/") + apiPathSegment(textOf(invitation, "id")) +
                       QStringLiteral("/grant"),
                   kPost, body);
}

// The people the owner let in, without the owner. The list in the vault's own record decides, even
// when it is empty; the server's list is the starting point when no record holds one.
Json SharingClient::released(const Json& collection, const Json& personal) const {
    if (const Json* entry = collectionEntry(personal, textOf(collection, "id"))) {
        const Json& members = jsonMember(jsonMember(*entry, "data"), "members");
        if (members.is_array()) return members;
    }
    Json people = Json::array();
    for (const Json& member : listOf(collection, "members"))
        if (textOf(member, "user_id") != m_userId)
            people.push_back({{"user_id", jsonMember(member, "user_id")},
                              {"email", jsonMember(member, "email")},
                              {"permission", jsonMember(member, "permission")}});
    return people;
}

// Picks who gets the renewed key. With A, B and C released and B removed, a server list of the
// owner, A and B gives A alone: C is no longer listed and drops out. If the list also named D, the
// call would throw.
Json SharingClient::rekeyRecipients(const Json& collection, const QString& removedId, const Json& personal) const {
    const Json people = released(collection, personal);
    Json recipients = Json::array();
    for (const Json& member : listOf(collection, "members")) {
        const QString memberId = textOf(member, "user_id");
        if (memberId == m_userId || memberId == removedId) continue;
        // The permission has to match as well, so a member whose rights differ from those released
        // stops the re-key.
        const auto person = std::find_if(people.begin(), people.end(), [&](const Json& candidate) {
            return jsonMember(candidate, "user_id") == jsonMember(member, "user_id") &&
                   jsonMember(candidate, "permission") == jsonMember(member, "permission");
        });
        if (person == people.end())
            throw MessageFailure(QStringLiteral("O servidor lista neste compartilhamento pessoas ou permissões que "
                                                "você não liberou. A chave não foi renovada."));
        // The remembered person is used and not the listed one, since this list is stored as the
        // released people afterwards.
        recipients.push_back(*person);
    }
    return recipients;
}

// Builds the request that moves a collection to a new key: a grant for the owner and each
// recipient, and the items and metadata sealed again. It works from the items decrypted by the
// last refresh, so that refresh must belong to the collection passed in.
Json SharingClient::rekeying(const Json& collection, const QString& removedId, const Json& recipients,
                             const Json& personal) const {
    const QString id = textOf(collection, "id");
    // Version 2 becomes 3, and the grants, items and metadata must all be sealed for that same
    // number.
    const qint64 keyVersion = integerOf(collection, "key_version") + 1;
    const SecureKey key = m_crypto.randomKey();
    Json grants = Json::object();
    grants[m_userId.toStdString()] =
        m_sharing.grant(m_identity, m_identity.record(), id, keyVersion, QStringLiteral("owner"), key);
    for (const Json& person : recipients) {
        const QString memberId = textOf(person, "user_id");
        const Json* listed = nullptr;
        for (const Json& member : listOf(collection, "members"))
            if (jsonMember(member, "user_id") == jsonMember(person, "user_id")) listed = &member;
        const std::optional<Json> trusted = trustedIdentity(personal, memberId);
        // The identity the server lists now must match the confirmed one. The grant is then
        // addressed to the confirmed record.
        if (!listed || !confirmed(trusted, *listed))
            throw MessageFailure(
                QStringLiteral("A identidade de um membro mudou. Confirme antes de renovar o acesso."));
        grants[memberId.toStdString()] =
            m_sharing.grant(m_identity, *trusted, id, keyVersion, textOf(person, "permission"), key);
    }
    Json items = Json::object();
    for (const Json& shared : m_sharedItems) {
        // m_sharedItems mixes the items of all opened collections; refresh() marked each with the
        // one it belongs to.
        if (jsonMember(shared, "collection") != jsonMember(collection, "id")) continue;
        const QString itemId = textOf(shared, "id");
        // Each item moves one revision up along with the key: one at revision 7 is sealed for 8.
        items[itemId.toStdString()] =
            m_sharing.encryptJson(jsonMember(shared, "data"), key,
                                  SharingCrypto::itemAAD(id, itemId, keyVersion, integerOf(shared, "revision") + 1));
    }
    Json body;
    body["remove_user_id"] = removedId.toStdString();
    body["revision"] = jsonMember(collection, "revision");
    body["metadata"] =
        m_sharing.encryptJson(jsonMember(collection, "data"), key, SharingCrypto::collectionAAD(id, keyVersion));
    body["grants"] = std::move(grants);
    body["items"] = std::move(items);
    return body;
}

// Removes a person by renewing the key for the others. The recipients are checked and the whole
// request is built before anything is sent, so a refused member or identity leaves the server and
// the vault untouched.
QCoro::Task<void> SharingClient::revoke(Json collection, Json removed, Json personal) {
    requireOpen();
    QPointer<SharingClient> self{this};
    const QString id = textOf(collection, "id");
    const QString removedId = textOf(removed, "user_id");
    Json recipients = rekeyRecipients(collection, removedId, personal);
    const Json body = rekeying(collection, removedId, recipients, personal);
    co_await m_api(collectionPath(id) + QStringLiteral("/rekey"), kPost, body);
    if (!self || m_disposed) co_return;
    // Remembered only once the server took the new key: remembered before, a refused re-key
    // would make the current key look like a rollback.
    std::optional<Json> members = std::move(recipients);
    // The recipients become the released list, so the removed person is no longer in it at the
    // next re-key.
    co_await remember(id, personal, integerOf(collection, "key_version") + 1, std::move(members));
}

QCoro::Task<void> SharingClient::save(Json data, std::optional<Json> previous, QString collectionId, bool deleted) {
    // The entry as typed and the version it replaces: gone once sealed and sent.
    const WipeTextMembers wipeData(data);
    // Optional because there may be no previous version; declared out here so that it lasts until
    // the call ends, not just for the if below.
    std::optional<WipeTextMembers> wipePrevious;
    if (previous) wipePrevious.emplace(*previous);
    // Checked after the wipers are set up, so the texts are wiped even when the client is already
    // closed.
    requireOpen();
    const Json* collection = nullptr;
    for (const Json& candidate : m_collections)
        if (jsonMember(candidate, "id") == collectionId.toStdString()) {
            // Points into m_collections, which a refresh may replace, so it is used up before the
            // request is awaited.
            collection = &candidate;
            break;
        }
    if (!collection) throw unknownCollection();
    const QString itemId = previous ? textOf(*previous, "id") : newUuid();
    // A new entry is sealed for revision 1 and sends 0 as the one it replaces; an entry at 4 is
    // sealed for 5 and sends 4.
    const qint64 revision = (previous ? integerOf(*previous, "revision") : 0) + 1;
    const qint64 keyVersion = integerOf(*collection, "key_version");
    Json body;
    body["revision"] = revision - 1;
    body["key_version"] = keyVersion;
    // A deletion is a flag beside the envelope: the entry is sealed and sent in that case too.
    body["deleted"] = deleted;
    // Shared entries carry no personal folder, just as in creation().
    data["folder_id"] = "";
    // The key and the version in the label come from the same refresh, so they fit each other.
    body["envelope"] = m_sharing.encryptJson(data, keyOf(collectionId),
                                             SharingCrypto::itemAAD(collectionId, itemId, keyVersion, revision));
    co_await m_api(collectionPath(collectionId) + QStringLiteral("/items/") + apiPathSegment(itemId), kPut, body);
}

// Takes the member off at the server and leaves the key as it is; revoke() is the call that renews
// it.
QCoro::Task<void> SharingClient::removeMember(QString collectionId, QString userId) {
    requireOpen();
    co_await m_api(collectionPath(collectionId) + QStringLiteral("/members/") + apiPathSegment(userId),
                   QStringLiteral("DELETE"), std::nullopt);
}

// Accepting brings no key yet: the owner still has to call grant() for the person named in
// "accepted_by".
QCoro::Task<void> SharingClient::respond(QString invitationId, bool accept) {
    requireOpen();
    const Json body = {{"accept", accept}};
    co_await m_api(QStringLiteral("/sharing/invitations/") + apiPathSegment(invitationId) + QStringLiteral("/respond"),
                   kPost, body);
}

// Sends an address and a permission but no key, which follows with grant() once the invitation is
// accepted.
QCoro::Task<void> SharingClient::invite(QString collectionId, QString email, QString permission) {
    requireOpen();
    const Json body = {{"email", email.toStdString()}, {"permission", permission.toStdString()}};
    co_await m_api(collectionPath(collectionId) + QStringLiteral("/invite"), kPost, body);
}

QCoro::Task<void> SharingClient::cancelInvitation(QString collectionId, QString invitationId) {
    requireOpen();
    co_await m_api(collectionPath(collectionId) + QStringLiteral("/invitations/") + apiPathSegment(invitationId),
                   QStringLiteral("DELETE"), std::nullopt);
}

QCoro::Task<void> SharingClient::rename(Json collection, QString name) {
    // Tested before requireOpen(), so an empty name gets this message even when the client is
    // closed.
    if (name.isEmpty()) throw MessageFailure(QStringLiteral("Informe o nome."));
    requireOpen();
    const QString id = textOf(collection, "id");
    const qint64 keyVersion = integerOf(collection, "key_version");
    // The whole metadata is sealed again with a new title, so its other members are kept. The
    // collection must be a record from refresh(), where "data" is already decrypted.
    const Json data = withMember(jsonMember(collection, "data"), "title", name.toStdString());
    const Json body = {{"revision", jsonMember(collection, "revision")},
                       {"key_version", keyVersion},
                       {"metadata", m_sharing.encryptJson(data, keyOf(id), SharingCrypto::collectionAAD(id, keyVersion))}};
    co_await m_api(collectionPath(id), kPut, body);
}

// Stores a confirmed identity as a personal record, which trustedIdentity() later reads.
// Confirming the same identity again rewrites the existing record instead of adding a second one.
QCoro::Task<void> SharingClient::trust(Json identity, Json personal, QString changedText) {
    requireOpen();
    const QString userId = textOf(identity, "user_id");
    const Json* entry = trustEntry(personal, userId);
    std::optional<Json> previous = entry ? std::optional(*entry) : std::nullopt;
    // A person already trusted under another fingerprint is not overwritten: the call fails with
    // the caller's text, and the old record must be deleted before the new identity can be stored.
    if (previous && !confirmed(jsonMember(jsonMember(*previous, "data"), "identity"), identity))
        throw MessageFailure(changedText);
    const Json record = {{"kind", "trust"},
                         {"title", "Identidade verificada"},
                         {"owner_id", userId.toStdString()},
                         {"identity", std::move(identity)}};
    co_await m_save(normalizeEntry(record), std::move(previous), false);
}

// Shapes an invitation's members into an identity record. idKey names the member holding the user
// id, such as "accepted_by", and the result has the "user_id" that trust() reads.
Json SharingClient::invitationIdentity(const Json& invitation, std::string_view idKey) {
    return {{"user_id", jsonMember(invitation, idKey)},
            {"box_key", jsonMember(invitation, "box_key")},
            {"sign_key", jsonMember(invitation, "sign_key")},
            {"proof", jsonMember(invitation, "proof")}};
}

void SharingClient::dispose() {
    // Set first, so that whatever resumes later finds the client closed. Nothing here sets it
    // back, and the identity is gone as well: sharing again takes a new client.
    m_disposed = true;
    m_collectionKeys.clear();
    m_identity.dispose();
    m_collections = Json::array();
    // Wiped before the array is dropped, as in refresh(). No changed() follows, so whoever shows
    // these lists has to clear them on their own.
    wipeTexts(m_sharedItems);
    m_sharedItems = Json::array();
    m_invitations = Json::array();
    m_unopened = Json::array();
}
