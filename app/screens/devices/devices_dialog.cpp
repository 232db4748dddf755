/*
 * Builds the dialog once from two JSON lists, waiting requests and trusted devices, and lets the
 * person act on single rows. The work itself is done by the two callbacks given to the
 * constructor; approve and signOut only await them and update the dialog. Both share m_busy and
 * m_actionButtons, so one action runs at a time. The dialog can be closed and deleted during any
 * wait, so each co_await is followed by a QPointer check before members are touched. The lists are
 * not fetched again: a row leaves only after its own successful sign-out.
 */
#include "screens/devices/devices_dialog.h"

#include "crypto/vault_crypto.h"
#include "screens/sharing/confirm_dialog.h"
#include "ui/dialog_wait.h"
#include "ui/monospace.h"
#include "ui/text_button.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 440;
// Rows beyond this height scroll; the dialog itself stays on screen.
constexpr int kMaximumListHeight = 420;

// A value that is not a string reads as empty, so a malformed device name gives a blank line
// instead of a type error from get.
QString text(const Json& request, const char* key) {
    const Json& value = jsonMember(request, key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

QLabel* wrappedLine(const QString& objectName, const QString& text, const QString& role, QWidget* parent) {
    auto* line = new QLabel(text, parent);
    line->setObjectName(objectName);
    if (!role.isEmpty()) line->setProperty("role", role);
    line->setWordWrap(true);
    // Device names are whatever each device sent the server.
    line->setTextFormat(Qt::PlainText);
    return line;
}

QLabel* sectionTitle(const QString& objectName, const QString& title) {
    auto* heading = new QLabel(title);
    heading->setObjectName(objectName);
    heading->setProperty("role", QStringLiteral("groupTitle"));
    return heading;
}

// "Este aparelho" for this one; otherwise when the server last heard from it.
QString seenText(const Json& device) {
    if (jsonMember(device, "current") == true) return QStringLiteral("Este aparelho");
    // The server's time is in whole seconds since 1970 UTC and is shown in local time: 86400 on a
    // machine set to UTC reads "Visto por último em 02/01/1970 às 00:00".
    const QDateTime seen = QDateTime::fromSecsSinceEpoch(jsonMember(device, "last_seen_at").get<qint64>()).toLocalTime();
    return QStringLiteral("Visto por último em %1 às %2")
        .arg(seen.toString(QStringLiteral("dd/MM/yyyy")), seen.toString(QStringLiteral("HH:mm")));
}

// Returns the row and, through line, the layout to fill. The row has no parent yet; it gets one,
// and with it an owner, when the caller adds it to the list's layout.
QWidget* rowWidget(const QString& objectName, QHBoxLayout*& line) {
    auto* row = new QWidget;
    row->setObjectName(objectName);
    line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    return row;
}
} // namespace

DevicesDialog::DevicesDialog(const Json& requests, const Json& trustedDevices, Prompts::DeviceApproval approve,
                             Prompts::DeviceSignOut signOut, QWidget* parent)
    : FvDismissibleDialog(QStringLiteral("Dispositivos"), kWidth, parent)
    , m_approve(std::move(approve))
    , m_signOut(std::move(signOut)) {
    setObjectName(QStringLiteral("devicesDialog"));
    QVBoxLayout* layout = body();

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("deviceList"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    addRequests(*rows, requests);
    rows->addSpacing(8);
    addTrustedDevices(*rows, trustedDevices);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("deviceScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    // As tall as its rows up to the limit, on the dialog's own background.
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, which switches the list's background filling on.
    list->setAutoFillBackground(false);
    scroll->setMaximumHeight(kMaximumListHeight);
    layout->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* close = textButton(QStringLiteral("closeButton"), QStringLiteral("Fechar"), QString(), this);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Close is not among m_actionButtons, so it stays enabled while an action is waiting; that is
    // why approve and signOut must cope with a closed dialog.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void DevicesDialog::addRequests(QVBoxLayout& rows, const Json& requests) {
    rows.addWidget(sectionTitle(QStringLiteral("waitingTitle"), QStringLiteral("AGUARDANDO AUTORIZAÇÃO")));
    if (requests.empty()) {
        rows.addWidget(
            wrappedLine(QStringLiteral("emptyLine"), QStringLiteral("Nenhum aparelho aguardando."), QString(), this));
        return;
    }
    rows.addWidget(wrappedLine(
        QStringLiteral("explanation"),
        QStringLiteral("Autorize apenas uma entrada que você iniciou. Confira o mesmo código no novo aparelho."),
        QStringLiteral("muted"), this));
    for (const Json& request : requests)
        rows.addWidget(requestRow(request));
}

void DevicesDialog::addTrustedDevices(QVBoxLayout& rows, const Json& trustedDevices) {
    rows.addWidget(sectionTitle(QStringLiteral("trustedTitle"), QStringLiteral("CONECTADOS À CONTA")));
    for (const Json& device : trustedDevices)
        rows.addWidget(deviceRow(device));
}

QWidget* DevicesDialog::requestRow(const Json& request) {
    QHBoxLayout* line = nullptr;
    QWidget* row = rowWidget(QStringLiteral("requestRow"), line);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString kind = jsonMember(request, "audience") == "partner" ? QStringLiteral("Painel Partner")
                                                                      : QStringLiteral("Conta e cofre");
    texts->addWidget(wrappedLine(QStringLiteral("deviceName"), text(request, "device_name"), QString(), row));
    texts->addWidget(wrappedLine(QStringLiteral("requestDetail"), kind, QStringLiteral("muted"), row));
    // The comparison code is computed here from the request's public key and id, not read from a
    // field of the request, so a different key leads to a different computation than on the new
    // device.
    QLabel* code = wrappedLine(QStringLiteral("requestCode"),
                               VaultCrypto::pairingCode(text(request, "public_key"), text(request, "id")), QString(), row);
    setMonospaceText(*code, 12);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(code);
    line->addLayout(texts, 1);
    QPushButton* approve =
        textButton(QStringLiteral("approveButton"), QStringLiteral("Autorizar"), QStringLiteral("filled"), row);
    line->addWidget(approve, 0, Qt::AlignVCenter);
    // Being in this list is what lets setBusy disable the button. The pointers are plain, so a
    // button must leave the list before it is deleted.
    m_actionButtons.append(approve);
    // The lambda keeps its own copy of the request, as the caller's reference ends with the
    // constructor. `this->` is needed because the local button hides the method of the same name.
    connect(approve, &QPushButton::clicked, this, [this, request] { this->approve(request); });
    return row;
}

QWidget* DevicesDialog::deviceRow(const Json& device) {
    QHBoxLayout* line = nullptr;
    QWidget* row = rowWidget(QStringLiteral("trustedDeviceRow"), line);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(wrappedLine(QStringLiteral("trustedDeviceName"), text(device, "device_name"), QString(), row));
    texts->addWidget(wrappedLine(QStringLiteral("trustedDeviceSeen"), seenText(device), QStringLiteral("muted"), row));
    line->addLayout(texts, 1);
    // This device leaves the account through "Sair da conta".
    if (jsonMember(device, "current") != true) {
        QPushButton* signOut =
            textButton(QStringLiteral("signOutButton"), QStringLiteral("Desconectar"), QStringLiteral("outlined"), row);
        line->addWidget(signOut, 0, Qt::AlignVCenter);
        m_actionButtons.append(signOut);
        connect(signOut, &QPushButton::clicked, this, [this, device, row] { this->signOut(device, row); });
    }
    return row;
}

// The parameters are taken by value since a coroutine outlives its caller's temporaries. The
// parent may delete the dialog while it is open, hence the QPointer; otherwise it is deleted here
// once closed, whatever its result was.
QCoro::Task<void> DevicesDialog::run(QWidget* parent, Json requests, Json trustedDevices,
                                     Prompts::DeviceApproval approve, Prompts::DeviceSignOut signOut) {
    QPointer<DevicesDialog> dialog =
        new DevicesDialog(requests, trustedDevices, std::move(approve), std::move(signOut), parent);
    co_await openUntilClosed(dialog);
    if (dialog) dialog->deleteLater();
}

QCoro::Task<void> DevicesDialog::approve(Json request) {
    // A second call during a wait returns without doing anything; disabled buttons alone would not
    // stop a direct call to this public method.
    if (m_busy) co_return;
    QPointer<DevicesDialog> self(this);
    setBusy(true);
    const bool approved = co_await m_approve(std::move(request));
    if (!self) co_return;
    setBusy(false);
    // The person may have closed the dialog during the wait, and then there is nothing left to
    // accept. A refused or failed approval, reported as false, leaves it open with its buttons
    // enabled again.
    if (approved && isVisible()) accept();
}

QCoro::Task<void> DevicesDialog::signOut(Json device, QWidget* row) {
    if (m_busy) co_return;
    QPointer<DevicesDialog> self(this);
    QPointer<QWidget> shownRow(row);
    // Set before the question is asked, so no other action can start while the confirmation is
    // open.
    setBusy(true);
    const QString name = text(device, "device_name");
    QPointer<ConfirmDialog> confirmation = new ConfirmDialog(
        QStringLiteral("Desconectar aparelho?"),
        QStringLiteral("“%1” sairá da conta e perderá o acesso ao cofre. Para usá-lo de novo, será preciso entrar "
                       "com a senha e o segundo fator.")
            .arg(name),
        QStringLiteral("Desconectar"), std::nullopt, this);
    const int answer = co_await openUntilClosed(confirmation);
    if (confirmation) confirmation->deleteLater();
    if (!self) co_return;
    // Cancelling the confirmation leaves this false, and control still reaches setBusy(false)
    // below, which enables the buttons again.
    bool signedOut = false;
    if (answer == QDialog::Accepted) {
        QString deviceId = text(device, "id");
        signedOut = co_await m_signOut(std::move(deviceId));
        if (!self) co_return;
    }
    if (signedOut && shownRow) {
        // The button leaves m_actionButtons before its row is deleted, or a later setBusy would
        // reach a dangling pointer. Hiding the row takes it off the screen at once, while the
        // deletion waits for the event loop.
        m_actionButtons.removeAll(shownRow->findChild<QPushButton*>(QStringLiteral("signOutButton")));
        shownRow->hide();
        shownRow->deleteLater();
    }
    setBusy(false);
}

void DevicesDialog::setBusy(bool busy) {
    m_busy = busy;
    for (QPushButton* button : m_actionButtons)
        button->setEnabled(!busy);
}
