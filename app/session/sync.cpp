// Sync and item saving: the personal vault is a log of sealed item versions on the server; sync
// replays all of it into the decrypted item list and rewrites the offline copy, and a save stores
// one new sealed version, conditional on the revision the user edited.

#include "session/vault_session.h"

#include "core/failures.h"
#include "crypto/secret_json.h"
#include "net/api_client.h"

#include <QUuid>
#include <unordered_map>
#include <vector>

namespace {

QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The sealed item the offline copy keeps, and the opened item the screens show. Each is built
// at its final size, as a sync builds two of them for every item.
Json sealedItem(const std::string& id, const Json& revision, const Json& keyId, Json envelope, const Json& deleted) {
    Json item = jsonObjectWithRoom(5);
    item["id"] = id;
    item["revision"] = revision;
    item["key_id"] = keyId;
    item["envelope"] = std::move(envelope);
    item["deleted"] = deleted;
    return item;
}

Json plainItem(const std::string& id, const Json& revision, const Json& deleted, Json record) {
    Json item = jsonObjectWithRoom(4);
    item["id"] = id;
    item["revision"] = revision;
    item["deleted"] = deleted;
    item["data"] = std::move(record);
    return item;
}

// The key held when an operation began. A lock raises the epoch, and a key put in place without a
// lock lives at another address while the old one is still allocated.
struct NotedKey {
    quint64 lockEpoch = 0;
    const unsigned char* address = nullptr;
};

NotedKey noteKey(const VaultSessionState& state) {
    if (!state.hasVaultKey()) return {state.lockEpoch, nullptr};
    return {state.lockEpoch,
            state.vaultKey.read([](std::span<const unsigned char, SecureKey::kSize> bytes) { return bytes.data(); })};
}

bool stillHeld(const VaultSessionState& state, const NotedKey& noted) {
    const NotedKey now = noteKey(state);
    return now.address != nullptr && now.address == noted.address && now.lockEpoch == noted.lockEpoch;
}

// Replays sealed item versions: each is opened with the noted key and kept at the position where
// its id was first met, a later version replacing the earlier one in place. Versions come in
// batches (a page of the log, the items of the offline copy) opened inside one readable window of
// the key.
class ItemReplay {
public:
    ItemReplay(const VaultCrypto& crypto, QString userId, Json keyId)
        : m_crypto(crypto)
        , m_userId(std::move(userId))
        , m_keyId(std::move(keyId))
        , m_keyIdText(m_keyId.is_string() ? QString::fromStdString(m_keyId.get<std::string>()) : QString()) {}

    // The local step `accept`: checks the key id, opens the envelope under the label that binds it
    // to this account, item, key and revision, and keeps both the sealed and the opened version.
    // What it keeps passes the offline copy's own rules, so the server cannot keep the copy from
    // being written, and a version may only move an item forward.
    void accept(Json sealed, const Json& itemId, VaultCrypto::KeyBytes key) {
        if (jsonMember(sealed, "key_id") != m_keyId)
            throw MessageFailure(QStringLiteral("Chave do item não corresponde ao cofre."));
        const Json& revision = jsonMember(sealed, "revision");
        const Json& sealedEnvelope = jsonMember(sealed, "envelope");
        if (!jsonIsIdentifier(itemId) || !revision.is_number_integer() || revision.get<qint64>() < 1 ||
            !jsonMember(sealed, "deleted").is_boolean() || !sealedEnvelope.is_object() || sealedEnvelope.size() != 4)
            throw MessageFailure(invalidServerAnswerText());
        const std::string& id = itemId.get_ref<const std::string&>();
        const auto known = m_positions.find(id);
        if (known != m_positions.end() && revision.get<qint64>() <= m_sealed[known->second]["revision"].get<qint64>())
            throw MessageFailure(invalidServerAnswerText());
        const Json revisionValue = revision;
        const QString label =
            VaultCrypto::itemAAD(m_userId, QString::fromStdString(id), m_keyIdText, revisionValue.get<qint64>());
        Json record;
        {
            const SecretBytes plaintext = m_crypto.decrypt(jsonMember(sealed, "envelope"), key, label);
            record = parseJson(plaintext.text());
        }
        const Json deleted = jsonMember(sealed, "deleted");
        Json& envelope = sealed["envelope"];

        const auto [position, isNew] = m_positions.try_emplace(id, m_sealed.size());
        if (isNew) {
            m_sealed.push_back(sealedItem(id, revisionValue, m_keyId, std::move(envelope), deleted));
            m_plain.push_back(plainItem(id, revisionValue, deleted, std::move(record)));
        } else {
            // A later version of an item met before: its values replace the earlier ones in place.
            Json& kept = m_sealed[position->second];
            kept["revision"] = revisionValue;
            kept["envelope"] = std::move(envelope);
            kept["deleted"] = deleted;
            Json& plain = m_plain[position->second];
            plain["revision"] = revisionValue;
            plain["deleted"] = deleted;
            wipeTexts(plain["data"]);
            plain["data"] = std::move(record);
        }
    }

    Json takePlain() { return take(m_plain); }
    Json takeSealed() { return take(m_sealed); }

private:
    static Json take(std::vector<Json>& values) {
        Json list = Json::array();
        list.get_ref<Json::array_t&>() = std::move(values);
        values.clear();
        return list;
    }

    const VaultCrypto& m_crypto;
    QString m_userId;
    Json m_keyId;
    QString m_keyIdText;
    std::unordered_map<std::string, std::size_t> m_positions;
    std::vector<Json> m_sealed;
    std::vector<Json> m_plain;
};

} // namespace

QCoro::Task<void> VaultSession::sync(bool requireCache) {
    if (!m_state.hasVaultKey()) co_return;
    QPointer<VaultSession> self{this};
    const NotedKey noted = noteKey(m_state);
    const QString userId = m_state.userId.value_or(QString());

    std::optional<ItemReplay> replay;
    if (m_state.offline) {
        replay.emplace(m_crypto, userId, jsonMember(m_state.keyring.value_or(Json()), "key_id"));
        if (m_state.cacheData) {
            m_state.vaultKey.read([&](VaultCrypto::KeyBytes key) {
                for (const Json& element : jsonMember(*m_state.cacheData, "items"))
                    replay->accept(element, jsonMember(element, "id"), key);
            });
        }
    } else {
        const Json keys = co_await api(QStringLiteral("/vault/keys"));
        if (!self || !stillHeld(m_state, noted)) co_return;
        const Json& serverKeyring = jsonMember(keys, "keyring");
        if (!serverKeyring.is_object() || !m_state.keyring ||
            jsonMember(serverKeyring, "key_id") != jsonMember(*m_state.keyring, "key_id"))
            throw MessageFailure(QStringLiteral("A chave do cofre mudou. Abra o cofre novamente."));
        // Another recovery copy would let whoever made it open the vault: such a keyring is never
        // taken, nor written to the offline copy.
        if (!VaultCrypto::sameRecoveryCopy(serverKeyring, *m_state.keyring))
            throw MessageFailure(invalidServerAnswerText());
        // Taken over as it is: another device may have re-wrapped the same key.
        m_state.keyring = serverKeyring;
        replay.emplace(m_crypto, userId, jsonMember(serverKeyring, "key_id"));

        for (std::optional<qint64> cursor = 0; cursor;) {
            ChangePage page = co_await changePage(*cursor);
            if (!self || !stillHeld(m_state, noted)) co_return;
            // One readable window of the key for the whole page, closed before the next wait.
            m_state.vaultKey.read([&](VaultCrypto::KeyBytes key) {
                for (Json& change : page.changes) {
                    const Json itemId = jsonMember(change, "item_id");
                    replay->accept(std::move(change), itemId, key);
                }
            });
            cursor = page.next;
        }
    }

    // No wait since the last check: the noted key is still the one held.
    wipeTexts(m_state.items);
    m_state.items = replay->takePlain();
    ++m_state.itemsGeneration;
    if (m_state.offline) co_return;

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Laid out at its final size: growing would copy the whole item list.
    Json document = jsonObjectWithRoom(5);
    document["format"] = VaultCache::kFormat;
    document["user_id"] = userId.toStdString();
    document["keyring"] = *m_state.keyring;
    document["items"] = replay->takeSealed();
    document["synced_at"] = now.toString(Qt::ISODateWithMs).toStdString();
    try {
        getCache().write(document);
        m_state.syncedAt = now;
    } catch (const Failure&) {
        m_state.message =
            QStringLiteral("Cofre sincronizado. O cache offline não pôde ser atualizado neste dispositivo.");
        if (requireCache) throw;
    }
}

QCoro::Task<VaultSession::ChangePage> VaultSession::changePage(qint64 cursor) {
    Json page = co_await api(QStringLiteral("/sync/changes?cursor=%1").arg(cursor));
    Json& changes = page["changes"];
    const Json& next = jsonMember(page, "cursor");
    if (!changes.is_array() || !next.is_number_integer()) throw MessageFailure(invalidServerAnswerText());
    if (!jsonFlag(jsonMember(page, "has_more"))) co_return ChangePage{std::move(changes), std::nullopt};
    // A server that asks for more without moving the cursor would keep a reader going forever.
    if (next.get<qint64>() <= cursor) throw MessageFailure(invalidServerAnswerText());
    co_return ChangePage{std::move(changes), next.get<qint64>()};
}

QCoro::Task<void> VaultSession::saveItem(Json data, std::optional<Json> existing, bool deleted) {
    // The entry as typed and the version it replaces: gone once sealed and sent.
    const WipeTextMembers wipeData(data);
    std::optional<WipeTextMembers> wipeExisting;
    if (existing) wipeExisting.emplace(*existing);
    if (!m_state.hasVaultKey()) throw StateFailure(QStringLiteral("Desbloqueie o cofre."));
    qint64 editedRevision = 0;
    QString itemId;
    if (existing) {
        const Json& id = jsonMember(*existing, "id");
        const Json& revision = jsonMember(*existing, "revision");
        if (!id.is_string() || !revision.is_number_integer()) throw MessageFailure(QStringLiteral("Item inválido."));
        itemId = QString::fromStdString(id.get<std::string>());
        editedRevision = revision.get<qint64>();
    } else {
        itemId = newUuid();
    }
    const qint64 revision = editedRevision + 1;
    const Json keyId = jsonMember(m_state.keyring.value_or(Json()), "key_id");
    const QString keyIdText = keyId.is_string() ? QString::fromStdString(keyId.get<std::string>()) : QString();
    Json envelope =
        m_crypto.encrypt(secretJsonText(data).view(), m_state.vaultKey,
                         VaultCrypto::itemAAD(m_state.userId.value_or(QString()), itemId, keyIdText, revision));
    if (m_state.offline)
        throw StateFailure(
            QStringLiteral("Conecte-se à conta para salvar alterações. O acesso offline permite leitura e cópia."));

    QPointer<VaultSession> self{this};
    Headers extra{{QStringLiteral("Idempotency-Key"), newUuid()}};
    if (existing) {
        extra.insert(QStringLiteral("If-Match"), QString::number(editedRevision));
        Json body = Json::object();
        body["key_id"] = keyId;
        body["envelope"] = std::move(envelope);
        body["deleted"] = deleted;
        // The id came from the server's log: encoded, it can only ever name one item.
        co_await api(QStringLiteral("/vault/items/") + apiPathSegment(itemId), QStringLiteral("PUT"), std::move(body),
                     std::move(extra));
    } else {
        Json body = Json::object();
        body["id"] = itemId.toStdString();
        body["key_id"] = keyId;
        body["envelope"] = std::move(envelope);
        body["deleted"] = deleted;
        co_await api(QStringLiteral("/vault/items"), QStringLiteral("POST"), std::move(body), std::move(extra));
    }
    if (!self) co_return;
    co_await sync();
}

VaultSession::SaveCallback VaultSession::saveCallback() {
    return [this](Json data, std::optional<Json> existing, bool deleted) {
        return countedSave(std::move(data), std::move(existing), deleted);
    };
}

VaultSession::SyncCallback VaultSession::syncCallback() {
    return [this] { return syncAndNotify(); };
}

QCoro::Task<void> VaultSession::countedSave(Json data, std::optional<Json> existing, bool deleted) {
    QPointer<VaultSession> self{this};
    ++m_state.pendingSaves;
    try {
        co_await saveItem(std::move(data), std::move(existing), deleted);
    } catch (...) {
        if (self) --m_state.pendingSaves;
        throw;
    }
    if (!self) co_return;
    emit changed();
    --m_state.pendingSaves;
}

QCoro::Task<void> VaultSession::syncAndNotify() {
    QPointer<VaultSession> self{this};
    co_await sync();
    if (self) emit changed();
}
