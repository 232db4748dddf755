#pragma once
// "Receber código em": one option per address the server can send a sign-in code to; choosing one
// closes the dialog with its id. Escape or closing the window dismisses it with nothing.

#include "session/prompts.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>
#include <utility>

class EmailDestinationDialog : public QDialog {
    Q_OBJECT
public:
    EmailDestinationDialog(const QList<EmailDestination>& destinations, QWidget* parent = nullptr);

    // Opens a dialog over parent and waits for it: the chosen destination's id, or nothing.
    static QCoro::Task<std::optional<QString>> ask(QWidget* parent, QList<EmailDestination> destinations);

    // The id the dialog closed with; nothing after a dismissal.
    std::optional<QString> chosen() const { return m_chosen; }

private:
    std::optional<QString> m_chosen;
};
