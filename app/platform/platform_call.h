#pragma once
// One method call to a shell plug-in, with the plug-in's failures turned into the app's own kind:
// an error reply becomes a PlatformFailure carrying its code, message and details (the system
// status); a channel or method nobody implements becomes a PlatformFailure without details.

#include "engine/method_channel.h"

#include <QCoro/QCoroTask>

QCoro::Task<QVariant> callPlatform(MethodChannel channel, QString method, QVariant arguments = {});
