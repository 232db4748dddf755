/*
 * Reads and writes four update values, with a new QSettings object from open() for each call. This
 * class caches no value, so each getter asks the settings again. Missing keys have defaults: both
 * automatic settings on, no last check, and sequence 0.
 */
#include "shell/updater/update_settings.h"

#include <QSettings>

namespace {
const QString kChecks = QStringLiteral("updates/automaticChecks");
const QString kDownloads = QStringLiteral("updates/automaticDownloads");
const QString kLastCheck = QStringLiteral("updates/lastCheck");
const QString kHighestFeedSequence = QStringLiteral("updates/highestFeedSequence");
} // namespace

UpdateSettings::UpdateSettings(QString file)
    : m_file(std::move(file)) {}

std::unique_ptr<QSettings> UpdateSettings::open() const {
    // Opened for each read or write, as the shell's other settings are: every change is on disk
    // when the object goes, which a relaunch relies on.
    if (m_file.isEmpty()) return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(m_file, QSettings::IniFormat);
}

bool UpdateSettings::automaticallyChecks() const {
    return open()->value(kChecks, true).toBool();
}

void UpdateSettings::setAutomaticallyChecks(bool on) {
    open()->setValue(kChecks, on);
}

bool UpdateSettings::automaticallyDownloads() const {
    return open()->value(kDownloads, true).toBool();
}

void UpdateSettings::setAutomaticallyDownloads(bool on) {
    open()->setValue(kDownloads, on);
}

std::optional<QDateTime> UpdateSettings::lastCheck() const {
    // A missing key gives an empty string, which fails to parse like malformed text does; both
    // count as no check yet.
    const QDateTime when = QDateTime::fromString(open()->value(kLastCheck).toString(), Qt::ISODate);
    if (!when.isValid()) return std::nullopt;
    return when;
}

void UpdateSettings::setLastCheck(const QDateTime& when) {
    open()->setValue(kLastCheck, when.toUTC().toString(Qt::ISODate));
}

quint64 UpdateSettings::highestFeedSequence() const {
    return open()->value(kHighestFeedSequence, 0).toULongLong();
}

void UpdateSettings::setHighestFeedSequence(quint64 sequence) {
    // Stores whatever it is given, even a lower number; the comparison is the caller's, and
    // verifiedFeed makes it.
    open()->setValue(kHighestFeedSequence, sequence);
}
