#pragma once
// App's end of the updates channel (AppIdentifier + "/updates"): it answers the shell's
// "prepareForUpdate" with the vault screen's readiness check, so an update never relaunches the
// app in the middle of someone's work, and it opens the "Atualizações" dialog.

#include "engine/method_channel.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <functional>

class QWidget;

class DesktopUpdates {
public:
    // Whether the app is ready to be relaunched; it locks the vault before answering true.
    using Prepare = std::function<QCoro::Task<bool>()>;

    DesktopUpdates(BinaryMessenger* messenger, const QString& appIdentifier);
    Q_DISABLE_COPY(DesktopUpdates)

    // Answers the shell's "prepareForUpdate" with prepare, and any other call as not implemented.
    void bind(Prepare prepare);
    // Stops answering: the shell's questions are then not implemented, and it keeps asking.
    void dispose();

    // Fetches the status, opens the updates dialog over screen and ends when the dialog has closed.
    // A failed status call opens nothing and passes the failure on.
    QCoro::Task<void> show(QWidget* screen);

    // The shell's calls; their failures are MessageFailures with a text for the person.
    QCoro::Task<QVariantMap> status() const;
    QCoro::Task<void> check() const;
    QCoro::Task<void> setAutomatic(bool on) const;

private:
    MethodChannel m_channel;
};
