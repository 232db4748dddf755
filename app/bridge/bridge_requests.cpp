// The requests a paired browser may make, each answered {"id", "ok": true, …} or refused with
// {"id", "ok": false, "reason", "message"}. While the vault is locked the browser learns that and
// nothing else.

#include "bridge/browser_bridge.h"

#include "core/device_preferences.h"
#include "core/failures.h"
#include "core/wall_clock.h"
#include "session/prompts.h"
#include "session/sharing_client.h"
#include "session/vault_session.h"
#include "session/workspace.h"
#include "vault/entry.h"
#include "vault/otp.h"
#include "vault/password_generator.h"

namespace {

// Carries no "id": answer adds it to whatever reply it gets.
Json refusal(const char* reason, const QString& text) {
    return Json{{"ok", false}, {"reason", reason}, {"message", text.toStdString()}};
}

Json invalidRequest() {
    return refusal("invalid", QStringLiteral("Pedido inválido."));
}

// The page address of a request, which every request about a site must name.
std::optional<QString> pageOf(const Json& request) {
    const QString url = jsonText(request, "url");
    // Only an address that SiteAddress can read passes, which is why save may dereference its own
    // reading of the same text.
    if (url.isEmpty() || !SiteAddress::read(url)) return std::nullopt;
    return url;
}

// The current one-time code of a record, "" when it has none (or one that cannot be read).
QString currentCode(const Json& data) {
    const QString key = jsonText(data, "totp");
    if (key.isEmpty()) return {};
    try {
        return totp(key).code;
    } catch (const Failure&) {
        // An unreadable key costs only the code: fill still returns the username and password.
        return {};
    }
}

} // namespace

// Sends a request to its handler by "type" and puts the request's id on the reply. The handlers
// build their replies without it. Of the requests, only save waits for the person.
QCoro::Task<Json> BrowserBridge::answer(Json request) {
    const Json id = jsonMember(request, "id");
    // A reference into request, so it may be read only until save takes the request over; the id
    // is copied because it is needed afterwards.
    const Json& type = jsonMember(request, "type");
    Json reply;
    // Handled before the lock check, because a browser asks for this to get the vault unlocked.
    if (type == "show") {
        emit showRequested();
        reply = Json{{"ok", true}};
    } else if (!m_session.state().hasVaultKey()) {
        // While locked, status still succeeds and reports the lock, and the other types, known or
        // not, get the same "locked" refusal.
        reply = type == "status" ? status() : refusal("locked", QStringLiteral("O cofre está bloqueado."));
    } else if (type == "status") {
        reply = status();
    } else if (type == "logins") {
        reply = logins(request);
    } else if (type == "fill") {
        reply = fill(request);
    } else if (type == "save") {
        reply = co_await save(std::move(request));
    } else if (type == "generate") {
        reply = generate();
    } else {
        reply = refusal("unknown", QStringLiteral("Pedido desconhecido."));
    }
    Json answered = Json::object();
    answered["id"] = id;
    answered.update(reply);
    co_return answered;
}

Json BrowserBridge::status() const {
    if (!m_session.state().hasVaultKey()) return Json{{"ok", true}, {"locked", true}};
    return Json{{"ok", true}, {"locked", false}, {"email", m_session.state().emailField.toStdString()}};
}

// Rebuilds the index only when a request needs it after a change, so a run of changes costs one
// rebuild. With a workspace open the personal entries come from it and the shared ones are added;
// without one, only the session's items are used. The matcher is given pointers to the records,
// not copies, so a change to the entries must set m_matcherStale before the next request.
const SiteMatcher& BrowserBridge::matcher() {
    if (!m_matcherStale) return m_matcher;
    std::vector<const Json*> items;
    const Json& personal = m_workspace ? m_workspace->personal() : m_session.state().items;
    for (const Json& item : personal)
        items.push_back(&item);
    if (m_workspace)
        for (const Json& item : m_workspace->sharing().sharedItems())
            items.push_back(&item);
    m_matcher.build(items);
    m_matcherStale = false;
    return m_matcher;
}

// Offers the matching entries without their passwords or codes; those leave only through fill, one
// entry at a time. No match is a successful reply with an empty list.
Json BrowserBridge::logins(const Json& request) {
    const std::optional<QString> page = pageOf(request);
    if (!page) return invalidRequest();
    Json found = Json::array();
    for (const SiteOffer& offer : matcher().offers(*page, m_lastUse)) {
        const Json& data = jsonMember(*offer.item, "data");
        found.push_back(Json{{"id", jsonMember(*offer.item, "id")},
                             {"title", jsonText(data, "title").toStdString()},
                             {"username", jsonText(data, "username").toStdString()},
                             {"match", siteMatchModeName(offer.mode)}});
    }
    return Json{{"ok", true}, {"logins", std::move(found)}};
}

Json BrowserBridge::fill(const Json& request) {
    const std::optional<QString> page = pageOf(request);
    const QString id = jsonText(request, "id");
    if (!page || id.isEmpty()) return invalidRequest();
    // The entry must still match the page now: a browser that names any id gets nothing else.
    for (const SiteOffer& offer : matcher().offers(*page, m_lastUse)) {
        if (jsonText(*offer.item, "id") != id) continue;
        const Json& data = jsonMember(*offer.item, "data");
        // The time of use is passed to the matcher with the next offers. Changing the table inside
        // the loop is fine because the method returns right after.
        m_lastUse.insert(id, systemWallClock());
        return Json{{"ok", true},
                    {"username", jsonText(data, "username").toStdString()},
                    {"password", jsonText(data, "password").toStdString()},
                    {"totp", currentCode(data).toStdString()}};
    }
    // An id that does not exist and one that belongs to another site get the same refusal, so the
    // reply does not tell them apart.
    return refusal("no_match", QStringLiteral("Este acesso não corresponde a esta página."));
}

// Builds a login from the page, lets the person edit or decline it, then stores it. The request is
// taken by value because the coroutine outlives the caller's expression while the question is
// open.
QCoro::Task<Json> BrowserBridge::save(Json request) {
    const std::optional<QString> page = pageOf(request);
    // Both must be strings, though either may be empty.
    if (!page || !jsonMember(request, "username").is_string() || !jsonMember(request, "password").is_string())
        co_return invalidRequest();
    // The flag is shared with pair, so the bridge has at most one question open, whichever
    // connection asked.
    if (m_asking) co_return refusal("busy", QStringLiteral("O Ferrovane já está esperando uma resposta."));
    const SiteAddress address = *SiteAddress::read(*page);
    const QString site = address.registrable.isEmpty() ? address.host : address.registrable;
    const QString origin = address.scheme + QStringLiteral("://") + address.host;
    Json record = m_workspace ? m_workspace->newEntryRecord() : normalizeEntry(Json::object());
    record["kind"] = "login";
    record["title"] = site.toStdString();
    record["username"] = jsonMember(request, "username");
    record["password"] = jsonMember(request, "password");
    record["url"] = origin.toStdString();
    record["uris"] = Json::array({Json{{"uri", origin.toStdString()}, {"match", "domain"}}});

    QPointer self{this};
    // Compared again after the wait. An epoch that moved while the question was open counts as
    // locked, even if the vault has a key again by then.
    const quint64 lockEpoch = m_session.state().lockEpoch;
    m_asking = true;
    std::optional<Json> edited;
    {
        // The block ends this object's life as soon as the person answers, before the save begins.
        VaultSession::DialogShown shown(m_session);
        edited = co_await m_prompts.saveLogin(site, std::move(record));
    }
    // With the bridge gone no member may be touched, not even m_asking, so this check comes first.
    if (!self) co_return refusal("locked", QStringLiteral("O cofre está bloqueado."));
    m_asking = false;
    if (m_session.state().lockEpoch != lockEpoch)
        co_return refusal("locked", QStringLiteral("O cofre está bloqueado."));
    // Declining is not an error: the reply is ok with "saved" false.
    if (!edited) co_return Json{{"ok", true}, {"saved", false}};
    try {
        // The person may have changed the record in the dialog, so it is normalized after the edit
        // and not just before it.
        Json normal = normalizeEntry(*edited);
        if (m_workspace) {
            co_await m_workspace->save(std::move(normal), std::nullopt, std::nullopt);
        } else {
            co_await m_session.saveItem(std::move(normal), std::nullopt, false);
        }
    } catch (const Failure& failure) {
        co_return refusal("failed", failure.text());
    }
    co_return Json{{"ok", true}, {"saved", true}};
}

Json BrowserBridge::generate() const {
    // Read afresh for each request, so changed generator settings apply without restarting the
    // bridge.
    const GeneratorSettings settings = DevicePreferences(m_session.settings().supportDirectory).generatorSettings();
    return Json{{"ok", true}, {"password", PasswordGenerator::generate(settings).toStdString()}};
}
