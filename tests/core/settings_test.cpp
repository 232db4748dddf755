// Environment overrides reach the settings only in development builds: in a release build a stray
// variable must not change the server, the trusted CA, the identifier, the data folder or the key
// that updates are verified with.

#include "core/build_settings.h"
#include "core/settings.h"

#include <gtest/gtest.h>

namespace {

struct Override {
    const char* variable;
    QString value;
    QString AppSettings::*field;
};

const Override kOverrides[] = {
    {"FERROVANE_API_BASE_URL", QStringLiteral("https://attacker.example/api/v1"), &AppSettings::apiBaseUrl},
    {"FERROVANE_WEBSITE_URL", QStringLiteral("https://attacker.example"), &AppSettings::websiteUrl},
    {"FERROVANE_APP_IDENTIFIER", QStringLiteral("attacker.identifier"), &AppSettings::appIdentifier},
    {"FERROVANE_EXTRA_CA", QStringLiteral("/tmp/attacker-ca.pem"), &AppSettings::extraCaFile},
    {"FERROVANE_DATA_DIR", QStringLiteral("/tmp/attacker-data"), &AppSettings::supportDirectory},
    {"FERROVANE_UPDATE_PUBLIC_KEY", QStringLiteral("YXR0YWNrZXIta2V5LWF0dGFja2VyLWtleS0xMjM0NTY="),
     &AppSettings::updatePublicKey},
};

class EnvironmentOverrides : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& o : kOverrides) qputenv(o.variable, o.value.toUtf8());
    }
    void TearDown() override {
        for (const auto& o : kOverrides) qunsetenv(o.variable);
    }
};

} // namespace

TEST_F(EnvironmentOverrides, AreIgnoredWithoutDevelopmentOverrides) {
    const AppSettings settings = AppSettings::load(false);
    for (const auto& o : kOverrides) EXPECT_NE(settings.*o.field, o.value) << o.variable;
    EXPECT_EQ(settings.apiBaseUrl, QString::fromUtf8(build_settings::kApiBaseUrl));
    EXPECT_TRUE(settings.extraCaFile.isEmpty());
}

TEST_F(EnvironmentOverrides, ReplaceTheBuildSettingsInDevelopmentBuilds) {
    const AppSettings settings = AppSettings::load(true);
    for (const auto& o : kOverrides) EXPECT_EQ(settings.*o.field, o.value) << o.variable;
}
