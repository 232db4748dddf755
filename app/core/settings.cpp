#include "core/settings.h"

#include "core/build_settings.h"

#include <QStandardPaths>

namespace {
QString fromEnvironment(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}
} // namespace

AppSettings AppSettings::fromEnvironment() {
    AppSettings settings;
    settings.apiBaseUrl = ::fromEnvironment("FERROVANE_API_BASE_URL", QString::fromUtf8(build_settings::kApiBaseUrl));
    settings.websiteUrl = ::fromEnvironment("FERROVANE_WEBSITE_URL", QString::fromUtf8(build_settings::kWebsiteUrl));
    settings.appIdentifier =
        ::fromEnvironment("FERROVANE_APP_IDENTIFIER", QString::fromUtf8(build_settings::kAppIdentifier));
    settings.extraCaFile = qEnvironmentVariable("FERROVANE_EXTRA_CA");
    settings.supportDirectory =
        ::fromEnvironment("FERROVANE_DATA_DIR", QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    return settings;
}
