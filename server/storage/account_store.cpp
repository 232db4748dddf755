/*
 * Keeps accounts and their e-mail destinations in two tables, reached through a Connection that
 * the store borrows and that must outlive it. E-mails are normalized both when stored and when
 * looked up, so the two sides match. Both account lookups share findWhere, which turns a row into
 * an Account. No method opens a transaction, so a caller that checks and then writes has to do
 * both inside one Database::transaction.
 */
#include "storage/account_store.h"

#include "core/identifiers.h"
#include "storage/database.h"

#include <algorithm>

std::string normalizedEmail(std::string_view email) {
    std::string text(email);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

AccountStore::AccountStore(Connection& connection)
    : m_connection(connection) {}

// The check, the account row and its destinations belong together: without a surrounding
// transaction, a failure halfway would leave an account with only some of its destinations.
std::optional<std::string> AccountStore::create(const NewAccount& account, std::int64_t now) {
    const auto email = normalizedEmail(account.email);
    if (findByEmail(email)) return std::nullopt;
    const auto id = newIdentifier();
    m_connection
        .prepare(
            "INSERT INTO accounts(id, email, password_hash, authenticator_secret, created_at) VALUES(?, ?, ?, ?, ?)")
        .bind(id)
        .bind(email)
        .bind(account.passwordHash)
        .bind(account.authenticatorSecret)
        .bind(now)
        .run();
    int position = 0;
    // Positions count from 0 in the order of the vector, and destinations() sorts by them. Each
    // temporary Statement is reset at the end of its chain, which lets the next turn reuse the
    // same cached statement.
    for (const auto& [label, address] : account.destinations) {
        m_connection
            .prepare("INSERT INTO email_destinations(id, account_id, position, label, address) VALUES(?, ?, ?, ?, ?)")
            .bind(newIdentifier())
            .bind(id)
            .bind(position++)
            .bind(label)
            .bind(address)
            .run();
    }
    return id;
}

std::optional<Account> AccountStore::findByEmail(std::string_view email) {
    return findWhere(
        "SELECT id, email, password_hash, authenticator_secret, authenticator_step FROM accounts WHERE email = ?",
        normalizedEmail(email));
}

std::optional<Account> AccountStore::findById(const std::string& id) {
    return findWhere(
        "SELECT id, email, password_hash, authenticator_secret, authenticator_step FROM accounts WHERE id = ?", id);
}

// The SQL must select the five columns in the order read below and take a single parameter. At
// most one row is read.
std::optional<Account> AccountStore::findWhere(const std::string& sql, const std::string& value) {
    auto query = m_connection.prepare(sql);
    query.bind(value);
    if (!query.step()) return std::nullopt;
    Account account{query.text(0), query.text(1), query.text(2), std::nullopt, query.integer(4)};
    // The NULL test keeps a missing secret apart from an empty one, since blob() returns empty
    // bytes for both.
    if (!query.isNull(3)) account.authenticatorSecret = query.blob(3);
    return account;
}

std::vector<EmailDestination> AccountStore::destinations(const std::string& accountId) {
    auto query = m_connection.prepare(
        "SELECT id, label, address FROM email_destinations WHERE account_id = ? ORDER BY position");
    query.bind(accountId);
    std::vector<EmailDestination> found;
    while (query.step())
        found.push_back({query.text(0), query.text(1), query.text(2)});
    return found;
}

// An unknown id updates no row and raises no error, here and in setAuthenticatorStep.
void AccountStore::setPasswordHash(const std::string& accountId, const std::string& hash) {
    m_connection.prepare("UPDATE accounts SET password_hash = ? WHERE id = ?").bind(hash).bind(accountId).run();
}

// Stores the step as given, without comparing it with the old one. The caller must make that
// comparison first, in the same transaction, or two sign-ins could both pass with one step.
void AccountStore::setAuthenticatorStep(const std::string& accountId, std::int64_t step) {
    m_connection.prepare("UPDATE accounts SET authenticator_step = ? WHERE id = ?").bind(step).bind(accountId).run();
}

// Reads a running total kept in the account row instead of adding up items. An unknown account
// gives 0, just like one that stores nothing.
std::int64_t AccountStore::storedBytes(const std::string& accountId) {
    auto query = m_connection.prepare("SELECT stored_bytes FROM accounts WHERE id = ?");
    query.bind(accountId);
    return query.step() ? query.integer(0) : 0;
}
