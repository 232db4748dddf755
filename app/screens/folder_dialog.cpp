/*
 * Builds the whole folder form directly on QDialog: heading, name field with a live counter, a
 * checkbox when creating, and the two buttons. The buttons only end the dialog with accepted or
 * rejected. The answers stay in the widgets, so name() and isShared() have to be read while the
 * dialog still exists.
 */
#include "screens/folder_dialog.h"

#include "ui/text_button.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 420;
} // namespace

FolderDialog::FolderDialog(const QString& name, bool creating, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("folderDialog"));
    // Makes the dialog modal even when it is opened with show() instead of exec().
    setModal(true);
    setFixedWidth(kWidth);
    const QString title = creating ? QStringLiteral("Nova pasta") : QStringLiteral("Editar pasta");
    setWindowTitle(title);
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    auto* heading = new QLabel(title, this);
    FvTheme::setTextStyle(*heading, 18, QFont::Bold);
    column->addWidget(heading);
    column->addSpacing(8);

    auto* label = new QLabel(QStringLiteral("Nome da pasta"), this);
    label->setProperty("role", QStringLiteral("caption"));
    column->addWidget(label);
    m_name = new QLineEdit(name, this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setAccessibleName(label->text());
    // Limits typing and also cuts a longer name passed to the constructor, so the counter cannot
    // go past 100/100.
    m_name->setMaxLength(kMaxName);
    label->setBuddy(m_name);
    column->addWidget(m_name);
    auto* counter = new QLabel(this);
    counter->setObjectName(QStringLiteral("counter"));
    counter->setProperty("role", QStringLiteral("caption"));
    counter->setAlignment(Qt::AlignRight);
    column->addWidget(counter);
    // Runs on each text change and once by hand below, because the name given to the constructor
    // was set before the connection and emitted nothing to it. A name of 12 characters starts at
    // 12/100.
    const auto count = [this, counter] {
        counter->setText(QStringLiteral("%1/%2").arg(m_name->text().size()).arg(kMaxName));
    };
    connect(m_name, &QLineEdit::textChanged, this, count);
    count();

    // When renaming, this block is skipped and m_shared keeps its null default, which isShared()
    // relies on.
    if (creating) {
        m_shared = new QCheckBox(QStringLiteral("Pasta compartilhada"), this);
        m_shared->setObjectName(QStringLiteral("shared"));
        m_shared->setAccessibleName(m_shared->text());
        column->addWidget(m_shared);
        auto* later = new QLabel(QStringLiteral("Convide pessoas depois."), this);
        later->setProperty("role", QStringLiteral("muted"));
        later->setContentsMargins(28, 0, 0, 0);
        column->addWidget(later);
    }

    auto* actions = new QHBoxLayout;
    // The stretch comes first, so it takes the free width and pushes both buttons to the right.
    actions->addStretch(1);
    QPushButton* cancel = textButton(QStringLiteral("cancel"), QStringLiteral("Cancelar"), QString(), this);
    QPushButton* save =
        textButton(QStringLiteral("save"), QStringLiteral("Salvar pasta"), QStringLiteral("filled"), this);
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

QString FolderDialog::name() const {
    // Trimming happens only on reading, so the field and counter keep the spaces: " Casa " counts
    // as 6/100 but is returned as "Casa".
    return m_name->text().trimmed();
}

bool FolderDialog::isShared() const {
    // The null test comes first, so a dialog opened for renaming answers false without touching a
    // box that was not created.
    return m_shared && m_shared->isChecked();
}
