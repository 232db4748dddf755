#pragma once
// "Preferências": the settings of this device. Today one: how long a copied secret stays on the
// clipboard. A choice is saved at once and applies to the next copy.

#include "core/device_preferences.h"
#include "ui/dismissible_dialog.h"

#include <chrono>

class FvCompactMenu;
class QLabel;
class SecretClipboard;

class PreferencesDialog : public FvDismissibleDialog {
    Q_OBJECT
public:
    PreferencesDialog(DevicePreferences preferences, SecretClipboard& clipboard, QWidget* parent = nullptr);

private:
    void chooseClearDelay(const QString& id);
    void redraw();

    DevicePreferences m_preferences;
    SecretClipboard& m_clipboard;
    std::chrono::seconds m_clearDelay;
    bool m_saveFailed = false;

    FvCompactMenu* m_clearMenu = nullptr;
    QLabel* m_errorLine = nullptr;
};
