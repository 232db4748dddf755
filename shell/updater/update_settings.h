#pragma once
// The update framework's own settings, kept in the shell's settings file: whether it looks for
// updates by itself, whether it downloads and installs what it finds, when it last looked, and
// the highest sequence number of a feed it has accepted (so an older feed is never taken again).
// A fresh installation does both, so security fixes reach people who never open the dialog.

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

class QSettings;

class UpdateSettings {
public:
    // file: an INI file of its own (for tests); empty: the shell's settings.
    explicit UpdateSettings(QString file = {});

    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);
    bool automaticallyDownloads() const;
    void setAutomaticallyDownloads(bool on);
    std::optional<QDateTime> lastCheck() const;
    void setLastCheck(const QDateTime& when);
    // 0 before the first feed with a number.
    quint64 highestFeedSequence() const;
    void setHighestFeedSequence(quint64 sequence);

private:
    std::unique_ptr<QSettings> open() const;
    QString m_file;
};
