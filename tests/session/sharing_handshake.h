#pragma once
// Sharing between people with open vaults on the reference server, done as the screens do it:
// invitation, the invited person's trust in the owner and acceptance, the owner's trust in the
// person and the grant.
//
//   SharingParty ana{email, session, {}};  ana.makeSharing(ana.sessionApi());
//   const std::string id = newCollection(ana, "Equipe");
//   shareCollection(ana, id, bia, "view");   // bia now holds the collection's key

#include "core/json.h"
#include "fixtures/run_task.h"
#include "fixtures/test_server.h"
#include "session/device_fixture.h"
#include "session/sharing_client.h"
#include "session/vault_session.h"

#include <memory>
#include <stdexcept>

// One person's side: their signed-in session with an open vault (owned elsewhere) and the sharing
// client the workspace would make from it.
struct SharingParty {
    QString email;
    VaultSession* session = nullptr;
    std::unique_ptr<SharingClient> sharing;

    const Json& personal() const { return session->state().items; }
    SharingClient::Api sessionApi() const {
        return [session = session](QString path, QString method, std::optional<Json> body) {
            return session->api(std::move(path), std::move(method), std::move(body));
        };
    }
    void makeSharing(SharingClient::Api api) {
        const VaultSessionState& state = session->state();
        sharing = std::make_unique<SharingClient>(std::move(api), session->saveCallback(), *state.userId,
                                                  state.vaultKey, *state.keyring, session->crypto());
    }
    void refresh() { runTask(sharing->refresh(personal())); }
    // Remembers a confirmed identity as the screens do: a trust entry in the personal vault.
    void trust(const Json& identity) {
        runTask(sharing->trust(identity, personal(), QStringLiteral("A identidade mudou.")));
    }
    const Json& collection(const std::string& id) const {
        for (const Json& record : sharing->collections())
            if (record["id"] == id) return record;
        throw std::runtime_error("no such collection");
    }
};

// A new account on server, signed in on a device of its own with a new vault open.
inline Device* openedAccount(TestServer& server, const VaultCrypto& crypto, const QString& email,
                             const QString& password) {
    server.addAccount(email, password, TestServer::kAuthenticatorSecret);
    auto* device = new Device(crypto, server.baseUrl(), server.caFile());
    device->signIn(email, password, server.authenticatorCode(TestServer::kAuthenticatorSecret));
    runTask(device->session->unlock());
    return device;
}

// The person's side on a device with an open vault, loaded once.
inline SharingParty* partyOn(const QString& email, Device& device) {
    auto* party = new SharingParty{email, device.session.get(), {}};
    party->makeSharing(party->sessionApi());
    party->refresh();
    return party;
}

inline std::string newCollection(SharingParty& owner, const QString& title = QStringLiteral("Equipe")) {
    const QString id = runTask(owner.sharing->create(title, owner.personal(), std::nullopt));
    owner.refresh();
    return id.toStdString();
}

// The invitation as the invited person receives it.
inline Json invite(SharingParty& owner, const std::string& collectionId, SharingParty& member,
                   const std::string& permission) {
    runTask(owner.sharing->invite(QString::fromStdString(collectionId), member.email,
                                  QString::fromStdString(permission)));
    member.refresh();
    return member.sharing->invitations().back();
}

inline void accept(SharingParty& member, const Json& invitation) {
    runTask(member.sharing->respond(QString::fromStdString(invitation["id"].get<std::string>()), true));
}

// The owner confirms the person who accepted last and grants them the key.
inline void release(SharingParty& owner, const std::string& collectionId) {
    owner.refresh();
    const Json collection = owner.collection(collectionId);
    const Json accepted = collection["invitations"].back();
    owner.trust(SharingClient::invitationIdentity(accepted, "accepted_by"));
    runTask(owner.sharing->grant(collection, accepted, owner.personal()));
    owner.refresh();
}

inline void shareCollection(SharingParty& owner, const std::string& collectionId, SharingParty& member,
                            const std::string& permission) {
    const Json invitation = invite(owner, collectionId, member, permission);
    member.trust(SharingClient::invitationIdentity(invitation, "owner_id"));
    accept(member, invitation);
    release(owner, collectionId);
    member.refresh();
}
