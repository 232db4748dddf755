#pragma once
// Whether the Secret Service answers on the session bus, or can be started there. The keychain
// plug-in asks before every job, so that QtKeychain is never left to find a substitute.

#include <QCoro/QCoroTask>

QCoro::Task<bool> secretServiceAvailable();
