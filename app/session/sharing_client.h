#pragma once
// The workspace's access to shared collections: publishes the account's sharing identity, loads
// the collections it belongs to with their items, opens each collection key from its grant after
// checking the owner's identity against the person's trust entries, and makes the changes that
// need the keys: creating a collection, granting access, removing a person by re-keying, and
// saving a shared item. Owns the collection keys and the identity and wipes them on dispose().
//
// What the server cannot be trusted to say is kept in the personal vault, one sealed
// "shared_collection" record per collection: the highest key version this account has opened (a
// lower one is refused), and, for the owner, the people the owner released the key to, the only
// ones a re-key grants the new key to.

#include "core/json.h"
#include "crypto/secure_key.h"
#include "crypto/sharing_crypto.h"
#include "crypto/sharing_identity.h"
#include "crypto/vault_crypto.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>

class SharingClient : public QObject {
    Q_OBJECT
public:
    // The session's request operation: path, method and body, answering the decoded JSON object.
    using Api = std::function<QCoro::Task<Json>(QString path, QString method, std::optional<Json> body)>;
    // The session's counted save of a personal entry record over existing (or as a new item).
    using Save = std::function<QCoro::Task<void>(Json data, std::optional<Json> existing, bool deleted)>;
    using Keys = std::map<QString, SecureKey>;

    // vaultKey stays the session's: it must outlive this client or see dispose() first.
    SharingClient(Api api, Save save, QString userId, const SecureKey& vaultKey, Json keyring,
                  const VaultCrypto& crypto, QObject* parent = nullptr);
    ~SharingClient() override;

    // Publishes the identity and reloads everything. A collection that does not open is left
    // out and listed in unopened(), an item that does not open is left out and counted in its
    // collection's "unopened_items"; the others show. A newer key version opened is remembered.
    // personal: the person's own items, where the trust and collection records are.
    QCoro::Task<void> refresh(Json personal);
    // A new collection of the source (an entry, or a folder's live entries), or empty without
    // one; the personal copies are archived as moved. Answers the new collection's id.
    QCoro::Task<QString> create(QString title, Json personal, std::optional<Json> source);
    // Releases the collection key to the person who accepted the invitation, remembering them
    // first among the people released.
    QCoro::Task<void> grant(Json collection, Json invitation, Json personal);
    // The people a re-key without removedId would grant the new key to ({"user_id", "email",
    // "permission"} each, the owner left out): those the owner released who are still listed.
    // Fails when the server lists anyone, or any permission, the owner did not release.
    Json rekeyRecipients(const Json& collection, const QString& removedId, const Json& personal) const;
    // Takes a member out of the collection on the server at once, before any re-key: from then on
    // they read and write nothing of it.
    QCoro::Task<void> removeMember(QString collectionId, QString userId);
    // Removes a member: a new key for the rekeyRecipients(), confirmed by their trust entries,
    // and every item sealed again under it.
    QCoro::Task<void> revoke(Json collection, Json removed, Json personal);
    // Saves an entry into a collection over previous (or as a new item).
    QCoro::Task<void> save(Json data, std::optional<Json> previous, QString collectionId, bool deleted);
    // Answers an invitation addressed to the account. A declined one is gone for good; an
    // accepted one waits for the owner to release the key.
    QCoro::Task<void> respond(QString invitationId, bool accept);
    // Invites a person by address to a collection the account owns, to "view" or "edit".
    QCoro::Task<void> invite(QString collectionId, QString email, QString permission);
    // Withdraws an invitation the person has not been released a key for.
    QCoro::Task<void> cancelInvitation(QString collectionId, QString invitationId);
    // Renames a collection: its metadata sealed again under its key, at the revision and key
    // version it was read at, which the server checks.
    QCoro::Task<void> rename(Json collection, QString name);
    // Remembers identity as the person confirmed it, in a trust entry of personal, unless their
    // trust entry holds another one, which fails with changedText.
    QCoro::Task<void> trust(Json identity, Json personal, QString changedText);
    // Frees every key and forgets everything; a refresh in flight ends without changing anything.
    void dispose();

    const SharingCrypto& sharingCrypto() const { return m_sharing; }
    const SharingIdentity& identity() const { return m_identity; }
    const Json& collections() const { return m_collections; }
    const Json& sharedItems() const { return m_sharedItems; }
    const Json& invitations() const { return m_invitations; }
    // The collections the last refresh left out, each {"id", "owner_email", "message"}.
    const Json& unopened() const { return m_unopened; }
    // Collection keys by collection id.
    const Keys& keys() const { return m_collectionKeys; }
    bool isDisposed() const { return m_disposed; }

    // The identity an invitation carries for the person whose user id is its member idKey:
    // "owner_id" for the one who invites, "accepted_by" for the one who accepted.
    static Json invitationIdentity(const Json& invitation, std::string_view idKey);
    // The first live trust entry of personal naming the user id, if any.
    static const Json* trustEntry(const Json& personal, const QString& userId);
    // The first live collection record of personal for the collection, if any.
    static const Json* collectionEntry(const Json& personal, const QString& collectionId);
    // The identity the person confirmed for a user id: that of the first live trust entry of
    // personal naming them, or the account's own for itself.
    std::optional<Json> trustedIdentity(const Json& personal, const QString& userId) const;

signals:
    // The collections, items or invitations were replaced.
    void changed();

private:
    // The key of one collection; fails when it did not open.
    const SecureKey& keyOf(const QString& collectionId) const;
    void requireOpen() const;
    // The collection's key from its grant, once its owner is confirmed and its key version is
    // no older than the one remembered.
    SecureKey openKey(const Json& listed, const Json& personal) const;
    // The people the owner released the key to: the collection record's, or, for a collection
    // from before such records, everyone the server lists but the owner.
    Json released(const Json& collection, const Json& personal) const;
    // Saves the collection record with these members over what personal holds.
    QCoro::Task<void> remember(QString collectionId, Json personal, qint64 keyVersion, std::optional<Json> members);
    Json creation(const QString& id, const QString& title, const Json& personal,
                  const std::optional<Json>& source) const;
    Json rekeying(const Json& collection, const QString& removedId, const Json& recipients,
                  const Json& personal) const;

    Api m_api;
    Save m_save;
    QString m_userId;
    const SecureKey& m_vaultKey;
    Json m_keyring;
    const VaultCrypto& m_crypto;
    SharingCrypto m_sharing;
    SharingIdentity m_identity;
    Json m_collections = Json::array();
    Json m_sharedItems = Json::array();
    Json m_invitations = Json::array();
    Json m_unopened = Json::array();
    Keys m_collectionKeys;
    bool m_disposed = false;
};
