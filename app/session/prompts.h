#pragma once
// Every question the session asks a person, behind one awaitable interface: the screens answer
// with real dialogs, tests with a script.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class Prompts {
public:
    virtual ~Prompts() = default;
    // The 6-digit PIN (create: chosen and confirmed), or nothing when the person cancelled.
    virtual QCoro::Task<std::optional<QString>> pin(bool create) = 0;
};
