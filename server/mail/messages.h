#pragma once
// The texts of the mail this server sends.

#include "mail/mail_outbox.h"

#include <string>

MailMessage signInCodeMessage(const std::string& to, const std::string& code);
MailMessage recoveryLinkMessage(const std::string& to, const std::string& link);

// How a destination is named to someone who has not signed in yet: "p***@exemplo.com".
std::string maskedAddress(const std::string& address);
