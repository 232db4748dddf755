#pragma once
// The one exported entry point of the App library, resolved by the view controller at run time.

class BinaryMessenger;
class QWidget;

// Starts App inside host, talking to the shell through messenger. Returns 0 on success; any other
// value means App could not start (for example the cryptographic library failed to initialise).
using FerrovaneAppMain = int (*)(BinaryMessenger* messenger, QWidget* host);
inline constexpr char kAppEntrySymbol[] = "ferrovane_app_main";
inline constexpr char kAppLibraryName[] = "ferrovane-app";
