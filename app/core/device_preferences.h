#pragma once
// This device's own preferences, in "preferences.ini" of the app's data folder: they belong to the
// device, not to the account, and never reach the server. The dialog that changes them is
// "Preferências"; the update framework keeps its own switch itself.

#include "core/generator_settings.h"

#include <QString>
#include <array>
#include <chrono>

class DevicePreferences {
public:
    // How long a copied secret stays on the clipboard: the choices offered, zero for never.
    static constexpr std::array<std::chrono::seconds, 5> kClipboardClearChoices{
        std::chrono::seconds(0), std::chrono::seconds(15), std::chrono::seconds(30), std::chrono::seconds(60),
        std::chrono::seconds(120)};
    static constexpr std::chrono::seconds kDefaultClipboardClearDelay{30};

    explicit DevicePreferences(const QString& supportDirectory);

    // One of the choices: the default when none is saved, or when the file holds anything else.
    std::chrono::seconds clipboardClearDelay() const;
    // Saves one of the choices; false when it is none of them or could not be written.
    [[nodiscard]] bool setClipboardClearDelay(std::chrono::seconds delay);

    // The generator's last choices on this device, inside the offered ranges; the defaults when
    // none are saved.
    GeneratorSettings generatorSettings() const;
    [[nodiscard]] bool setGeneratorSettings(const GeneratorSettings& settings);
    // Whether the person kept the account's recovery backup (copied, saved or printed it) on this
    // device: its reminder card then stays hidden here.
    bool recoveryBackupKept(const QString& userId) const;
    [[nodiscard]] bool setRecoveryBackupKept(const QString& userId);

    // Whether the browser bridge is switched on (off until the person turns it on).
    bool browserBridgeEnabled() const;
    [[nodiscard]] bool setBrowserBridgeEnabled(bool enabled);

private:
    QString m_file;
};
