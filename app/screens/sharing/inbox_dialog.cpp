/*
 * Turns a JSON list of invitations into a scrolling column of rows and hands back at most one of
 * them. A pending invitation gets two buttons, the row itself and the one that declines, and both
 * end in choose(), which stores the invitation and the intent before accepting. The caller reads
 * chosen() and declining() once the dialog is accepted; closing it rejects and leaves chosen()
 * empty.
 */
#include "screens/sharing/inbox_dialog.h"

#include "screens/sharing/person_row.h"
#include "ui/dialog_layout.h"
#include "ui/text_button.h"
#include "ui/window_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kWindowMargin = 16;
} // namespace

InboxDialog::InboxDialog(const Json& invitations, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("inboxDialog"));
    QVBoxLayout* column = dialogColumn(*this, QStringLiteral("Convites recebidos"));

    QScrollArea* scroll = sheetScrollArea(QStringLiteral("inboxBody"), this);
    auto* body = new QWidget(scroll);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    // Anything that is not an array counts as an empty list, so the loop below only ever walks an
    // array with entries.
    if (!invitations.is_array() || invitations.empty()) {
        auto* empty = new QLabel(
            QStringLiteral("Nenhum convite recebido. Use o e-mail da sua conta para receber convites."), body);
        empty->setObjectName(QStringLiteral("emptyInbox"));
        empty->setProperty("role", QStringLiteral("muted"));
        empty->setWordWrap(true);
        rows->addWidget(empty);
    } else {
        for (const Json& invitation : invitations) {
            const QString owner = jsonText(invitation, "owner_email");
            // An invitation in any state but "pending" is shown as a plain row with no buttons, so
            // it cannot be answered from here.
            if (jsonText(invitation, "state") != u"pending") {
                auto* row = new PersonRow(owner, describe(invitation), body);
                row->setObjectName(QStringLiteral("invitation"));
                row->setAccessibleName(row->spoken());
                rows->addWidget(row);
                continue;
            }
            // A pending invitation is a button the row wide, beside the one that declines it.
            auto* line = new QHBoxLayout;
            auto* button = new QPushButton(body);
            button->setObjectName(QStringLiteral("invitation"));
            button->setProperty("role", QStringLiteral("menuRow"));
            auto* inside = new QHBoxLayout(button);
            inside->setContentsMargins(0, 0, 0, 0);
            auto* row = new PersonRow(owner, describe(invitation), button);
            // The row covers the button and would take the clicks itself; letting mouse events
            // through makes the whole width press the button.
            row->setAttribute(Qt::WA_TransparentForMouseEvents);
            inside->addWidget(row);
            // A push button takes its size hint from its own text and icon, not from a layout
            // placed inside it, so without this minimum it could be too low for the two lines.
            button->setMinimumHeight(row->sizeHint().height());
            button->setAccessibleName(row->spoken());
            line->addWidget(button, 1);
            QPushButton* decline =
                textButton(QStringLiteral("decline"), QStringLiteral("Recusar"), QStringLiteral("text"), body);
            decline->setAccessibleName(QStringLiteral("Recusar convite de ") + owner);
            line->addWidget(decline, 0, Qt::AlignVCenter);
            rows->addLayout(line);
            // Each lambda keeps its own copy of the invitation, because the list passed in need
            // not outlive the constructor.
            connect(button, &QPushButton::clicked, this, [this, invitation] { choose(invitation, false); });
            connect(decline, &QPushButton::clicked, this, [this, invitation] { choose(invitation, true); });
        }
    }
    // The stretch takes the spare height, which keeps a short list at the top.
    rows->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    QPushButton* close = textButton(QStringLiteral("close"), QStringLiteral("Fechar"), QString(), this);
    dialogActions(*column)->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Both fields are set before accept(), whose signals may already lead a listener to read them.
void InboxDialog::choose(const Json& invitation, bool declining) {
    m_chosen = invitation;
    m_declining = declining;
    accept();
}

// Unknown values fall back to the first stage and the lesser right: "edit" with "accepted" gives
// "Leitura e edição · Aguardando liberação", while any other pair of values gives "Somente leitura
// · Aguardando aceite".
QString InboxDialog::describe(const Json& invitation) {
    const QString permission = jsonText(invitation, "permission") == u"edit" ? QStringLiteral("Leitura e edição")
                                                                             : QStringLiteral("Somente leitura");
    const QString state = jsonText(invitation, "state") == u"accepted" ? QStringLiteral("Aguardando liberação")
                                                                       : QStringLiteral("Aguardando aceite");
    return permission + QStringLiteral(" · ") + state;
}

void InboxDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Tall enough for a few rows, never beyond the window.
    placeOverWindow(*this, kWidth, 0.6, kWindowMargin);
}
