#pragma once
// The page a recovery link opens: a form for the new sign-in password, sent to the recovery API.

#include <httplib.h>
#include <string>

// Where recovery links point; the link's token follows after "#", so it never reaches a server log.
inline const std::string kRecoveryPagePath = "/recuperar-acesso";

void addRecoveryPage(httplib::Server& server);
