/*
 * Sets up the host widget and runs App inside it. The constructor pairs the two messengers, so
 * both ends are connected before start() loads the library, resolves the entry point and hands App
 * its end. A step that fails leaves its text in m_error and ends the start.
 */
#include "engine/view_controller.h"

#include "engine/app_entry.h"

#include <QDir>
#include <QVBoxLayout>

ViewController::ViewController(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BinaryMessenger::pair(m_messenger, m_appMessenger);
}

ViewController::~ViewController() {
    // App's widgets must go before its code is unloaded.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

bool ViewController::start(const QString& libraryFolder) {
    m_library.setFileName(QDir(libraryFolder).filePath(QString::fromLatin1(kAppLibraryName)));
    if (!m_library.load()) {
        m_error = m_library.errorString();
        return false;
    }
    const auto entry = reinterpret_cast<FerrovaneAppMain>(m_library.resolve(kAppEntrySymbol));
    if (!entry) {
        m_error = m_library.errorString();
        return false;
    }
    if (entry(&m_appMessenger, this) != 0) {
        m_error = QStringLiteral("App could not start.");
        return false;
    }
    return true;
}
