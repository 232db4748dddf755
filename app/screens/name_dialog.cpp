/*
 * Asks for a single name in a modal dialog whose title, label, main button and starting text are
 * given by the caller. The buttons only accept or reject; the text stays in the field, and name()
 * reads it from there after the dialog has closed.
 */
#include "screens/name_dialog.h"

#include "ui/text_button.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NameDialog::NameDialog(const QString& title, const QString& label, const QString& button, const QString& name,
                       QWidget* parent)
    : QDialog(parent) {
    setModal(true);
    setFixedWidth(kWidth);
    setWindowTitle(title);
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    auto* heading = new QLabel(title, this);
    FvTheme::setTextStyle(*heading, 18, QFont::Bold);
    column->addWidget(heading);
    column->addSpacing(8);

    auto* caption = new QLabel(label, this);
    caption->setProperty("role", QStringLiteral("caption"));
    column->addWidget(caption);
    m_name = new QLineEdit(name, this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setAccessibleName(label);
    // A starting name longer than kMaxName is cut here, before the counter reads it for the first
    // time.
    m_name->setMaxLength(kMaxName);
    caption->setBuddy(m_name);
    column->addWidget(m_name);
    auto* counter = new QLabel(this);
    counter->setObjectName(QStringLiteral("counter"));
    counter->setProperty("role", QStringLiteral("caption"));
    counter->setAlignment(Qt::AlignRight);
    column->addWidget(counter);
    // Counts the raw text in UTF-16 units: "Ana " with a final space shows 4, though name()
    // returns 3 characters.
    const auto count = [this, counter] {
        counter->setText(QStringLiteral("%1/%2").arg(m_name->text().size()).arg(kMaxName));
    };
    connect(m_name, &QLineEdit::textChanged, this, count);
    // textChanged fires only on later edits, so the first count is written by hand.
    count();
    // Left empty here; rows added to it appear between the counter and the buttons.
    m_options = new QVBoxLayout;
    m_options->setSpacing(8);
    column->addLayout(m_options);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* cancel = textButton(QStringLiteral("cancel"), QStringLiteral("Cancelar"), QString(), this);
    QPushButton* save = textButton(QStringLiteral("save"), button, QStringLiteral("filled"), this);
    // Enter in the name saves, as the main button does.
    save->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(save);
    column->addSpacing(8);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    m_name->setFocus();
}

// Spaces are removed from both ends only, so a field with nothing but spaces gives an empty
// string.
QString NameDialog::name() const {
    return m_name->text().trimmed();
}
