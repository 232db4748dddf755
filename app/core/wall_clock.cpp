/*
 * Reads the system clock, which can jump when the time is changed.
 */
#include "core/wall_clock.h"

#include <QDateTime>

qint64 systemWallClock() { return QDateTime::currentMSecsSinceEpoch(); }
