#include "storage/database.h"

#include "storage/schema.h"

#include <sqlite3.h>

namespace {
[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "sem conexão"));
}
} // namespace

Statement::Statement(sqlite3_stmt* statement)
    : m_statement(statement) {}

Statement::~Statement() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

Statement& Statement::bind(std::string_view text) {
    if (sqlite3_bind_text(m_statement, m_nextIndex++, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        fail(sqlite3_db_handle(m_statement), "bind");
    return *this;
}

Statement& Statement::bind(std::int64_t number) {
    if (sqlite3_bind_int64(m_statement, m_nextIndex++, number) != SQLITE_OK)
        fail(sqlite3_db_handle(m_statement), "bind");
    return *this;
}

Statement& Statement::bind(std::span<const unsigned char> blob) {
    if (sqlite3_bind_blob(m_statement, m_nextIndex++, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        fail(sqlite3_db_handle(m_statement), "bind");
    return *this;
}

Statement& Statement::bindNull() {
    if (sqlite3_bind_null(m_statement, m_nextIndex++) != SQLITE_OK) fail(sqlite3_db_handle(m_statement), "bind");
    return *this;
}

bool Statement::step() {
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    fail(sqlite3_db_handle(m_statement), "step");
}

void Statement::run() {
    while (step()) {
    }
}

std::string Statement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                : std::string();
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

Bytes Statement::blob(int column) const {
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(m_statement, column));
    return data ? Bytes(data, data + sqlite3_column_bytes(m_statement, column)) : Bytes();
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::optional<std::string> Statement::optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}

Connection::Connection(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "sem memória";
        sqlite3_close(m_db);
        throw DatabaseError("open: " + message);
    }
    // Admin commands write from another process while the server runs: each side waits up to 5 s
    // for the other's write lock instead of failing at once (the server's own threads already take
    // turns on one connection).
    sqlite3_busy_timeout(m_db, 5000);
    // A commit is one append to the log, and the admin commands' reads never block the server.
    execute("PRAGMA journal_mode=WAL");
    // Every commit reaches the disk before its answer goes out: NORMAL keeps commits through a
    // killed process, but a power cut could take back writes that clients were told were stored.
    execute("PRAGMA synchronous=FULL");
    execute("PRAGMA foreign_keys=ON");
}

Connection::~Connection() {
    for (auto& [sql, statement] : m_statements)
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

Statement Connection::prepare(const std::string& sql) {
    auto found = m_statements.find(sql);
    if (found == m_statements.end()) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                               nullptr) != SQLITE_OK)
            fail(m_db, "prepare");
        found = m_statements.emplace(sql, statement).first;
    }
    return Statement(found->second);
}

void Connection::execute(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(m_db, "exec");
}

int Connection::changes() const {
    return sqlite3_changes(m_db);
}

void Connection::rollback() noexcept {
    if (!sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

Database::Database(const std::filesystem::path& file)
    : m_connection(file) {
    transaction([](Connection& connection) { migrateSchema(connection); });
}
