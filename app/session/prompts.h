#pragma once
// Every question the session asks a person, behind one awaitable interface: the screens answer
// with real dialogs, tests with a script.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// Where the server can send a sign-in code: its id and the (masked) address shown for it.
struct EmailDestination {
    QString id;
    QString label;
};

class Prompts {
public:
    virtual ~Prompts() = default;
    // The 6-digit PIN (create: chosen and confirmed), or nothing when the person cancelled.
    virtual QCoro::Task<std::optional<QString>> pin(bool create) = 0;
    // "Receber código em": the id of the chosen destination, or nothing when dismissed.
    virtual QCoro::Task<std::optional<QString>> emailDestination(QList<EmailDestination> destinations) = 0;
};
