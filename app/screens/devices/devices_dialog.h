#pragma once
// "Autorizar aparelho": the new devices waiting for this account, each with the comparison code its
// own screen shows, so the person approves only the one they started. It closes once one is approved.

#include "session/prompts.h"
#include "ui/dismissible_dialog.h"

#include <QCoro/QCoroTask>
#include <QList>

class QPushButton;

class DevicesDialog : public FvDismissibleDialog {
    Q_OBJECT
public:
    DevicesDialog(const Json& requests, Prompts::DeviceApproval approve, QWidget* parent = nullptr);

    // Opens a dialog over parent and waits until it closes.
    static QCoro::Task<void> run(QWidget* parent, Json requests, Prompts::DeviceApproval approve);

    // "Autorizar" on the row of request: approves it, and closes the dialog when that succeeded.
    QCoro::Task<void> approve(Json request);

private:
    QWidget* requestRow(const Json& request);
    void setApproving(bool approving);

    Prompts::DeviceApproval m_approve;
    QList<QPushButton*> m_approveButtons;
    bool m_approving = false;
};
