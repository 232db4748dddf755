// The workspace's "Saúde das senhas": the report over every opened entry, and "Ignorar".

#include "session/sharing_client.h"
#include "session/workspace.h"

const PasswordHealthReport& Workspace::passwordHealth() {
    const Json& personalItems = personal(); // indexes again first, which drops a stale report
    if (!m_health) {
        std::vector<const Json*> items;
        const Json& shared = m_sharing->sharedItems();
        items.reserve(personalItems.size() + shared.size());
        for (const Json& item : personalItems)
            items.push_back(&item);
        for (const Json& item : shared)
            items.push_back(&item);
        m_health = checkPasswordHealth(items, QDateTime::currentDateTimeUtc(), m_estimates);
    }
    return *m_health;
}

QCoro::Task<void> Workspace::ignoreInHealth(Json item) {
    Json ignored = true; // named first: GCC 12 destroys a temporary twice inside a co_await expression
    co_await saveWith(std::move(item), kHealthIgnoredKey, std::move(ignored));
}
