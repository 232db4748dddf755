#pragma once
// Administration of the data folder while the server runs or not:
//   add-account --data DIR --email E [--destination LABEL=ADDRESS]... [--authenticator]
//       reads the sign-in password from the first line of standard input and, with
//       --authenticator, the authenticator secret (Base32) from the second; prints the user id.
//       Without --destination, codes and links go to the sign-in e-mail itself.
//   user-id --data DIR --email E
//       prints the account's user id.
// Secrets come on standard input so they never show in the process list.

#include <string>
#include <vector>

int runAddAccount(const std::vector<std::string>& args);
int runUserId(const std::vector<std::string>& args);
