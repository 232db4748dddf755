#pragma once
// "Recuperar acesso por e-mail": asks the server to mail the account's authorised addresses a link
// that sets a new sign-in password. It never touches the encrypted content, and says so.

#include "ui/dismissible_dialog.h"

#include <QCoro/QCoroTask>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class AccountRecoveryDialog : public FvDismissibleDialog {
    Q_OBJECT
public:
    // Sends the recovery request for an e-mail text; a failure's text goes to the error line.
    using RequestAction = std::function<QCoro::Task<void>(QString email)>;

    AccountRecoveryDialog(const QString& initialEmail, RequestAction request, QWidget* parent = nullptr);

    // Sends the request with the field's text trimmed; the server judges the text itself.
    QCoro::Task<void> submit();

private:
    void redraw();

    RequestAction m_request;
    bool m_sending = false;
    bool m_sent = false;
    QString m_error;

    QLabel* m_explanation = nullptr;
    QLabel* m_fieldLabel = nullptr;
    QLineEdit* m_email = nullptr;
    QLabel* m_errorLine = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_done = nullptr;
};
