/*
 * Offers one button for each destination and returns the id of the one pressed. ask() runs the
 * whole life of the dialog: it creates it, awaits its closing, copies the choice out and schedules
 * the deletion. Closing without a choice gives nullopt.
 */
#include "screens/sign_in/email_destination_dialog.h"

#include "ui/dialog_layout.h"
#include "ui/dialog_wait.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

EmailDestinationDialog::EmailDestinationDialog(const QList<EmailDestination>& destinations, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("emailDestinationDialog"));
    setModal(true);
    growWithContent(*this);
    const QString title = QStringLiteral("Receber código em");
    setWindowTitle(title);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title"));
    FvTheme::setTextStyle(*heading, 18, QFont::Bold);
    layout->addWidget(heading);

    for (const EmailDestination& destination : destinations) {
        auto* option = new QPushButton(destination.label, this);
        option->setObjectName(QStringLiteral("destinationOption"));
        option->setAccessibleName(destination.label);
        option->setProperty("variant", QStringLiteral("outlined"));
        // Push buttons in a dialog are auto-default, so without this Enter could choose a
        // destination the user had not picked.
        option->setAutoDefault(false);
        layout->addWidget(option);
        connect(option, &QPushButton::clicked, this, [this, id = destination.id] {
            m_chosen = id;
            accept();
        });
    }
}

QCoro::Task<std::optional<QString>> EmailDestinationDialog::ask(QWidget* parent, QList<EmailDestination> destinations) {
    QPointer<EmailDestinationDialog> dialog = new EmailDestinationDialog(destinations, parent);
    const int result = co_await openUntilClosed(dialog);
    // The pointer is null when the dialog was destroyed during the wait, for example together with
    // its parent; that counts as no choice.
    if (!dialog) co_return std::nullopt;
    const std::optional<QString> chosen = result == QDialog::Accepted ? dialog->chosen() : std::nullopt;
    // Deletion is left to the event loop, since the coroutine may be resumed from within one of
    // the dialog's own signals.
    dialog->deleteLater();
    co_return chosen;
}
