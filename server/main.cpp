// ferrovane-server: the reference account and vault server and its administration commands.

#include "admin/admin_commands.h"
#include "core/command_line.h"
#include "serve_command.h"

#include <iostream>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

constexpr const char* kUsage = R"(uso:
  ferrovane-server serve --listen HOST:PORTA --data PASTA [--dev] [--page-size N] [--account-quota-mib N]
  ferrovane-server add-account --data PASTA --email E [--destination RÓTULO=ENDEREÇO]... [--authenticator]
      (senha na 1ª linha da entrada padrão; com --authenticator, segredo Base32 na 2ª)
  ferrovane-server user-id --data PASTA --email E
)";

} // namespace

int main(int argc, char** argv) {
    // Keys and passwords pass through this process's memory: never write it to a core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // The database, keys and outbox are for this user alone.
    umask(077);
    if (sodium_init() < 0) {
        std::cerr << "ferrovane-server: libsodium não pôde ser iniciada" << std::endl;
        return 1;
    }
    if (argc < 2) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (command == "serve") return runServe(args);
        if (command == "add-account") return runAddAccount(args);
        if (command == "user-id") return runUserId(args);
        std::cerr << kUsage;
        return 2;
    } catch (const UsageError& error) {
        std::cerr << "ferrovane-server: " << error.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "ferrovane-server: " << error.what() << std::endl;
        return 1;
    }
}
