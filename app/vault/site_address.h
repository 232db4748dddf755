#pragma once
// A web address read the way the matching rules compare it: scheme, host in its ASCII (punycode)
// lower-case form, port (the scheme's default when none is written), path, and the registrable
// domain the Public Suffix List gives for the host.

#include <QString>
#include <optional>

struct SiteAddress {
    QString scheme; // "http" or "https"
    QString host;   // ASCII, lower case
    int port = 0;
    QString path;          // never empty: "/" at least
    QString registrable;   // the registrable domain; "" for IP addresses, localhost and bare public suffixes
    bool hostOnly = false; // an IP address or localhost: matched only by the host itself

    // Reads text as typed by a person or sent by a browser: an address without a scheme is read as
    // https. Nothing for anything that is not an http or https address with a host.
    static std::optional<SiteAddress> read(const QString& text);
};

// The registrable domain of an ASCII lower-case host by the Public Suffix List, "" when it has none.
QString registrableDomain(const QString& host);
