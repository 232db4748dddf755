#include "shell/app_delegate.h"

#include <QApplication>
#include <QMainWindow>
#include <QSettings>

namespace {
const QString kGeometryKey = QStringLiteral("window/geometry");
}

AppDelegate::AppDelegate(QApplication& app)
    : QObject(&app) {
    QApplication::setQuitOnLastWindowClosed(true);
}

void AppDelegate::restore(QMainWindow& window) {
    const QByteArray geometry = QSettings().value(kGeometryKey).toByteArray();
    if (!geometry.isEmpty()) window.restoreGeometry(geometry);
    connect(qApp, &QApplication::aboutToQuit, &window,
            [&window] { QSettings().setValue(kGeometryKey, window.saveGeometry()); });
}
