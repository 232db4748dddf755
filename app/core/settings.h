#pragma once
// Where the app finds its server, website, identifier and data folder. Release builds use only the
// compiled-in build settings: a stray variable in a person's environment must not be able to point
// the app at another server or make it trust another CA. Development builds (FV_DEV_OVERRIDES)
// also read the environment.

#include <QString>

struct AppSettings {
    QString apiBaseUrl;       // HTTPS base address ending in "/api/v1"
    QString websiteUrl;       // product website
    QString appIdentifier;    // reverse-domain identifier; keychain services and channel names derive from it
    QString extraCaFile;      // one more trusted CA certificate (PEM), for a local reference server only
    QString supportDirectory; // the application-support folder for the offline copy and device marker
    QString updatePublicKey;  // Base64 Ed25519 key that signs the shell's updates; empty: no update is trusted

    // The settings of this build: load(build_settings::kDevelopmentOverrides).
    static AppSettings forThisBuild();
    // Build settings; with developmentOverrides, FERROVANE_API_BASE_URL, FERROVANE_WEBSITE_URL,
    // FERROVANE_APP_IDENTIFIER, FERROVANE_EXTRA_CA, FERROVANE_DATA_DIR and FERROVANE_UPDATE_PUBLIC_KEY
    // replace them when set.
    static AppSettings load(bool developmentOverrides);
};
