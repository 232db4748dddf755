/*
 * Carries out two account commands on the server's database: adding an account and looking up an
 * id by e-mail. Secrets come from standard input, one per line, the password before the
 * authenticator secret, which keeps them out of the process list. Each command does its store work
 * in one transaction and prints the id on standard output; a taken or unknown e-mail gives a
 * message on standard error and exit code 1.
 */
#include "admin/admin_commands.h"

#include "core/clock.h"
#include "core/command_line.h"
#include "security/authenticator.h"
#include "security/password_hash.h"
#include "storage/account_store.h"
#include "storage/database.h"

#include <iostream>

namespace {

std::pair<std::string, std::string> parseDestination(const std::string& text) {
    // The first equals sign divides the text, so the address may hold more of them: "casa=a=b"
    // gives "casa" and "a=b". Neither side may be empty.
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        throw UsageError("--destination espera RÓTULO=ENDEREÇO");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

std::string readSecretLine(const char* what) {
    std::string line;
    if (!std::getline(std::cin, line)) throw UsageError(std::string("falta ") + what + " na entrada padrão");
    // getline leaves the carriage return of a Windows line ending, which would otherwise become
    // part of the secret.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

Database openDatabase(const CommandLine& options) {
    const std::filesystem::path dataDir = options.required("data");
    std::filesystem::create_directories(dataDir);
    // Applied at every opening, so a folder that already existed is also closed to the group and
    // to others.
    std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all);
    return Database(dataDir / "ferrovane.db");
}

} // namespace

int runAddAccount(const std::vector<std::string>& args) {
    const CommandLine options(args, {"data", "email", "destination"}, {"authenticator"});
    NewAccount account;
    account.email = options.required("email");
    if (account.email.find('@') == std::string::npos) throw UsageError("e-mail inválido");
    for (const auto& destination : options.values("destination"))
        account.destinations.push_back(parseDestination(destination));
    // Without a --destination, the account's own e-mail becomes both label and address.
    if (account.destinations.empty()) account.destinations.emplace_back(account.email, account.email);

    const auto password = readSecretLine("a senha");
    if (password.empty()) throw UsageError("a senha não pode ser vazia");
    if (options.flag("authenticator")) {
        account.authenticatorSecret = decodeAuthenticatorSecret(readSecretLine("o segredo do autenticador"));
        if (!account.authenticatorSecret)
            throw UsageError("segredo do autenticador inválido (Base32, 16 letras ou mais)");
    }
    // Hashed before the database is opened, so the transaction holds only the store's work.
    account.passwordHash = hashPassword(password);

    Database database = openDatabase(options);
    const auto id = database.transaction(
        [&account](Connection& connection) { return AccountStore(connection).create(account, Clock().now()); });
    if (!id) {
        std::cerr << "ferrovane-server: já existe uma conta com este e-mail" << std::endl;
        return 1;
    }
    std::cout << *id << std::endl;
    return 0;
}

int runUserId(const std::vector<std::string>& args) {
    const CommandLine options(args, {"data", "email"}, {});
    Database database = openDatabase(options);
    const auto account = database.transaction(
        [&options](Connection& connection) { return AccountStore(connection).findByEmail(options.required("email")); });
    if (!account) {
        std::cerr << "ferrovane-server: nenhuma conta com este e-mail" << std::endl;
        return 1;
    }
    std::cout << account->id << std::endl;
    return 0;
}
