/*
 * Shows a collection's people as rows and turns the press of one button into a Choice for the
 * caller. The collection's own permission field decides whether the account is its owner, which
 * adds the remove buttons, the sent invitations and the invite button. The action buttons all end
 * in choose(), which records the action with its target and accepts; closing rejects and leaves
 * the action at None. The collection itself is not changed here.
 */
#include "screens/sharing/members_dialog.h"

#include "screens/sharing/person_row.h"
#include "ui/dialog_layout.h"
#include "ui/icon_button.h"
#include "ui/text_button.h"
#include "ui/theme.h"
#include "ui/window_sheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kWindowMargin = 16;
} // namespace

MembersDialog::MembersDialog(const Json& collection, const QString& userId, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("membersDialog"));
    // Worked out once and used for each owner-only part below; any permission other than "owner"
    // gives a list without actions.
    const bool owner = jsonText(collection, "permission") == u"owner";
    QVBoxLayout* column = dialogColumn(*this, QStringLiteral("Pessoas e permissões"));

    QScrollArea* scroll = sheetScrollArea(QStringLiteral("membersBody"), this);
    auto* body = new QWidget(scroll);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    auto* name = new QLabel(jsonText(jsonMember(collection, "data"), "title"), body);
    name->setObjectName(QStringLiteral("collectionTitle"));
    name->setTextFormat(Qt::PlainText);
    name->setProperty("role", QStringLiteral("accent"));
    name->setWordWrap(true);
    FvTheme::setTextStyle(*name, 14, QFont::DemiBold);
    rows->addWidget(name);
    auto* note = new QLabel(
        QStringLiteral("Leitura permite visualizar e copiar. Apenas o proprietário administra as pessoas."), body);
    note->setProperty("role", QStringLiteral("muted"));
    note->setWordWrap(true);
    rows->addWidget(note);

    const Json& members = jsonMember(collection, "members");
    // Since one branch is a new value, the conditional yields a temporary, which the range-for
    // keeps alive until the loop ends. A members entry that is not an array gives no rows.
    for (const Json& member : members.is_array() ? members : Json::array()) {
        auto* row = new PersonRow(jsonText(member, "email"), describeMember(member), body);
        row->setObjectName(QStringLiteral("member"));
        row->setAccessibleName(row->spoken());
        // The account's own row is recognised by user id rather than by address.
        if (owner && jsonText(member, "user_id") != userId) {
            QPushButton* remove = fvIconButton(QStringLiteral("removeMember"), QStringLiteral("person_remove"),
                                               QStringLiteral("Remover pessoa"), 20, row);
            // The member is captured by copy, because the loop variable is gone by the time the
            // button is pressed.
            connect(remove, &QPushButton::clicked, this, [this, member] { choose(RemoveMember, member); });
            row->addAction(remove);
        }
        rows->addWidget(row);
    }
    if (owner) {
        auto* divider = new QFrame(body);
        divider->setProperty("role", QStringLiteral("divider"));
        rows->addWidget(divider);
        const Json& invitations = jsonMember(collection, "invitations");
        for (const Json& invitation : invitations.is_array() ? invitations : Json::array()) {
            auto* row = new PersonRow(jsonText(invitation, "email"), describeInvitation(invitation), body);
            row->setObjectName(QStringLiteral("sentInvitation"));
            row->setAccessibleName(row->spoken());
            // Access can be released only after the person has accepted. Cancelling is offered in
            // every state, and its button is added last so that it stays at the right edge with or
            // without the other one.
            if (jsonText(invitation, "state") == u"accepted") {
                QPushButton* release =
                    textButton(QStringLiteral("release"), QStringLiteral("Liberar"), QStringLiteral("text"), row);
                connect(release, &QPushButton::clicked, this, [this, invitation] { choose(Release, invitation); });
                row->addAction(release);
            }
            QPushButton* cancel = fvIconButton(QStringLiteral("cancelInvitation"), QStringLiteral("close"),
                                               QStringLiteral("Cancelar convite"), 20, row);
            connect(cancel, &QPushButton::clicked, this, [this, invitation] { choose(CancelInvitation, invitation); });
            row->addAction(cancel);
            rows->addWidget(row);
        }
    }
    // Spare height goes below the last row instead of between the rows.
    rows->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    QHBoxLayout* actions = dialogActions(*column);
    QPushButton* close = textButton(QStringLiteral("close"), QStringLiteral("Fechar"), QString(), this);
    actions->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    if (owner) {
        QPushButton* invite =
            textButton(QStringLiteral("invite"), QStringLiteral("Convidar pessoa"), QStringLiteral("filled"), this);
        // A new invitation has no existing entry to point at, so an empty Json goes along as the
        // target.
        connect(invite, &QPushButton::clicked, this, [this] { choose(Invite, Json()); });
        actions->addWidget(invite);
    }
}

// A permission that is neither "owner" nor "edit" reads as read-only, so an unknown value never
// appears as a greater right than it may be.
QString MembersDialog::describeMember(const Json& member) {
    const QString permission = jsonText(member, "permission");
    if (permission == u"owner") return QStringLiteral("Proprietário");
    if (permission == u"edit") return QStringLiteral("Pode editar");
    return QStringLiteral("Somente leitura");
}

// Only "accepted" has its own wording; any other state reads as an invitation that was sent.
QString MembersDialog::describeInvitation(const Json& invitation) {
    return jsonText(invitation, "state") == u"accepted" ? QStringLiteral("Aceito · aguardando liberação")
                                                        : QStringLiteral("Convite enviado");
}

// The choice is stored before accept(), because the signals accept() emits may lead a listener
// straight to choice().
void MembersDialog::choose(Action action, const Json& target) {
    m_choice = {action, target};
    accept();
}

// Placing happens on showing rather than in the constructor, so it is worked out again each time
// the dialog is shown.
void MembersDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    placeOverWindow(*this, kWidth, 0.7, kWindowMargin);
}
