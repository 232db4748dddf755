/*
 * Carries the main window's geometry from one run to the next through an INI file. Restoring it
 * also starts the watch on the window's events: changes restart a one-shot timer, and its timeout,
 * a close or the application's quit writes the geometry.
 */
#include "shell/app_delegate.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QSettings>

namespace {
const QString kGeometryKey = QStringLiteral("window/geometry");
}

AppDelegate::AppDelegate(QApplication& app)
    : QObject(&app) {
    QApplication::setQuitOnLastWindowClosed(true);
    m_saveSoon.setSingleShot(true);
    m_saveSoon.setInterval(kSaveDelayMs);
    connect(&m_saveSoon, &QTimer::timeout, this, &AppDelegate::save);
    connect(&app, &QApplication::aboutToQuit, this, &AppDelegate::save);
}

void AppDelegate::restore(QMainWindow& window, const QString& placementFile) {
    m_window = &window;
    m_placementFile = placementFile;
    const QByteArray geometry = QSettings(placementFile, QSettings::IniFormat).value(kGeometryKey).toByteArray();
    // On a first start there is no stored value, and the window keeps the size it already has.
    if (!geometry.isEmpty()) window.restoreGeometry(geometry);
    window.installEventFilter(this);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            // Each start pushes the write back: events at 0, 200 and 400 ms give one save, at 900
            // ms.
            if (m_window->isVisible()) m_saveSoon.start();
            break;
        case QEvent::Close:
            // The filter runs before the window handles its close, while it is still visible; save
            // skips a hidden window.
            save();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::save() {
    // This save covers whatever a pending timeout would have written.
    m_saveSoon.stop();
    // A window never shown has no place of its own to keep.
    if (!m_window || m_placementFile.isEmpty() || !m_window->isVisible()) return;
    QSettings settings(m_placementFile, QSettings::IniFormat);
    settings.setValue(kGeometryKey, m_window->saveGeometry());
}
