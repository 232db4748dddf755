#pragma once
// The server's TLS identity for local use: a private certificate authority ("ca.pem", which
// clients add to their trusted roots) and a server certificate for 127.0.0.1 and localhost
// signed by it. Made when missing or expired; the authority's private key is never kept, so no
// further certificate can be issued under it.

#include <filesystem>

struct TlsFiles {
    std::filesystem::path authority;
    std::filesystem::path certificate;
    std::filesystem::path privateKey;
};

TlsFiles ensureTlsCertificates(const std::filesystem::path& dataDir);
