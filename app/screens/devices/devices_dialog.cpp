#include "screens/devices/devices_dialog.h"

#include "crypto/vault_crypto.h"
#include "ui/dialog_wait.h"
#include "ui/text_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 440;
// Rows beyond this height scroll; the dialog itself stays on screen.
constexpr int kMaximumListHeight = 360;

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
} // namespace

DevicesDialog::DevicesDialog(const Json& requests, Prompts::DeviceApproval approve, QWidget* parent)
    : FvDismissibleDialog(QStringLiteral("Autorizar aparelho"), kWidth, parent)
    , m_approve(std::move(approve)) {
    setObjectName(QStringLiteral("devicesDialog"));
    QVBoxLayout* layout = body();
    layout->addWidget(wrappedLine(
        QStringLiteral("explanation"),
        QStringLiteral("Autorize apenas uma entrada que você iniciou. Confira o mesmo código no novo aparelho."),
        QStringLiteral("muted"), this));

    if (requests.empty()) {
        layout->addWidget(
            wrappedLine(QStringLiteral("emptyLine"), QStringLiteral("Nenhum aparelho aguardando."), QString(), this));
    } else {
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("requestList"));
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        for (const Json& request : requests)
            rows->addWidget(requestRow(request));
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("requestScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(list);
        // As tall as its rows up to the limit, on the dialog's own background.
        scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        scroll->setMaximumHeight(kMaximumListHeight);
        layout->addWidget(scroll);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* close = textButton(QStringLiteral("closeButton"), QStringLiteral("Fechar"), QString(), this);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* DevicesDialog::requestRow(const Json& request) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("requestRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString kind = jsonMember(request, "audience") == "partner" ? QStringLiteral("Painel Partner")
                                                                      : QStringLiteral("Conta e cofre");
    const QString code = VaultCrypto::pairingCode(text(request, "public_key"), text(request, "id"));
    texts->addWidget(wrappedLine(QStringLiteral("deviceName"), text(request, "device_name"), QString(), row));
    texts->addWidget(wrappedLine(QStringLiteral("requestDetail"), kind + QStringLiteral(" · ") + code,
                                 QStringLiteral("muted"), row));
    line->addLayout(texts, 1);
    QPushButton* approve =
        textButton(QStringLiteral("approveButton"), QStringLiteral("Autorizar"), QStringLiteral("filled"), row);
    line->addWidget(approve, 0, Qt::AlignVCenter);
    m_approveButtons.append(approve);
    connect(approve, &QPushButton::clicked, this, [this, request] { this->approve(request); });
    return row;
}

QCoro::Task<void> DevicesDialog::run(QWidget* parent, Json requests, Prompts::DeviceApproval approve) {
    QPointer<DevicesDialog> dialog = new DevicesDialog(requests, std::move(approve), parent);
    co_await openUntilClosed(dialog);
    if (dialog) dialog->deleteLater();
}

QCoro::Task<void> DevicesDialog::approve(Json request) {
    if (m_approving) co_return;
    QPointer<DevicesDialog> self(this);
    setApproving(true);
    const bool approved = co_await m_approve(std::move(request));
    if (!self) co_return;
    setApproving(false);
    if (approved && isVisible()) accept();
}

void DevicesDialog::setApproving(bool approving) {
    m_approving = approving;
    for (QPushButton* button : m_approveButtons)
        button->setEnabled(!approving);
}
