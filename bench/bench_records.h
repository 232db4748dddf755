#pragma once
// The entries the benchmarks fill vaults and offline copies with.

#include "core/json.h"

#include <string>

// An entry record of about 1 KiB, as a login with a long note; `version` changes its password.
inline Json loginOfAboutOneKiB(int n, int version = 0) {
    return {{"schema", 2},
            {"kind", "login"},
            {"favorite", false},
            {"title", "Conta " + std::to_string(n)},
            {"username", "pessoa" + std::to_string(n) + "@example.com"},
            {"password", "s3nha-" + std::to_string(n * 7919 + version)},
            {"url", "https://site" + std::to_string(n) + ".example"},
            {"notes", std::string(820, 'n')}};
}
