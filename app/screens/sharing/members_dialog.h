#pragma once
// "Pessoas e permissões": a collection's members and, for its owner, the invitations sent. Only the
// owner gets actions: invite, release access to a person who accepted, cancel an invitation,
// remove a member (never themself). It only asks: pressing an action closes the dialog with it,
// and the workspace runs it.

#include "core/json.h"

#include <QDialog>

class MembersDialog : public QDialog {
    Q_OBJECT
public:
    enum Action { None, Invite, Release, CancelInvitation, RemoveMember };
    struct Choice {
        Action action = None;
        Json target; // the invitation or the member the action is for
    };

    static constexpr int kWidth = 560;

    // userId: the signed-in account, whose own row has no remove button.
    MembersDialog(const Json& collection, const QString& userId, QWidget* parent = nullptr);

    const Choice& choice() const { return m_choice; }

    // The second line of a member's row and of a sent invitation's row.
    static QString describeMember(const Json& member);
    static QString describeInvitation(const Json& invitation);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void choose(Action action, const Json& target);

    Choice m_choice;
};
