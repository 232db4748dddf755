#pragma once
// The update framework as the shell's bridge sees it: the two automatic settings, the date of the
// last check, a check the person asked for, and a relaunch into an installed update that a
// delegate may hold back until the app is ready for it.

#include <QDateTime>
#include <functional>
#include <optional>

class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // Asked when an update is installed and the program is about to relaunch into it. Answering
    // true holds the relaunch back until the delegate calls relaunch (once).
    virtual bool shouldPostponeRelaunch(std::function<void()> relaunch) = 0;
};

class SoftwareUpdater {
public:
    virtual ~SoftwareUpdater() = default;

    // The delegate is asked before every relaunch; null asks nobody.
    virtual void setDelegate(UpdaterDelegate* delegate) = 0;
    // Begins the automatic checks: one now, then one a day while the program runs.
    virtual void start() = 0;

    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    virtual bool automaticallyDownloads() const = 0;
    virtual void setAutomaticallyDownloads(bool on) = 0;
    // When the feed was last looked at; nothing before the first check.
    virtual std::optional<QDateTime> lastCheck() const = 0;

    // A check the person asked for: the framework shows its own windows for it and what follows.
    virtual void checkForUpdates() = 0;
    // Whether this copy is updated by the system's package manager instead of by the framework.
    virtual bool updatesFromSystem() const = 0;
    // Whether this build holds a key that verifies updates; without one it never installs any.
    virtual bool canVerifyUpdates() const = 0;
};
