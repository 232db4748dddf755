/*
 * Lays out a name form from top to bottom and leaves an empty slot that a subclass fills after
 * this constructor has run. The filled button accepts directly, while cancelling goes through
 * reject(), which compares the field with the initial name before closing. The answer is read from
 * the field itself, so name() needs the dialog to be alive.
 */
#include "screens/entries/name_dialog.h"

#include "ui/dialog_layout.h"
#include "ui/discard_question.h"
#include "ui/text_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NameDialog::NameDialog(const QString& title, const QString& label, const QString& button, const QString& name,
                       QWidget* parent)
    : QDialog(parent)
    , m_initial(name) {
    setFixedWidth(kWidth);
    QVBoxLayout* column = dialogColumn(*this, title, 8);
    column->addSpacing(8);

    auto* caption = new QLabel(label, this);
    caption->setProperty("role", QStringLiteral("caption"));
    column->addWidget(caption);
    m_name = new QLineEdit(name, this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setAccessibleName(label);
    m_name->setMaxLength(kMaxName);
    caption->setBuddy(m_name);
    column->addWidget(m_name);
    auto* counter = new QLabel(this);
    counter->setObjectName(QStringLiteral("counter"));
    counter->setProperty("role", QStringLiteral("caption"));
    counter->setAlignment(Qt::AlignRight);
    column->addWidget(counter);
    // Called once by hand as well as on textChanged, because the initial text was set before the
    // connection. "Banco" starts at 5/100.
    const auto count = [this, counter] {
        counter->setText(QStringLiteral("%1/%2").arg(m_name->text().size()).arg(kMaxName));
    };
    connect(m_name, &QLineEdit::textChanged, this, count);
    count();
    // Added while still empty to reserve its place, so widgets a subclass adds later appear above
    // the buttons.
    m_options = new QVBoxLayout;
    m_options->setSpacing(8);
    column->addLayout(m_options);

    QPushButton* cancel = textButton(QStringLiteral("cancel"), QStringLiteral("Cancelar"), QString(), this);
    QPushButton* save = textButton(QStringLiteral("save"), button, QStringLiteral("filled"), this);
    // Enter in the name saves, as the main button does.
    save->setDefault(true);
    column->addSpacing(8);
    QHBoxLayout* actions = dialogActions(*column);
    actions->addWidget(cancel);
    actions->addWidget(save);
    // reject() is virtual, so this connection reaches NameDialog::reject() and its question even
    // though it names QDialog.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    m_name->setFocus();
}

QString NameDialog::name() const {
    return m_name->text().trimmed();
}

void NameDialog::reject() {
    // The untrimmed text is compared, so one added space already counts as a change. The action
    // names QDialog::reject() explicitly, since a plain reject() would come back here and ask
    // again.
    closeOrAskToDiscard(*this, m_name->text() != m_initial, [this] { QDialog::reject(); });
}
