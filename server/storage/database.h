#pragma once
// SQLite access: one connection in WAL mode, prepared statements only, and transactions that
// serialise the server's request threads so every check-then-write happens atomically.

#include "core/base64.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A cached prepared statement; values are bound by position (1-based in SQL, in call order here).
// Destroying it resets the statement for its next use.
class Statement {
public:
    explicit Statement(sqlite3_stmt* statement);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(std::string_view text);
    Statement& bind(const char* text) { return bind(std::string_view(text)); }
    Statement& bind(const std::string& text) { return bind(std::string_view(text)); }
    Statement& bind(std::int64_t number);
    Statement& bind(int number) { return bind(static_cast<std::int64_t>(number)); }
    Statement& bind(bool flag) { return bind(static_cast<std::int64_t>(flag ? 1 : 0)); }
    Statement& bind(std::span<const unsigned char> blob);
    Statement& bind(const Bytes& blob) { return bind(std::span<const unsigned char>(blob)); }
    Statement& bindNull();
    template <typename T> Statement& bind(const std::optional<T>& value) { return value ? bind(*value) : bindNull(); }

    // Steps once: true while a row is available.
    bool step();
    // Steps through a statement that returns no rows.
    void run();

    std::string text(int column) const;
    std::int64_t integer(int column) const;
    Bytes blob(int column) const;
    bool isNull(int column) const;
    std::optional<std::string> optionalText(int column) const;

private:
    sqlite3_stmt* m_statement;
    int m_nextIndex = 1;
};

class Connection {
public:
    explicit Connection(const std::filesystem::path& file);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Prepared once per SQL text and reused; the text must never carry outside values.
    Statement prepare(const std::string& sql);
    void execute(const char* sql);
    // Rows changed by the last statement.
    int changes() const;
    // Ends an open transaction without saving; never throws (it runs while an error unwinds).
    void rollback() noexcept;

private:
    sqlite3* m_db = nullptr;
    std::map<std::string, sqlite3_stmt*, std::less<>> m_statements;
};

class Database {
public:
    // Opens (creating when missing) the database file and brings its schema up to date.
    explicit Database(const std::filesystem::path& file);

    // Runs work inside one immediate transaction while holding the connection; commits when it
    // returns, rolls back when it throws.
    template <typename Work> auto transaction(Work&& work) -> decltype(work(std::declval<Connection&>())) {
        std::lock_guard lock(m_mutex);
        m_connection.execute("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(work(m_connection))>) {
                work(m_connection);
                m_connection.execute("COMMIT");
            } else {
                auto result = work(m_connection);
                m_connection.execute("COMMIT");
                return result;
            }
        } catch (...) {
            m_connection.rollback();
            throw;
        }
    }

private:
    std::mutex m_mutex;
    Connection m_connection;
};
