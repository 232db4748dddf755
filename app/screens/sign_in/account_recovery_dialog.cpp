/*
 * Runs a one-field form through the states ready, sending and sent, held in m_sending and m_sent,
 * with m_error for the last failure. submit() changes these and calls redraw(), the one place that
 * turns them into visible and enabled widgets. The request is the action passed in, awaited as a
 * coroutine, so the dialog can be closed or destroyed while it runs. A failure brings the form
 * back with its text; success replaces the form with a message and the "Concluir" button.
 */
#include "screens/sign_in/account_recovery_dialog.h"

#include "core/failures.h"
#include "ui/text_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 420;
} // namespace

AccountRecoveryDialog::AccountRecoveryDialog(const QString& initialEmail, RequestAction request, QWidget* parent)
    : FvDismissibleDialog(QStringLiteral("Recuperar acesso por e-mail"), kWidth, parent)
    , m_request(std::move(request)) {
    setObjectName(QStringLiteral("accountRecoveryDialog"));
    QVBoxLayout* layout = body();

    m_explanation = new QLabel(this);
    m_explanation->setObjectName(QStringLiteral("explanation"));
    m_explanation->setProperty("role", QStringLiteral("muted"));
    m_explanation->setWordWrap(true);
    layout->addWidget(m_explanation);

    m_fieldLabel = new QLabel(QStringLiteral("E-mail da conta"), this);
    m_fieldLabel->setProperty("role", QStringLiteral("caption"));
    m_email = new QLineEdit(initialEmail, this);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setAccessibleName(m_fieldLabel->text());
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_fieldLabel->setBuddy(m_email);
    layout->addWidget(m_fieldLabel);
    layout->addWidget(m_email);

    m_errorLine = new QLabel(this);
    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    m_errorLine->setProperty("role", QStringLiteral("error"));
    m_errorLine->setWordWrap(true);
    m_errorLine->setTextFormat(Qt::PlainText);
    layout->addWidget(m_errorLine);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = textButton(QStringLiteral("cancelButton"), QStringLiteral("Cancelar"), QString(), this);
    // The label is left empty because redraw() sets it: it changes while a request runs.
    m_send = textButton(QStringLiteral("sendButton"), QString(), QStringLiteral("filled"), this);
    m_done = textButton(QStringLiteral("doneButton"), QStringLiteral("Concluir"), QStringLiteral("filled"), this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_send);
    buttons->addWidget(m_done);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_send, &QPushButton::clicked, this, [this] { submit(); });
    // Return in the field does not go through the send button and its disabled state, so the flags
    // are tested here to keep a second request from starting.
    connect(m_email, &QLineEdit::returnPressed, this, [this] {
        if (!m_sending && !m_sent) submit();
    });
    // The first redraw comes last because it uses the widgets created above.
    redraw();
}

QCoro::Task<void> AccountRecoveryDialog::submit() {
    // Becomes null if the dialog is destroyed during the wait; no member may be touched after the
    // co_await until it has been tested.
    QPointer<AccountRecoveryDialog> self(this);
    m_sending = true;
    m_error.clear();
    redraw();
    // The outcome stays in a local variable, which lives in the coroutine and not in the dialog,
    // until the dialog is known to exist.
    std::optional<QString> failure;
    try {
        co_await m_request(m_email->text().trimmed());
    } catch (const Failure& f) {
        failure = f.text();
    } catch (...) {
        // Catching everything else lets the code below reset m_sending; otherwise an open dialog
        // would stay stuck with its buttons disabled.
        failure = unexpectedFailureText();
    }
    // Once closed, the dialog shows nothing more.
    if (!self || !isVisible()) co_return;
    m_sending = false;
    if (failure)
        m_error = *failure;
    else
        m_sent = true;
    redraw();
}

// m_sent overrides the rest: it hides the field, the error, the cancel and the send button. While
// sending, the form stays visible but disabled, and after a failure it is enabled again with the
// typed address still in it.
void AccountRecoveryDialog::redraw() {
    m_explanation->setText(
        m_sent ? QStringLiteral("Se a conta estiver ativa, um link será enviado aos e-mails autorizados. Abra o link "
                                "para criar uma nova senha de entrada. Ele vale 30 minutos. Confira também o spam.")
               : QStringLiteral("Informe o e-mail da conta. A recuperação preserva o conteúdo cifrado. Para abrir um "
                                "cofre em outro aparelho, você precisará de um dispositivo autorizado ou do backup de "
                                "recuperação."));
    m_fieldLabel->setVisible(!m_sent);
    m_email->setVisible(!m_sent);
    m_email->setEnabled(!m_sending);
    m_errorLine->setText(m_error);
    m_errorLine->setVisible(!m_sent && !m_error.isEmpty());
    m_cancel->setVisible(!m_sent);
    m_cancel->setEnabled(!m_sending);
    m_send->setVisible(!m_sent);
    m_send->setEnabled(!m_sending);
    m_send->setText(m_sending ? QStringLiteral("Enviando…") : QStringLiteral("Enviar recuperação"));
    // The accessible name is copied from the label each time, so that it also changes to
    // "Enviando…".
    m_send->setAccessibleName(m_send->text());
    m_done->setVisible(m_sent);
    // The form's widgets have just been hidden, so the focus moves to the button that remains.
    if (m_sent) m_done->setFocus();
    // The texts and the visible widgets differ between states, so the window is fitted to them
    // again.
    adjustSize();
}
