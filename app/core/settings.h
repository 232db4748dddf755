#pragma once
// Where the app finds its server, website, identifier and data folder. Release builds use the
// compiled-in build settings; development and tests may override them through the environment.

#include <QString>

struct AppSettings {
    QString apiBaseUrl;       // HTTPS base address ending in "/api/v1"
    QString websiteUrl;       // product website
    QString appIdentifier;    // reverse-domain identifier; keychain services and channel names derive from it
    QString extraCaFile;      // one more trusted CA certificate (PEM), for a local reference server only
    QString supportDirectory; // the application-support folder for the offline copy and device marker

    // Build settings, overridden by FERROVANE_API_BASE_URL, FERROVANE_WEBSITE_URL,
    // FERROVANE_APP_IDENTIFIER, FERROVANE_EXTRA_CA and FERROVANE_DATA_DIR when set.
    static AppSettings fromEnvironment();
};
