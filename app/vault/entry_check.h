#pragma once
// What is checked and settled in an entry before it is saved, whichever front end edits it.

#include "core/json.h"

#include <QString>
#include <optional>

struct EntryFieldFailure {
    QString key;  // the record key at fault
    QString text; // what the person reads
};

// The first field of record that cannot be saved as typed: an empty title, an authenticator key
// that is none, or a card's expiry not written MM/AA.
std::optional<EntryFieldFailure> entryFieldFailure(const Json& record);

// record as it is saved in place of original: the title trimmed, "url" the first site, and the
// time of a password change when the password is not original's.
Json finishedEntry(Json record, const Json& original);
