#pragma once
// Wall-clock time in milliseconds since the Unix epoch, passed around as a function so that
// timers and waits (one-time codes, PIN waits) can be tested by setting the time, never by sleeping.

#include <QtGlobal>
#include <functional>

using WallClock = std::function<qint64()>;

qint64 systemWallClock();
