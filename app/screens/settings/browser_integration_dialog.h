#pragma once
// "Integração com o navegador": the switch that opens the browser bridge (off at first), the
// browsers connected to it with when each was connected and "Desconectar", and where the browser's
// part of it is installed, with the button that installs or removes it for this account.

#include "ui/dismissible_dialog.h"

class BrowserBridge;
class FvSwitch;
class QLabel;
class QPushButton;
class QVBoxLayout;

class BrowserIntegrationDialog : public FvDismissibleDialog {
    Q_OBJECT
public:
    // The bridge must outlive the dialog.
    BrowserIntegrationDialog(BrowserBridge& bridge, QString appIdentifier, QWidget* parent = nullptr);

private:
    void toggle(bool enabled);
    void installOrRemove();
    void redraw();
    void redrawBrowsers();

    BrowserBridge& m_bridge;
    QString m_appIdentifier;
    QString m_error;

    FvSwitch* m_switch = nullptr;
    QVBoxLayout* m_browserRows = nullptr;
    QLabel* m_installedLine = nullptr;
    QPushButton* m_installButton = nullptr;
    QLabel* m_errorLine = nullptr;
};
