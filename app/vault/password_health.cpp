/*
 * Sorts logins into weak, repeated, too short and old ones. checkPasswordHealth makes one pass
 * over the items to hash each password and group the items by digest, then a second over the
 * groups to get one verdict for each, from the last report's verdicts or from a new estimate. The
 * verdicts used then replace the stored ones. Groups and report hold pointers into the caller's
 * items, so these must not change meanwhile.
 */
#include "vault/password_health.h"

#include "vault/password_strength.h"

#include <set>
#include <sodium.h>

namespace {

constexpr std::size_t kHashingStack = 4 * 1024;

// The password of a login health looks at, as the record holds it (no copy), or null.
const std::string* passwordOf(const Json& item) {
    if (jsonFlag(jsonMember(item, "deleted"))) return nullptr;
    const Json& data = jsonMember(item, "data");
    // An entry moved into a collection leaves its record behind; counting both would report its
    // password as repeated.
    if (jsonText(data, "kind") != u"login" || data.contains("moved_to")) return nullptr;
    if (jsonFlag(jsonMember(data, kHealthIgnoredKey))) return nullptr;
    const Json& password = jsonMember(data, "password");
    if (!password.is_string() || password.get_ref<const std::string&>().empty()) return nullptr;
    return &password.get_ref<const std::string&>();
}

// The comparison is strict, so a password changed exactly at the limit is not old yet; a date that
// cannot be read is treated like a missing one.
bool changedBefore(const Json& item, const QDateTime& limit) {
    const Json& changed = jsonMember(jsonMember(item, "data"), kPasswordChangedKey);
    if (!changed.is_string()) return false; // an entry that does not know is not called old
    const QDateTime when = QDateTime::fromString(QString::fromStdString(changed.get<std::string>()), Qt::ISODate);
    return when.isValid() && when < limit;
}

} // namespace

// A set of pointers counts an entry once however many headings it is under: one that is weak,
// repeated and old adds 1.
int PasswordHealthReport::needingAttention() const {
    std::set<const Json*> listed;
    for (const WeakPassword& found : weak)
        listed.insert(found.item);
    for (const auto& group : repeated)
        listed.insert(group.begin(), group.end());
    listed.insert(tooShort.begin(), tooShort.end());
    listed.insert(old.begin(), old.end());
    return static_cast<int>(listed.size());
}

// The key is random for each object, so digests made with one PasswordEstimates find nothing in
// another.
PasswordEstimates::PasswordEstimates()
    : m_key(crypto_generichash_KEYBYTES) {
    randombytes_buf(m_key.data(), m_key.size());
}

PasswordHealthReport checkPasswordHealth(const std::vector<const Json*>& items, const QDateTime& now,
                                         PasswordEstimates& estimates) {
    using Digest = PasswordEstimates::Digest;
    PasswordHealthReport report;
    struct Group {
        const std::string* password; // the first holder's, for the one estimate of the group
        std::vector<const Json*> items;
    };
    std::map<Digest, Group> groups;
    std::vector<Digest> order; // the groups in the order of their first item
    const QDateTime oldLimit = now.addDays(-PasswordHealthReport::kOldAfterDays);

    for (const Json* item : items) {
        const std::string* password = passwordOf(*item);
        if (!password) continue;
        Digest digest;
        crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(password->data()),
                           password->size(), estimates.m_key.data(), estimates.m_key.size());
        auto [group, added] = groups.try_emplace(digest, Group{password, {}});
        // The map sorts by digest, which follows the random key; this list keeps the order of the
        // report independent of it.
        if (added) order.push_back(digest);
        group->second.items.push_back(item);
        if (PasswordStrength::characterCount(*password) < PasswordStrength::kShortLength)
            report.tooShort.push_back(item);
        if (changedBefore(*item, oldLimit)) report.old.push_back(item);
    }
    sodium_stackzero(kHashingStack); // the hash's state, with the last block of a password

    std::map<Digest, PasswordEstimates::Verdict> verdicts; // the ones this report used, kept for the next
    std::map<const Json*, QString> weakReasons;
    for (const Digest& digest : order) {
        Group& group = groups.at(digest);
        auto known = estimates.m_verdicts.find(digest);
        PasswordEstimates::Verdict verdict;
        if (known != estimates.m_verdicts.end()) {
            // The old verdict can be moved out because each digest is in order only once and the
            // whole old map is replaced below.
            verdict = std::move(known->second);
        } else {
            // ofUtf8 needs a zero byte after the text, which std::string provides.
            const PasswordStrength strength = PasswordStrength::ofUtf8(*group.password);
            verdict.weak = strength.score < PasswordStrength::kStrongScore;
            // A weak password of 12 characters or more in which no known pattern was found comes
            // without a hint, hence the general reason.
            if (verdict.weak)
                verdict.reason = strength.hint.isEmpty() ? QStringLiteral("Fácil de adivinhar.") : strength.hint;
        }
        if (verdict.weak)
            for (const Json* item : group.items)
                weakReasons.emplace(item, verdict.reason);
        // This empties group.items, so it has to come after the loop that records the weak
        // reasons.
        if (group.items.size() > 1) report.repeated.push_back(std::move(group.items));
        verdicts.emplace(digest, std::move(verdict));
    }
    estimates.m_verdicts = std::move(verdicts);
    // Going over the items again lists weak entries in item order; filling the list by group would
    // pull entries with the same password together.
    for (const Json* item : items)
        if (auto found = weakReasons.find(item); found != weakReasons.end())
            report.weak.push_back({item, found->second});
    return report;
}
