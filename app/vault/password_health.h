#pragma once
// "Saúde das senhas": which logins need attention, computed on the device from the opened items and
// kept only in memory. A login is looked at when it is live, has a password and is not marked
// "health_ignored"; it may land under several headings. Repeats are found by a keyed hash under a
// key made for this one report and wiped after it, so no password text is compared or kept; each
// distinct password is estimated once.

#include "core/json.h"

#include <QDateTime>
#include <QString>
#include <vector>

struct WeakPassword {
    const Json* item;
    QString reason; // the estimator's main finding
};

struct PasswordHealthReport {
    static constexpr qint64 kOldAfterDays = 365;

    std::vector<WeakPassword> weak;
    std::vector<std::vector<const Json*>> repeated; // each group shares one password, in item order
    std::vector<const Json*> tooShort;
    std::vector<const Json*> old;

    // The entries under at least one heading.
    int needingAttention() const;
};

// items: personal and shared items, which must outlive the report; now: to judge "Antigas".
PasswordHealthReport checkPasswordHealth(const std::vector<const Json*>& items, const QDateTime& now);

// The record keys health reads: when the password last changed (ISO 8601, set by the editor), and
// the "Ignorar" flag.
inline constexpr const char* kPasswordChangedKey = "password_changed_at";
inline constexpr const char* kHealthIgnoredKey = "health_ignored";
