#pragma once
// The relaunch into an installed update: the application loop ends, every window closes and the
// settings reach the disk, and then the process replaces itself with the new release's program,
// with the same arguments and the same process id, so whoever started it sees it carry on.

#include <QString>

namespace relaunch {

// Ends the application loop; main() then calls performIfRequested.
void request(const QString& program);
// In main(), once everything of the old release is gone: starts the program requested, if any.
// Returns only when nothing was requested or the program could not be started.
void performIfRequested(char** argv);

} // namespace relaunch
