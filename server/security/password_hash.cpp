#include "security/password_hash.h"

#include <semaphore>
#include <sodium.h>
#include <stdexcept>

// Interactive limits (64 MiB, 2 passes) keep each sign-in around a tenth of a second on a small
// machine, which also keeps the integration suite fast; the vault itself never depends on this
// hash, since the vault key is derived on the client under its own, stronger parameters.
namespace {
constexpr auto kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr auto kMemory = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// Each run holds 64 MiB while it lasts. A few at a time keep a burst of sign-ins from making the
// server hold gigabytes; the others wait for a turn.
constexpr std::ptrdiff_t kConcurrentRuns = 4;
std::counting_semaphore<kConcurrentRuns> runTurns(kConcurrentRuns);

class RunTurn {
public:
    RunTurn() { runTurns.acquire(); }
    ~RunTurn() { runTurns.release(); }
    RunTurn(const RunTurn&) = delete;
    RunTurn& operator=(const RunTurn&) = delete;
};

} // namespace

std::string hashPassword(std::string_view password) {
    const RunTurn turn;
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), kOps, kMemory, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return hash;
}

bool verifyPassword(const std::string& hash, std::string_view password) {
    const RunTurn turn;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void verifyAgainstNothing(std::string_view password) {
    static const std::string decoy = hashPassword("ferrovane-decoy");
    (void)verifyPassword(decoy, password);
}
