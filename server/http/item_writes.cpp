/*
 * Writes sealed items as numbered revisions, one at a time or as a batch of new ones. Both entry
 * points check the session, parse the input into an ItemVersion and let apply decide, all in one
 * transaction; with an idempotency key, applyOnce stands between and replays the earlier answer.
 * Refusals from apply are returned as answers, so a single write can remember them, while a batch
 * turns them into an exception that undoes the whole batch.
 */
#include "http/item_writes.h"

#include "http/api_error.h"
#include "http/exchange.h"
#include "http/fields.h"
#include "http/sealed_formats.h"
#include "http/session_guard.h"
#include "http/storage_quota.h"
#include "security/secret_tokens.h"
#include "storage/idempotency_store.h"
#include "storage/item_store.h"
#include "storage/keyring_store.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <vector>

namespace {

constexpr std::size_t kMaxIdempotencyKey = 128;

// The body is finished JSON text, so an answer can be stored and sent again exactly as it was
// first given.
struct Answer {
    int status;
    std::string body;
};

bool isIdempotencyKey(const std::string& key) {
    // Refuses spaces, control characters and DEL. Bytes from 0x80 up fail too: as negative values
    // where char is signed, by the upper bound where it is not.
    const bool printable = std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c < 0x7f; });
    return !key.empty() && key.size() <= kMaxIdempotencyKey && printable;
}

std::optional<std::string> idempotencyKey(const httplib::Request& request) {
    // Without the header the write runs unremembered. A header that is present but empty is
    // refused, so a client does not believe itself protected when it is not.
    if (!request.has_header("Idempotency-Key")) return std::nullopt;
    auto key = request.get_header_value("Idempotency-Key");
    if (!isIdempotencyKey(key)) throw ApiError(400, "Cabeçalho \"Idempotency-Key\" inválido.");
    return key;
}

// The revision in "If-Match", as a plain number or a quoted one.
std::int64_t expectedRevision(const httplib::Request& request) {
    // Both 7 and "7" give 7. A missing header reads as empty text and is refused, as are 7x,
    // because parsing must reach the end, and 0, because revisions start at 1.
    auto text = request.get_header_value("If-Match");
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    std::int64_t revision = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), revision);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || revision < 1)
        throw ApiError(400, "Informe a revisão do item no cabeçalho \"If-Match\".");
    return revision;
}

ItemVersion versionFromBody(const Json& body, const std::optional<std::string>& existingId) {
    allowOnly(body, {"id", "key_id", "envelope", "deleted"});
    ItemVersion version;
    if (existingId) {
        // On an existing item the path names the item; an id in the body is optional but must
        // agree with it.
        if (body.contains("id") && identifierField(body, "id") != *existingId) rejectField("id");
        version.itemId = *existingId;
    } else {
        version.itemId = identifierField(body, "id");
    }
    version.keyId = identifierField(body, "key_id");
    if (!body.contains("envelope") || !isEnvelope(body["envelope"])) rejectField("envelope");
    // The envelope is written out again from the parsed value, and the quota counts this text, not
    // the bytes as sent.
    version.envelopeJson = dumpJson(body["envelope"]);
    version.deleted = booleanField(body, "deleted");
    return version;
}

// Applies the write, or says why not; both are answers worth remembering.
Answer apply(Connection& connection, const std::string& accountId, ItemVersion version,
             std::optional<std::int64_t> ifMatch, std::int64_t quotaBytes) {
    // The key id must match the keyring's current one, so a device that missed a key change cannot
    // add a version sealed under the old key.
    const auto keyring = KeyringStore(connection).find(accountId);
    if (!keyring) return {409, dumpJson(errorBody("Este cofre ainda não foi criado."))};
    if (keyring->keyId != version.keyId) return {409, dumpJson(errorBody(refusals::kKeyChanged))};
    ItemStore items(connection);
    const auto current = items.currentRevision(accountId, version.itemId);
    // No ifMatch means creation, which starts at revision 1. Otherwise the stored revision must
    // equal it: with 5 stored, 5 writes revision 6 and 4 gets a 409, so no device overwrites a
    // change it has not seen.
    if (!ifMatch) {
        if (current) return {409, dumpJson(errorBody("Este item já existe."))};
        version.revision = 1;
    } else {
        if (!current) return {404, dumpJson(errorBody("Item não encontrado."))};
        if (*current != *ifMatch)
            return {409, dumpJson(errorBody("O item foi alterado em outro aparelho. Sincronize e tente novamente."))};
        version.revision = *current + 1;
    }
    if (!fitsQuota(connection, accountId, static_cast<std::int64_t>(version.envelopeJson.size()), quotaBytes))
        return {507, dumpJson(errorBody(refusals::kQuotaReached))};
    items.append(accountId, version);
    return {ifMatch ? 200 : 201, dumpJson(Json{{"item_id", version.itemId}, {"revision", version.revision}})};
}

// Applies the write under its idempotency key: the answer remembered for the key when the same
// write came before, else the fresh answer, remembered. The same key on another write is refused.
Answer applyOnce(Connection& connection, const std::string& accountId, const std::string& key, const Bytes& digest,
                 std::int64_t now, const std::function<Answer()>& write) {
    // Lookup, write and remembering must share the caller's transaction, so a write and its
    // remembered answer are kept or undone together. A remembered refusal is replayed as well: to
    // try again after fixing the cause, the client needs a new key. An ApiError thrown by write is
    // not remembered.
    IdempotencyStore remembered(connection);
    if (const auto earlier = remembered.find(accountId, key, now)) {
        if (!sameHash(earlier->requestDigest, digest))
            throw ApiError(409, "Esta chave de idempotência já foi usada em outra requisição.");
        return Answer{earlier->status, earlier->body};
    }
    auto fresh = write();
    remembered.remember(accountId, key, {digest, fresh.status, fresh.body}, now);
    return fresh;
}

// One new item of a batch: its members as a creation's body, and its own idempotency key.
struct BatchItem {
    ItemVersion version;
    std::optional<std::string> key;
    Bytes digest;
};

BatchItem batchItem(const Json& element) {
    if (!element.is_object()) throw ApiError(400, "Item do lote inválido.");
    // A copy, because the key has to be removed: versionFromBody would refuse it as an unknown
    // member.
    Json body = element;
    std::optional<std::string> key;
    if (body.contains("idempotency_key")) {
        const Json& text = body["idempotency_key"];
        if (!text.is_string() || !isIdempotencyKey(text.get<std::string>())) rejectField("idempotency_key");
        // Copied out before the erase below, which leaves text dangling.
        key = text.get<std::string>();
        body.erase("idempotency_key");
    }
    auto version = versionFromBody(body, std::nullopt);
    // The prefix keeps this digest apart from that of a single write, which starts with method and
    // path, so one key used for both kinds is refused.
    return {std::move(version), std::move(key), secretHash("batch item\n" + dumpJson(body))};
}

} // namespace

void writeItemBatch(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const Json body = requestObject(request);
    allowOnly(body, {"items"});
    // Missing items become a null value, which fails the array check below and gets the same 400
    // as an empty list.
    const Json& elements = body.contains("items") ? body["items"] : Json();
    if (!elements.is_array() || elements.empty() || elements.size() > kMaxBatchItems)
        throw ApiError(400, "Envie de 1 a 500 itens por lote.");
    const auto answers = context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto session = requireSession(request, connection, now);
        // The whole batch is parsed before the first write, so a malformed element is refused
        // before anything is stored.
        std::vector<BatchItem> items;
        items.reserve(elements.size());
        for (const Json& element : elements)
            items.push_back(batchItem(element));
        Json answered = Json::array();
        for (std::size_t position = 0; position < items.size(); ++position) {
            const BatchItem& item = items[position];
            const auto write = [&] {
                return apply(connection, session.accountId, item.version, std::nullopt, context.settings.accountQuotaBytes);
            };
            // applyOnce also remembers a refusal, but the throw below undoes that record too, so a
            // corrected batch may use the same keys again.
            const Answer answer =
                item.key ? applyOnce(connection, session.accountId, *item.key, item.digest, now, write) : write();
            Json parsed = Json::parse(answer.body);
            // One refused item refuses the batch: the transaction takes back what came before it.
            if (answer.status >= 400)
                throw ApiError(answer.status, "Item " + std::to_string(position + 1) + " do lote: " +
                                                  parsed["error"]["message"].get<std::string>());
            answered.push_back(std::move(parsed));
        }
        return answered;
    });
    sendJson(response, 200, Json{{"items", answers}});
}

void writeItem(ServerContext& context, const httplib::Request& request, httplib::Response& response,
               const std::optional<std::string>& existingId) {
    const Json body = requestObject(request);
    const auto key = idempotencyKey(request);
    const auto answer = context.database.transaction([&](Connection& connection) {
        const auto now = context.clock.now();
        const auto session = requireSession(request, connection, now);
        const auto version = versionFromBody(body, existingId);
        std::optional<std::int64_t> ifMatch;
        // If-Match is required for an existing item and not interpreted on creation, where apply
        // takes its absence to mean a new item.
        if (existingId) ifMatch = expectedRevision(request);
        const auto quota = context.settings.accountQuotaBytes;
        const auto write = [&] { return apply(connection, session.accountId, version, ifMatch, quota); };
        if (!key) return write();
        // Covers the raw body and If-Match, so a retry must repeat the request byte for byte; the
        // same JSON with other spacing counts as another write and gets a 409.
        const auto digest = secretHash(request.method + " " + request.path + "\n" +
                                       request.get_header_value("If-Match") + "\n" + request.body);
        return applyOnce(connection, session.accountId, *key, digest, now, write);
    });
    sendJsonText(response, answer.status, answer.body);
}
