/*
 * Keeps e-mailed codes as salted hashes with an expiry and a failure counter. The id from create
 * leads back to the row: find returns the hash and the count for the caller to judge, countFailure
 * raises the count, and remove ends the challenge.
 */
#include "storage/email_challenge_store.h"

#include "core/identifiers.h"
#include "security/secret_tokens.h"
#include "storage/database.h"

EmailChallengeStore::EmailChallengeStore(Connection& connection)
    : m_connection(connection) {}

std::string EmailChallengeStore::create(const std::string& accountId, const std::string& code, std::int64_t now) {
    // Expired rows of all accounts are cleared here, so the table needs no separate cleanup. A
    // code made at 1000 expires at 1600: find still returns it at 1599, but not at 1600.
    m_connection.prepare("DELETE FROM email_challenges WHERE expires_at <= ?").bind(now).run();
    auto id = newIdentifier();
    m_connection.prepare("INSERT INTO email_challenges(id, account_id, code_hash, expires_at) VALUES(?, ?, ?, ?)")
        .bind(id)
        .bind(accountId)
        // The challenge id salts the hash, so equal codes of two challenges never hash alike.
        .bind(secretHash(id + ":" + code))
        .bind(now + kLifetime)
        .run();
    return id;
}

std::optional<EmailChallenge> EmailChallengeStore::find(const std::string& id, std::int64_t now) {
    auto query = m_connection.prepare(
        "SELECT account_id, code_hash, failures FROM email_challenges WHERE id = ? AND expires_at > ?");
    query.bind(id).bind(now);
    if (!query.step()) return std::nullopt;
    return EmailChallenge{id, query.text(0), query.blob(1), static_cast<int>(query.integer(2))};
}

int EmailChallengeStore::countFailure(const std::string& id) {
    // Raising and reading the counter in one statement gives each wrong guess its own number. An
    // unknown id yields 0, the same as no failures.
    auto update =
        m_connection.prepare("UPDATE email_challenges SET failures = failures + 1 WHERE id = ? RETURNING failures");
    update.bind(id);
    return update.step() ? static_cast<int>(update.integer(0)) : 0;
}

void EmailChallengeStore::remove(const std::string& id) {
    m_connection.prepare("DELETE FROM email_challenges WHERE id = ?").bind(id).run();
}
