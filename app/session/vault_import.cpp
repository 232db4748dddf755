/*
 * Seals new items under the vault key and posts them batch by batch, then syncs the session once.
 * The sending loop and the batch builder share m_next, the index of the first item not yet put in
 * a batch. A stop or a refused batch still reaches the sync, so the items already written show up,
 * while a lock noticed after a batch returns without it.
 */
#include "session/vault_import.h"

#include "core/failures.h"
#include "crypto/secret_json.h"

#include <QPointer>
#include <QUuid>

namespace {

// Room in a batch's request for the members around each envelope.
constexpr std::size_t kItemOverheadBytes = 256;

} // namespace

VaultImport::VaultImport(VaultSession& session, std::vector<NewItem> items, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_items(std::move(items)) {}

Json VaultImport::nextBatch() {
    const VaultSessionState& state = m_session.state();
    const Json keyId = jsonMember(state.keyring.value_or(Json()), "key_id");
    const QString keyIdText = jsonText(state.keyring.value_or(Json()), "key_id");
    const QString userId = state.userId.value_or(QString());
    Json items = Json::array();
    std::size_t bytes = 0;
    while (m_next < m_items.size() && items.size() < kBatchItems) {
        NewItem& item = m_items[m_next];
        // The label binds revision 1, as saveItem does for a new item, because a sync opens the
        // envelope under the revision it is listed with.
        Json envelope = m_session.crypto().encrypt(secretJsonText(item.record).view(), state.vaultKey,
                                                   VaultCrypto::itemAAD(userId, item.id, keyIdText, 1));
        const std::size_t size = dumpJson(envelope).size() + kItemOverheadBytes;
        // An item that does not fit keeps its record and is sealed again for the next batch. With
        // 1,572,000 bytes taken, a 700-byte envelope counts as 956 and passes the limit of
        // 1,572,864. The first item is taken at any size, or the loop in run would never advance.
        if (!items.empty() && bytes + size > kBatchBytes) break;
        bytes += size;
        wipeTexts(item.record);
        Json element = Json::object();
        element["idempotency_key"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        element["id"] = item.id.toStdString();
        element["key_id"] = keyId;
        element["envelope"] = std::move(envelope);
        element["deleted"] = false;
        items.push_back(std::move(element));
        ++m_next;
    }
    Json body = Json::object();
    body["items"] = std::move(items);
    return body;
}

QCoro::Task<ImportOutcome> VaultImport::run() {
    if (!m_session.state().hasVaultKey()) throw StateFailure(QStringLiteral("Desbloqueie o cofre."));
    if (m_session.state().offline)
        throw StateFailure(QStringLiteral("Conecte-se à conta para importar acessos."));
    QPointer<VaultImport> self{this};
    QPointer<VaultSession> session{&m_session};
    const quint64 lockEpoch = m_session.state().lockEpoch;
    ImportOutcome outcome;
    outcome.total = static_cast<int>(m_items.size());
    while (m_next < m_items.size()) {
        if (m_stopRequested) {
            outcome.stopped = true;
            break;
        }
        // nextBatch moves m_next before the send, so the count is added only after the server
        // accepts. If 1200 small items go as 500, 500 and 200 and the last is refused, imported
        // stays at 1000.
        const std::size_t start = m_next;
        Json body = nextBatch();
        try {
            co_await m_session.api(QStringLiteral("/vault/items/batch"), QStringLiteral("POST"), std::move(body));
        } catch (const SessionExpired&) {
            throw;
        } catch (const Failure& failure) {
            if (!self) co_return outcome;
            outcome.failure = failure.text();
            break;
        }
        if (!self || !session) co_return outcome;
        // Comparing epochs also catches a vault locked and reopened during the wait. The batch was
        // accepted, so it still counts.
        if (m_session.state().lockEpoch != lockEpoch) {
            outcome.imported += static_cast<int>(m_next - start);
            outcome.failure = QStringLiteral("O cofre foi bloqueado durante a importação.");
            co_return outcome;
        }
        outcome.imported += static_cast<int>(m_next - start);
        emit progressed(outcome.imported, outcome.total);
    }
    try {
        co_await m_session.sync();
    } catch (const SessionExpired&) {
        throw;
    } catch (const Failure& failure) {
        // An earlier batch failure is kept over the sync's own.
        if (self && outcome.failure.isEmpty()) outcome.failure = failure.text();
    }
    co_return outcome;
}
