/*
 * Fills AppSettings field by field, each from an environment variable when overrides are allowed
 * and it is set, otherwise from its fallback. forThisBuild() passes the build's own flag to
 * load().
 */
#include "core/settings.h"

#include "core/build_settings.h"

#include <QStandardPaths>

namespace {
QString fromEnvironment(bool honoured, const char* name, const QString& fallback) {
    // An empty variable counts as unset, so a setting cannot be blanked from the environment.
    const QString value = honoured ? qEnvironmentVariable(name) : QString();
    return value.isEmpty() ? fallback : value;
}
} // namespace

AppSettings AppSettings::forThisBuild() {
    return load(build_settings::kDevelopmentOverrides);
}

AppSettings AppSettings::load(bool developmentOverrides) {
    const bool env = developmentOverrides;
    AppSettings settings;
    settings.apiBaseUrl = fromEnvironment(env, "FERROVANE_API_BASE_URL", QString::fromUtf8(build_settings::kApiBaseUrl));
    settings.websiteUrl = fromEnvironment(env, "FERROVANE_WEBSITE_URL", QString::fromUtf8(build_settings::kWebsiteUrl));
    settings.appIdentifier =
        fromEnvironment(env, "FERROVANE_APP_IDENTIFIER", QString::fromUtf8(build_settings::kAppIdentifier));
    // With no compiled-in value, this stays empty unless overridden.
    settings.extraCaFile = fromEnvironment(env, "FERROVANE_EXTRA_CA", {});
    // Qt builds this path from the organisation and application names, so they must be set before
    // this runs.
    settings.supportDirectory = fromEnvironment(env, "FERROVANE_DATA_DIR",
                                                QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    settings.updatePublicKey =
        fromEnvironment(env, "FERROVANE_UPDATE_PUBLIC_KEY", QString::fromUtf8(build_settings::kUpdatePublicKey));
    return settings;
}
