#pragma once
// Hosts App: loads the App library from the program's folder, runs its entry point with App's end
// of the messenger and this widget as host, and offers the shell's end for plug-in registration
// and the shell's own channels.

#include "engine/binary_messenger.h"
#include "engine/plugin_registry.h"

#include <QLibrary>
#include <QWidget>

class ViewController : public QWidget {
    Q_OBJECT
public:
    explicit ViewController(QWidget* parent = nullptr);
    ~ViewController() override;

    // Loads and starts App; false (with errorString()) when the library or its entry point is
    // missing or App refused to start.
    bool start(const QString& libraryFolder);
    const QString& errorString() const { return m_error; }

    // The shell's end: what App sends arrives at the handlers installed here, and what is sent
    // here arrives at App's handlers.
    BinaryMessenger& messenger() { return m_messenger; }
    PluginRegistry& registry() { return m_registry; }

private:
    BinaryMessenger m_messenger;
    BinaryMessenger m_appMessenger;
    PluginRegistry m_registry{m_messenger};
    QLibrary m_library;
    QString m_error;
};
