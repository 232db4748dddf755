// The exported entry point the view controller resolves when it loads App.

#include "engine/app_entry.h"
#include "main/app_start.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT int ferrovane_app_main(BinaryMessenger* messenger, QWidget* host) {
    return startApp(messenger, host);
}
