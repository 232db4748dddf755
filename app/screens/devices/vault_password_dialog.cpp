/*
 * Takes a new vault password twice, runs the supplied save with it, and then turns the same dialog
 * into a result page. submit() validates, clears the fields and awaits the save; its outcome lands
 * in m_error or in m_done and m_result. redraw() maps those members and m_busy onto the widgets,
 * so each change of state has to be followed by a call to it. run() waits for the close and
 * reports no outcome, since success and failure are both shown in the dialog itself.
 */
#include "screens/devices/vault_password_dialog.h"

#include "core/failures.h"
#include "ui/dialog_layout.h"
#include "ui/dialog_wait.h"
#include "ui/discard_question.h"
#include "ui/input_history.h"
#include "ui/strength_bar.h"
#include "ui/text_button.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 440;
// The hint and the error text spell out this number themselves, so they have to change together
// with it.
constexpr int kMinimumLength = 14;
constexpr int kMaximumLength = 256;

// Plain text keeps failure and result messages from being read as markup. An empty role leaves the
// property unset.
QLabel* textLine(const QString& objectName, const QString& role, QWidget* parent) {
    auto* line = new QLabel(parent);
    line->setObjectName(objectName);
    if (!role.isEmpty()) line->setProperty("role", role);
    line->setWordWrap(true);
    line->setTextFormat(Qt::PlainText);
    return line;
}

// Rethrows the stored exception to sort it by type; the pointer must not be null. Handlers are
// tried from the top, so the general Failure handler gets only what the ones above it did not
// take, and the last one covers exceptions of any other type.
QString failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const MessageFailure& f) {
        return f.text();
    } catch (const SessionExpired&) {
        return QStringLiteral("A sessão expirou. Entre novamente e confirme este dispositivo.");
    } catch (const StateFailure&) {
        return QStringLiteral("A sessão expirou. Entre novamente e confirme este dispositivo.");
    } catch (const Failure& f) {
        return f.text();
    } catch (...) {
        return QStringLiteral("Não foi possível concluir. Verifique a conexão e tente novamente.");
    }
}
} // namespace

VaultPasswordDialog::VaultPasswordDialog(Prompts::PasswordSave save, QWidget* parent)
    : QDialog(parent)
    , m_save(std::move(save)) {
    setObjectName(QStringLiteral("vaultPasswordDialog"));
    setModal(true);
    setFixedWidth(kWidth);
    growWithContent(*this);
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    m_title = textLine(QStringLiteral("title"), QString(), this);
    FvTheme::setTextStyle(*m_title, 18, QFont::Bold);
    layout->addWidget(m_title);
    m_explanation = textLine(QStringLiteral("explanation"), QStringLiteral("muted"), this);
    m_explanation->setText(QStringLiteral(
        "Esqueceu a senha original? Este dispositivo pode definir outra. Ao salvar, confirme seu PIN ou o desbloqueio "
        "do aparelho. Sua sessão precisa estar válida e conectada."));
    layout->addWidget(m_explanation);

    // passwordField() appends caption, field and error label, and hands the error label back
    // through its last argument. The hint and the strength bar then go in at the error label's
    // current index: it starts at 4, the hint takes 4 and pushes it to 5, the bar takes 5 and
    // pushes it to 6. The error therefore stays directly above the confirmation's caption.
    m_password = passwordField(QStringLiteral("passwordField"), QStringLiteral("Nova senha do cofre"), m_passwordError);
    m_hint = textLine(QStringLiteral("hint"), QStringLiteral("caption"), this);
    m_hint->setText(QStringLiteral("Pelo menos 14 caracteres"));
    layout->insertWidget(layout->indexOf(m_passwordError), m_hint);
    auto* strength = new FvStrengthBar(this);
    strength->follow(m_password);
    layout->insertWidget(layout->indexOf(m_passwordError), strength);
    m_confirmation = passwordField(QStringLiteral("confirmationField"), QStringLiteral("Confirme a nova senha"),
                                   m_confirmationError);

    m_errorLine = textLine(QStringLiteral("errorLine"), QStringLiteral("error"), this);
    layout->addWidget(m_errorLine);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    // Equal minimum and maximum make Qt draw a busy indicator with no percentage, as the save
    // reports no progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    layout->addWidget(m_progress);

    m_preserved = textLine(QStringLiteral("preserved"), QString(), this);
    m_preserved->setText(
        QStringLiteral("A senha de entrada, o PIN, os itens e o backup de recuperação foram preservados."));
    m_resultLine = textLine(QStringLiteral("result"), QString(), this);
    m_otherDevices = textLine(QStringLiteral("otherDevices"), QStringLiteral("muted"), this);
    m_otherDevices->setText(QStringLiteral("Sincronize os outros aparelhos para atualizar a cópia offline. Exportações "
                                           "e cópias antigas ainda usam a senha anterior."));
    layout->addWidget(m_preserved);
    layout->addWidget(m_resultLine);
    layout->addWidget(m_otherDevices);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = textButton(QStringLiteral("cancelButton"), QStringLiteral("Cancelar"), QString(), this);
    m_confirm = textButton(QStringLiteral("confirmButton"), QStringLiteral("Confirmar e salvar"),
                           QStringLiteral("filled"), this);
    m_finish = textButton(QStringLiteral("finishButton"), QStringLiteral("Concluir"), QStringLiteral("filled"), this);
    // Enter in a field saves, as the main button does.
    m_confirm->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    buttons->addWidget(m_finish);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_finish, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_confirm, &QPushButton::clicked, this, [this] { submit(); });
    // Sets the title and hides the result page and the progress bar before the dialog is first
    // shown.
    redraw();
}

// Needs the dialog's layout installed, since it appends through layout(). The caption is not
// returned: its buddy link is how redraw() finds it again to hide it.
QLineEdit* VaultPasswordDialog::passwordField(const QString& objectName, const QString& label, QLabel*& fieldError) {
    auto* caption = new QLabel(label, this);
    caption->setProperty("role", QStringLiteral("caption"));
    auto* field = new QLineEdit(this);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    field->setEchoMode(QLineEdit::Password);
    field->setMaxLength(kMaximumLength);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    keepNoHistory(field);
    caption->setBuddy(field);
    fieldError = textLine(objectName + QStringLiteral("Error"), QStringLiteral("error"), this);
    fieldError->hide();
    layout()->addWidget(caption);
    layout()->addWidget(field);
    layout()->addWidget(fieldError);
    return field;
}

// A failed save is not thrown from here, as submit() has already caught it and put it in the error
// line. The pointer is null if the parent destroyed the dialog during the wait.
QCoro::Task<void> VaultPasswordDialog::run(QWidget* parent, Prompts::PasswordSave save) {
    QPointer<VaultPasswordDialog> dialog = new VaultPasswordDialog(std::move(save), parent);
    co_await openUntilClosed(dialog);
    if (dialog) dialog->deleteLater();
}

// One field error shows at a time: ten characters with a different confirmation give just the
// length message, and the mismatch appears once the password is long enough. Each attempt sets
// both visibilities anew, so an error that no longer applies goes away.
QCoro::Task<void> VaultPasswordDialog::submit() {
    if (m_busy || m_done) co_return;
    const bool tooShort = m_password->text().size() < kMinimumLength;
    const bool differs = m_confirmation->text() != m_password->text();
    m_passwordError->setText(QStringLiteral("Use pelo menos 14 caracteres."));
    m_passwordError->setVisible(tooShort);
    m_confirmationError->setText(QStringLiteral("As senhas não coincidem."));
    m_confirmationError->setVisible(!tooShort && differs);
    if (tooShort || differs) co_return;

    // The password is copied out before the fields are cleared, and it has to be typed again if
    // the save fails. Setting m_busy first makes the redraw lock the buttons and fields while the
    // save runs.
    QPointer<VaultPasswordDialog> self(this);
    m_busy = true;
    m_error.clear();
    const QString newPassword = m_password->text();
    m_password->clear();
    m_confirmation->clear();
    redraw();
    std::exception_ptr failure;
    QString result;
    try {
        result = co_await m_save(newPassword);
    } catch (...) {
        failure = std::current_exception();
    }
    // Once closed, the dialog shows nothing more.
    if (!self || !isVisible()) co_return;
    // Cleared on both outcomes, or the buttons would stay disabled after a failure and reject()
    // would refuse to close the result page.
    m_busy = false;
    if (failure) {
        m_error = failureText(failure);
    } else {
        m_done = true;
        m_result = result;
    }
    redraw();
}

void VaultPasswordDialog::reject() {
    // Escape and the window's close button wait for the change; a lock closes it through done().
    if (m_busy) return;
    // submit() empties both fields, so the result page, and a failed save before any retyping,
    // count as nothing typed.
    const bool typed = !m_password->text().isEmpty() || !m_confirmation->text().isEmpty();
    closeOrAskToDiscard(*this, typed, [this] { QDialog::reject(); });
}

void VaultPasswordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_password->setFocus();
}

void VaultPasswordDialog::redraw() {
    const QString title = m_done ? QStringLiteral("Senha do cofre atualizada") : QStringLiteral("Senha do cofre");
    setWindowTitle(title);
    setAccessibleName(title);
    m_title->setText(title);
    // The pointers are of different widget classes, so the list needs its type spelled out. The
    // error line is shown here with the rest and gets its final state further down, where an empty
    // message hides it.
    for (QWidget* before : std::initializer_list<QWidget*>{m_explanation, m_password, m_confirmation, m_cancel,
                                                           m_confirm, m_hint, m_errorLine})
        before->setVisible(!m_done);
    // Picks out the field captions by their buddy; labels without one keep the visibility set
    // elsewhere.
    for (QLabel* caption : findChildren<QLabel*>())
        if (caption->buddy()) caption->setVisible(!m_done);
    if (m_done) {
        m_passwordError->hide();
        m_confirmationError->hide();
    }
    m_password->setEnabled(!m_busy);
    m_confirmation->setEnabled(!m_busy);
    m_cancel->setEnabled(!m_busy);
    m_confirm->setEnabled(!m_busy);
    m_errorLine->setText(m_error);
    m_errorLine->setVisible(!m_done && !m_error.isEmpty());
    m_progress->setVisible(m_busy);
    m_preserved->setVisible(m_done);
    m_resultLine->setText(m_result);
    m_resultLine->setVisible(m_done);
    m_otherDevices->setVisible(m_done);
    m_finish->setVisible(m_done);
    // The button and fields that could hold the focus have just been hidden, so it moves to the
    // button that closes the page.
    if (m_done) m_finish->setFocus();
    // Rows have come or gone, so the height is fitted again.
    adjustSize();
}
