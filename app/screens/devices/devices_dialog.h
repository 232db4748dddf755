#pragma once
// "Dispositivos": on top, the new devices waiting for this account, each with the comparison code
// its own screen shows, so the person approves only the one they started (it closes once one is
// approved); below, the account's trusted devices, with "Este aparelho" for this one and when each
// was last seen, and "Desconectar" on the others, after a confirmation, for a device that was lost.

#include "session/prompts.h"
#include "ui/dismissible_dialog.h"

#include <QCoro/QCoroTask>
#include <QList>

class QPushButton;
class QVBoxLayout;

class DevicesDialog : public FvDismissibleDialog {
    Q_OBJECT
public:
    DevicesDialog(const Json& requests, const Json& trustedDevices, Prompts::DeviceApproval approve,
                  Prompts::DeviceSignOut signOut, QWidget* parent = nullptr);

    // Opens a dialog over parent and waits until it closes.
    static QCoro::Task<void> run(QWidget* parent, Json requests, Json trustedDevices, Prompts::DeviceApproval approve,
                                 Prompts::DeviceSignOut signOut);

    // "Autorizar" on the row of request: approves it, and closes the dialog when that succeeded.
    QCoro::Task<void> approve(Json request);
    // "Desconectar" on a device's row: asks first, then signs it out and takes its row away.
    QCoro::Task<void> signOut(Json device, QWidget* row);

private:
    void addRequests(QVBoxLayout& rows, const Json& requests);
    void addTrustedDevices(QVBoxLayout& rows, const Json& trustedDevices);
    QWidget* requestRow(const Json& request);
    QWidget* deviceRow(const Json& device);
    void setBusy(bool busy);

    Prompts::DeviceApproval m_approve;
    Prompts::DeviceSignOut m_signOut;
    QList<QPushButton*> m_actionButtons;
    bool m_busy = false;
};
