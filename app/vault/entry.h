#pragma once
// The entry record: the plaintext object every vault item carries under "data", and the one
// operation that turns any decoded JSON into a well-formed record.

#include "core/json.h"

#include <QString>
#include <array>
#include <string_view>

// The kinds a person sees and edits, in the order the screens offer them. "folder", "trust",
// "shared_collection" and "erased" (what is left of an entry deleted for good: nothing of it) are
// records of the app's own and are never listed as entries.
inline constexpr std::array<std::string_view, 4> kEntryKinds = {"login", "note", "card", "identity"};

// Whether a record's "kind" is one of kEntryKinds.
bool isEntryKind(const Json& kind);

// The title shown for a kind ("Login", "Nota segura", "Cartão", "Identidade"); "" for the kinds
// that are never listed.
QString entryKindTitle(std::string_view kind);

// How a site is matched, in the order the editor offers them, and the label of each.
inline constexpr std::array<std::string_view, 3> kSiteMatchModes = {"domain", "exact", "never"};
QString siteMatchTitle(std::string_view match);

// Returns a well-formed copy of record: "schema" 2, a known "kind", a boolean "favorite", every
// text key a string, "uris" and "fields" rebuilt from their object elements. Keys it does not
// know are kept untouched, so other features' keys survive. Never fails: anything that is not an
// object is read as an empty one.
Json normalizeEntry(const Json& record);
