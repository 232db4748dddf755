/*
 * Collects an address and a permission for one collection and leaves the sending to the caller,
 * who reads email() and permission() after the dialog is accepted. The menu's callback goes
 * through choosePermission(), which keeps the stored id and what the menu shows in step. The
 * cancel button and Escape both arrive at the overridden reject(), which passes on whether the
 * field holds text so that the user can be asked first.
 */
#include "screens/sharing/invite_dialog.h"

#include "ui/compact_menu.h"
#include "ui/dialog_layout.h"
#include "ui/discard_question.h"
#include "ui/text_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One list serves the menu and the title lookup in choosePermission(); its ids are the values that
// permission() returns.
const QList<FvMenuOption>& permissionOptions() {
    static const QList<FvMenuOption> options = {{QStringLiteral("view"), QStringLiteral("Somente leitura")},
                                                {QStringLiteral("edit"), QStringLiteral("Leitura e edição")}};
    return options;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("caption"));
    return label;
}

} // namespace

InviteDialog::InviteDialog(const QString& collectionTitle, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("inviteDialog"));
    setFixedWidth(kWidth);
    QVBoxLayout* column = dialogColumn(*this, QStringLiteral("Convidar pessoa"), 8);
    auto* name = new QLabel(collectionTitle, this);
    name->setObjectName(QStringLiteral("collectionTitle"));
    name->setTextFormat(Qt::PlainText);
    name->setProperty("role", QStringLiteral("accent"));
    name->setWordWrap(true);
    column->addWidget(name);
    column->addSpacing(8);

    QLabel* emailLabel = caption(QStringLiteral("E-mail da pessoa"), this);
    column->addWidget(emailLabel);
    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("email"));
    m_email->setAccessibleName(emailLabel->text());
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    emailLabel->setBuddy(m_email);
    column->addWidget(m_email);

    column->addWidget(caption(QStringLiteral("Permissão"), this));
    m_permissionMenu = new FvCompactMenu(
        QString(), QStringLiteral("lock_open"), permissionOptions(), m_permission,
        [this](const QString& id) { choosePermission(id); }, false, this);
    m_permissionMenu->setObjectName(QStringLiteral("permissionMenu"));
    m_permissionMenu->setAccessibleName(QStringLiteral("Permissão"));
    column->addWidget(m_permissionMenu);
    // Puts the title of the starting permission on the menu. It has to follow the assignment of
    // m_permissionMenu, which choosePermission() dereferences.
    choosePermission(m_permission);

    QPushButton* cancel = textButton(QStringLiteral("cancel"), QStringLiteral("Cancelar"), QString(), this);
    QPushButton* send =
        textButton(QStringLiteral("send"), QStringLiteral("Enviar convite"), QStringLiteral("filled"), this);
    // As the default button, it is also pressed by Enter in the address field.
    send->setDefault(true);
    column->addSpacing(8);
    QHBoxLayout* actions = dialogActions(*column);
    actions->addWidget(cancel);
    actions->addWidget(send);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(send, &QPushButton::clicked, this, &QDialog::accept);
    m_email->setFocus();
}

QString InviteDialog::email() const {
    return m_email->text().trimmed();
}

// The untrimmed text is tested, so a field holding only spaces still counts as typed. The callback
// names QDialog::reject() explicitly, since a plain reject() would enter this override again.
void InviteDialog::reject() {
    closeOrAskToDiscard(*this, !m_email->text().isEmpty(), [this] { QDialog::reject(); });
}

// Choosing "edit" stores that id, sets the title "Leitura e edição" and selects the entry. An id
// that is not among the options would be stored with the old title left in place, so new ids
// belong in permissionOptions() first.
void InviteDialog::choosePermission(const QString& permission) {
    m_permission = permission;
    for (const FvMenuOption& option : permissionOptions())
        if (option.id() == permission) m_permissionMenu->setTitle(option.title());
    m_permissionMenu->setSelected(permission);
}
