#include "storage/schema.h"

#include "storage/database.h"

#include <iterator>
#include <string>

namespace {

// Version 1. Personal items keep their own log, numbered per account so a cursor says nothing
// about other accounts.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE accounts(
    id TEXT PRIMARY KEY,
    email TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    authenticator_secret BLOB,
    log_head INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL);

CREATE TABLE email_destinations(
    id TEXT PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    label TEXT NOT NULL,
    address TEXT NOT NULL);
CREATE INDEX email_destinations_by_account ON email_destinations(account_id, position);

CREATE TABLE sessions(
    token_hash BLOB PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    device_name TEXT NOT NULL,
    trusted INTEGER NOT NULL,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL);

CREATE TABLE email_challenges(
    id TEXT PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    code_hash BLOB NOT NULL,
    failures INTEGER NOT NULL DEFAULT 0,
    expires_at INTEGER NOT NULL);

CREATE TABLE recovery_links(
    token_hash BLOB PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    expires_at INTEGER NOT NULL);

CREATE TABLE keyrings(
    account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    keyring TEXT NOT NULL,
    key_id TEXT NOT NULL,
    credential_revision INTEGER NOT NULL,
    last_operation_id TEXT);

CREATE TABLE items(
    account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    item_id TEXT NOT NULL,
    revision INTEGER NOT NULL,
    PRIMARY KEY(account_id, item_id)) WITHOUT ROWID;

CREATE TABLE item_log(
    account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    item_id TEXT NOT NULL,
    revision INTEGER NOT NULL,
    key_id TEXT NOT NULL,
    envelope TEXT NOT NULL,
    deleted INTEGER NOT NULL,
    UNIQUE(account_id, position));

CREATE TABLE idempotent_answers(
    account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    idempotency_key TEXT NOT NULL,
    request_digest BLOB NOT NULL,
    status INTEGER NOT NULL,
    body TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    PRIMARY KEY(account_id, idempotency_key)) WITHOUT ROWID;
CREATE INDEX idempotent_answers_by_age ON idempotent_answers(created_at);

CREATE TABLE device_requests(
    id TEXT PRIMARY KEY,
    kind TEXT NOT NULL CHECK(kind IN ('approval', 'pairing')),
    account_id TEXT REFERENCES accounts(id) ON DELETE CASCADE,
    device_name TEXT NOT NULL,
    public_key TEXT NOT NULL,
    audience TEXT NOT NULL,
    secret_hash BLOB,
    approved INTEGER NOT NULL DEFAULT 0,
    key_id TEXT,
    sealed_key TEXT,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL);
CREATE INDEX device_requests_by_account ON device_requests(account_id, kind, created_at);
)sql";

// Version 2: the last authenticator time step that signed in, so no code is accepted twice.
constexpr const char* kVersion2 = R"sql(
ALTER TABLE accounts ADD COLUMN authenticator_step INTEGER NOT NULL DEFAULT 0;
)sql";

// Version 3: the bytes of sealed data each account keeps in its change log, held against its quota.
constexpr const char* kVersion3 = R"sql(
ALTER TABLE accounts ADD COLUMN stored_bytes INTEGER NOT NULL DEFAULT 0;
UPDATE accounts SET stored_bytes =
    (SELECT COALESCE(SUM(length(CAST(envelope AS BLOB))), 0) FROM item_log WHERE item_log.account_id = accounts.id);
)sql";

// Version 4: sessions opened for the partner panel, which reach nothing of the vault.
constexpr const char* kVersion4 = R"sql(
ALTER TABLE sessions ADD COLUMN partner INTEGER NOT NULL DEFAULT 0;
)sql";

// Version 5: sharing. Public identities, collections with their sealed metadata, one row per
// member holding that member's grant, shared items (current version only) and invitations by
// e-mail. Withdrawn and granted invitations are deleted; the member row takes a granted one's place.
constexpr const char* kVersion5 = R"sql(
CREATE TABLE sharing_identities(
    account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    box_key TEXT NOT NULL,
    sign_key TEXT NOT NULL,
    proof TEXT NOT NULL);

CREATE TABLE collections(
    id TEXT PRIMARY KEY,
    owner_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    kind TEXT NOT NULL CHECK(kind IN ('folder', 'item')),
    metadata TEXT NOT NULL,
    revision INTEGER NOT NULL,
    key_version INTEGER NOT NULL,
    created_at INTEGER NOT NULL);

CREATE TABLE collection_members(
    collection_id TEXT NOT NULL REFERENCES collections(id) ON DELETE CASCADE,
    account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    permission TEXT NOT NULL CHECK(permission IN ('owner', 'edit', 'view')),
    sealed_key TEXT NOT NULL,
    signature TEXT NOT NULL,
    PRIMARY KEY(collection_id, account_id)) WITHOUT ROWID;
CREATE INDEX collection_members_by_account ON collection_members(account_id);

CREATE TABLE shared_items(
    collection_id TEXT NOT NULL REFERENCES collections(id) ON DELETE CASCADE,
    item_id TEXT NOT NULL,
    position INTEGER NOT NULL,
    revision INTEGER NOT NULL,
    key_version INTEGER NOT NULL,
    envelope TEXT NOT NULL,
    deleted INTEGER NOT NULL,
    PRIMARY KEY(collection_id, item_id)) WITHOUT ROWID;

CREATE TABLE invitations(
    id TEXT PRIMARY KEY,
    collection_id TEXT NOT NULL REFERENCES collections(id) ON DELETE CASCADE,
    email TEXT NOT NULL,
    permission TEXT NOT NULL CHECK(permission IN ('edit', 'view')),
    state TEXT NOT NULL CHECK(state IN ('pending', 'accepted')),
    accepted_by TEXT REFERENCES accounts(id) ON DELETE CASCADE,
    box_key TEXT,
    sign_key TEXT,
    proof TEXT,
    created_at INTEGER NOT NULL);
CREATE INDEX invitations_by_collection ON invitations(collection_id);
CREATE INDEX invitations_by_email ON invitations(email);
)sql";

// Version 6: the public half of each vault's trust key, registered once, and the one-use nonces a
// session signs with it to become a trusted device.
constexpr const char* kVersion6 = R"sql(
ALTER TABLE keyrings ADD COLUMN trust_key TEXT;
CREATE TABLE trust_challenges(
    nonce TEXT PRIMARY KEY,
    token_hash BLOB NOT NULL REFERENCES sessions(token_hash) ON DELETE CASCADE,
    expires_at INTEGER NOT NULL);
)sql";

// Version 7: the current shared items of the collections an account owns count in its stored
// bytes too, whoever wrote them, so sharing cannot grow past the account's quota; invitations
// expire, and are found by age to be deleted.
constexpr const char* kVersion7 = R"sql(
CREATE INDEX invitations_by_age ON invitations(created_at);
UPDATE accounts SET stored_bytes = stored_bytes +
    (SELECT COALESCE(SUM(length(CAST(s.envelope AS BLOB))), 0) FROM shared_items s
     JOIN collections c ON c.id = s.collection_id WHERE c.owner_id = accounts.id);
)sql";

// Version 8: each session gets an id of its own, which the account's device list shows and signs
// out by (never the token's hash), and the time its device was last seen. Sessions that exist
// already get a random id of the same form and count as seen when they were opened.
constexpr const char* kVersion8 = R"sql(
ALTER TABLE sessions ADD COLUMN id TEXT;
ALTER TABLE sessions ADD COLUMN last_seen_at INTEGER NOT NULL DEFAULT 0;
UPDATE sessions SET last_seen_at = created_at, id =
    lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' || substr(lower(hex(randomblob(2))), 2) ||
    '-' || substr('89ab', 1 + abs(random() % 4), 1) || substr(lower(hex(randomblob(2))), 2) || '-' ||
    lower(hex(randomblob(6)));
CREATE UNIQUE INDEX sessions_by_id ON sessions(id);
CREATE INDEX sessions_by_account ON sessions(account_id);
)sql";

// Each step brings the layout from the version before it to the next; its index + 1 is the version.
constexpr const char* kSteps[] = {kVersion1, kVersion2, kVersion3, kVersion4, kVersion5, kVersion6, kVersion7, kVersion8};

} // namespace

void migrateSchema(Connection& connection) {
    const auto current = [&connection] {
        auto version = connection.prepare("PRAGMA user_version");
        return version.step() ? version.integer(0) : 0;
    }();
    for (auto version = current + 1; version <= static_cast<std::int64_t>(std::size(kSteps)); ++version) {
        connection.execute(kSteps[version - 1]);
        connection.execute(("PRAGMA user_version = " + std::to_string(version)).c_str());
    }
}
