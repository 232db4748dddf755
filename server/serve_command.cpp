/*
 * Turns the command-line options into a running server and blocks until that server stops. The
 * options are checked before the data directory is touched, so a bad address or number ends in a
 * UsageError with nothing written. Then the certificates, database, outbox, clock and limiter are
 * built, gathered in a ServerContext and passed to the ApiServer. The main thread stays in run()
 * while a second thread waits for SIGINT or SIGTERM and calls stop(), and both are joined before
 * the locals they use are destroyed.
 */
#include "serve_command.h"

#include "core/clock.h"
#include "core/command_line.h"
#include "http/api_server.h"
#include "mail/mail_outbox.h"
#include "security/attempt_limiter.h"
#include "security/tls_certificates.h"
#include "storage/database.h"

#include <csignal>
#include <iostream>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

struct ListenAddress {
    std::string host;
    int port;
};

// Splits at the last colon, so "::1:8443" gives host "::1" and port 8443. An empty host is
// refused, while port 0 passes and leaves the choice of port to bind().
ListenAddress parseListen(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) throw UsageError("--listen espera HOST:PORTA");
    try {
        std::size_t used = 0;
        const int port = std::stoi(text.substr(colon + 1), &used);
        // stoi stops at the first character that is not a digit: for "80x" it reads 2 of 3
        // characters, and the length comparison turns that into an error.
        if (used != text.size() - colon - 1 || port < 0 || port > 65535) throw UsageError("porta inválida");
        return {text.substr(0, colon), port};
    } catch (const std::logic_error&) {
        throw UsageError("porta inválida");
    }
}

// A whole number from min to max, or a UsageError that names the option and the range.
std::int64_t numberOption(const std::string& text, const char* option, std::int64_t min, std::int64_t max) {
    // Text that is no number, or too large for stoll, throws a logic_error that is swallowed here,
    // so it reaches the same message as a value out of range.
    try {
        std::size_t used = 0;
        const auto number = std::stoll(text, &used);
        if (used == text.size() && number >= min && number <= max) return number;
    } catch (const std::logic_error&) {
    }
    throw UsageError(std::string("--") + option + " espera um número de " + std::to_string(min) + " a " +
                     std::to_string(max));
}

// Signals are taken by one thread with sigwait, so stopping the server happens outside a handler.
sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

int runServe(const std::vector<std::string>& args) {
    const CommandLine options(args, {"listen", "data", "page-size", "account-quota-mib", "clock-offset-file"}, {"dev"});
    const auto address = parseListen(options.required("listen"));
    const std::filesystem::path dataDir = options.required("data");
    ServerSettings settings;
    // The built-in default goes through numberOption as text too, so it has to lie within the
    // range given here.
    settings.pageSize = static_cast<int>(
        numberOption(options.valueOr("page-size", std::to_string(settings.pageSize)), "page-size", 1, 10'000));
    constexpr std::int64_t kMiB = 1024 * 1024;
    // The option counts MiB and the setting counts bytes: 5 becomes 5242880. The upper limit of
    // 1048576 MiB is 2^40 bytes, far from overflowing 64 bits.
    settings.accountQuotaBytes =
        kMiB * numberOption(options.valueOr("account-quota-mib", std::to_string(settings.accountQuotaBytes / kMiB)),
                            "account-quota-mib", 1, 1024 * 1024);

    std::filesystem::create_directories(dataDir);
    // Replaces the mode even of a directory that already existed, and does so before the private
    // key and the database are written into it.
    std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all);
    const auto tls = ensureTlsCertificates(dataDir);
    Database database(dataDir / "ferrovane.db");
    MailOutbox outbox(dataDir / "outbox", options.flag("dev"));
    const auto offsetFile = options.valueOr("clock-offset-file", "");
    const Clock clock = offsetFile.empty() ? Clock() : Clock(offsetFile);
    AttemptLimiter limiter(clock);

    const auto signals = stopSignals();
    // sigwait needs these signals blocked, and threads inherit the mask of the thread that starts
    // them. Blocking after the stopper or the server's threads had started would let a signal kill
    // the process by its default action.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ServerContext context{database, outbox, clock, limiter, settings};
    ApiServer server(tls, context);
    const int port = server.bind(address.host, address.port);
    const bool wildcard = address.host == "0.0.0.0" || address.host == "::";
    context.settings.publicOrigin =
        "https://" + (wildcard ? std::string("127.0.0.1") : address.host) + ":" + std::to_string(port);

    std::thread stopper([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    });
    // endl flushes, so a caller reading through a pipe sees the port before run() blocks.
    std::cout << "listening on " << address.host << ":" << port << std::endl;
    server.run();
    // Wakes the stopper thread when run() ended on its own; after a signal this one stays blocked.
    kill(getpid(), SIGTERM);
    stopper.join();
    return 0;
}
