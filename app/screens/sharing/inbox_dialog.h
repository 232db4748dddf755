#pragma once
// "Convites recebidos": the invitations addressed to the account, each with its owner, permission
// and state. Only a pending one can be answered: choosing its row closes the dialog with it, and
// the workspace asks for the owner's comparison code before accepting; "Recusar" beside it closes
// the dialog with it to be declined.

#include "core/json.h"

#include <QDialog>
#include <optional>

class InboxDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;

    explicit InboxDialog(const Json& invitations, QWidget* parent = nullptr);

    // The invitation chosen, once the dialog was accepted.
    const std::optional<Json>& chosen() const { return m_chosen; }
    // Whether the chosen invitation is to be declined rather than accepted.
    bool declining() const { return m_declining; }

    // The second line of an invitation's row.
    static QString describe(const Json& invitation);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void choose(const Json& invitation, bool declining);

    std::optional<Json> m_chosen;
    bool m_declining = false;
};
