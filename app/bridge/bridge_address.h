#pragma once
// Where the app's bridge listens: a socket in a folder of the user's runtime directory that only
// the user may enter. The app and the browser host find it by the same rule.

#include <QString>

// "$XDG_RUNTIME_DIR/ferrovane/<appIdentifier>.sock" (Qt's runtime folder when the variable is unset).
QString bridgeSocketPath(const QString& appIdentifier);

// Makes the socket's folder, or takes it over, with mode 0700. False when it cannot be made so, or
// belongs to someone else.
[[nodiscard]] bool prepareBridgeFolder(const QString& socketPath);
