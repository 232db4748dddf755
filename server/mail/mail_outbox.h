#pragma once
// Outgoing mail (sign-in codes, recovery links). This server delivers nothing: each message is a
// JSON file in the outbox folder, numbered in sending order, and in development mode it is also
// printed on standard output.

#include "core/json.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

struct MailMessage {
    std::string to;
    std::string subject;
    std::string text;
    // "sign_in_code" or "recovery_link"; the message's secret goes under "code" or "link".
    std::string kind;
    Json details = Json::object();
};

class MailOutbox {
public:
    MailOutbox(std::filesystem::path folder, bool echo);

    void send(const MailMessage& message);

private:
    std::filesystem::path m_folder;
    bool m_echo;
    std::mutex m_mutex;
    std::uint64_t m_lastNumber = 0;
};
