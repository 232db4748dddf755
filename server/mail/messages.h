#pragma once
// The texts of the mail this server sends.

#include "mail/mail_outbox.h"

#include <string>

MailMessage signInCodeMessage(const std::string& to, const std::string& code);
MailMessage recoveryLinkMessage(const std::string& to, const std::string& link);
// Tells an invited person who invited them and with which permission; the collection's name is
// sealed, so it is not in the mail.
MailMessage invitationMessage(const std::string& to, const std::string& ownerEmail, const std::string& permission);

// How a destination is named to someone who has not signed in yet: "p***@exemplo.com".
std::string maskedAddress(const std::string& address);
