#pragma once
// Start-up of App: libsodium, the application frame (title, pt_BR locale and Qt's own pt_BR
// translations, the dark theme) and the root. Used by the exported entry point.

class BinaryMessenger;
class QWidget;

// Returns 0 when App is running inside host; non-zero when libsodium failed to initialise.
int startApp(BinaryMessenger* messenger, QWidget* host);
