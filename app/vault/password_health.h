#pragma once
// "Saúde das senhas": which logins need attention, computed on the device from the opened items and
// kept only in memory. A login is looked at when it is live, has a password and is not marked
// "health_ignored"; it may land under several headings. Repeats are found by a keyed hash, so no
// password text is compared or kept; each distinct password is estimated once.

#include "core/json.h"
#include "crypto/secret_bytes.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <map>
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

// The estimator's verdicts on the passwords of the last report, found again by their keyed hash, so
// that a report made after one entry changed estimates one password, not every one. The hash key is
// made with the estimates and wiped with them, and they live only as long as the open vault; at each
// report the verdicts on passwords no entry holds any more are dropped.
class PasswordEstimates {
public:
    PasswordEstimates();

private:
    using Digest = std::array<unsigned char, 16>;
    struct Verdict {
        bool weak = false;
        QString reason; // the estimator's main finding, when weak
    };
    friend PasswordHealthReport checkPasswordHealth(const std::vector<const Json*>&, const QDateTime&,
                                                    PasswordEstimates&);

    SecretBytes m_key;
    std::map<Digest, Verdict> m_verdicts;
};

// items: personal and shared items, which must outlive the report; now: to judge "Antigas".
PasswordHealthReport checkPasswordHealth(const std::vector<const Json*>& items, const QDateTime& now,
                                         PasswordEstimates& estimates);

// The record keys health reads: when the password last changed (ISO 8601, set by the editor), and
// the "Ignorar" flag.
inline constexpr const char* kPasswordChangedKey = "password_changed_at";
inline constexpr const char* kHealthIgnoredKey = "health_ignored";
