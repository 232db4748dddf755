/*
 * Turns each message into a numbered JSON file, resuming the count from the names already in the
 * folder.
 */
#include "mail/mail_outbox.h"

#include "core/private_file.h"

#include <cstdio>
#include <iostream>

MailOutbox::MailOutbox(std::filesystem::path folder, bool echo)
    : m_folder(std::move(folder))
    , m_echo(echo) {
    std::filesystem::create_directories(m_folder);
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all);
    for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
        const auto name = entry.path().filename().string();
        unsigned long long number = 0;
        // A name such as "00000012-recovery_link.json" yields 12, so the next message after a
        // restart gets 13; names with no leading number are passed over.
        if (std::sscanf(name.c_str(), "%llu-", &number) == 1 && number > m_lastNumber) m_lastNumber = number;
    }
}

void MailOutbox::send(const MailMessage& message) {
    Json document = {{"to", message.to}, {"subject", message.subject}, {"kind", message.kind}};
    for (const auto& [key, value] : message.details.items())
        document[key] = value;
    document["text"] = message.text;

    // One lock covers numbering, writing and echoing, so parallel senders write their files in
    // number order.
    std::lock_guard lock(m_mutex);
    char name[64];
    std::snprintf(name, sizeof name, "%08llu-%s.json", static_cast<unsigned long long>(++m_lastNumber),
                  message.kind.c_str());
    writePrivateFile(m_folder / name, dumpJson(document) + "\n");
    if (m_echo) std::cout << "mail to " << message.to << ": " << message.text << std::endl;
}
