#pragma once
// Every question the session asks a person, behind one awaitable interface: the screens answer
// with real dialogs, tests with a script.

#include "core/json.h"
#include "storage/pin_access.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Where the server can send a sign-in code: its id and the (masked) address shown for it.
struct EmailDestination {
    QString id;
    QString label;
};

class Prompts {
public:
    virtual ~Prompts() = default;
    // The 6-digit PIN, as PinPrompt asks it.
    virtual QCoro::Task<std::optional<QString>> pin(PinQuestion question, PinCheck check) = 0;
    // "Receber código em": the id of the chosen destination, or nothing when dismissed.
    virtual QCoro::Task<std::optional<QString>> emailDestination(QList<EmailDestination> destinations) = 0;
    // The vault password dialog: the person types the new password, save changes it and gives the
    // result text; done when the dialog closes.
    using PasswordSave = std::function<QCoro::Task<QString>(QString newPassword)>;
    virtual QCoro::Task<void> vaultPassword(PasswordSave save) = 0;
    // The devices dialog: the requests waiting for approval, each approved through approve, which
    // says whether it succeeded (the dialog then closes), and the account's trusted devices
    // ({"id", "device_name", "last_seen_at", "current"}), each but the current one signed out
    // through signOut once the person confirms, which says whether it succeeded; done when the
    // dialog closes.
    using DeviceApproval = std::function<QCoro::Task<bool>(Json request)>;
    using DeviceSignOut = std::function<QCoro::Task<bool>(QString deviceId)>;
    virtual QCoro::Task<void> devices(Json requests, Json trustedDevices, DeviceApproval approve,
                                      DeviceSignOut signOut) = 0;
    // "Conectar navegador?": whether the person connects the browser that calls itself name, whose
    // window shows code too.
    virtual QCoro::Task<bool> connectBrowser(QString name, QString code) = 0;
    // "Salvar acesso para <site>?", then the entry editor filled in with record: the record as the
    // person saves it, or nothing when they decline or cancel. Nothing is stored by the question.
    virtual QCoro::Task<std::optional<Json>> saveLogin(QString site, Json record) = 0;
};
