#pragma once
// Whether a signed feed is one the framework may act on: a signature proves who made a feed, not
// when, so a site could serve an older signed feed again (to offer a release with a known fault)
// or keep serving the same one (to withhold a fix). Every feed carries a signed expiry and a
// sequence number; the framework refuses an expired feed and one numbered below the highest it
// has accepted on this device. The same feed seen again (an equal number) is fine.

#include "release/release_feed.h"

#include <QDateTime>

namespace feed_freshness {

// Throws MessageFailure, saying why, when feed has no expiry or sequence number, has expired at
// now, or is numbered below highestSeen (0 when none has been seen yet).
void check(const ReleaseFeed& feed, quint64 highestSeen, const QDateTime& now);

} // namespace feed_freshness
