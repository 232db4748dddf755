/*
 * Asks for a six-digit PIN in a modal dialog and hands the answer to a waiting coroutine. ask()
 * builds the dialog, suspends until it closes, then reads the answer or the stored failure.
 * Meanwhile submit() validates the typing and either closes at once or awaits the check with the
 * dialog still open. A refusal goes through refuse() into a one-second countdown, and redraw()
 * works out from m_checking and m_refusal whether the field is open. accept() and reject() both
 * end in done(), which wipes the fields before the dialog closes.
 */
#include "screens/devices/pin_dialog.h"

#include "ui/dialog_layout.h"
#include "ui/dialog_wait.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 360;
constexpr int kPinLength = 6;
// ASCII digits only: \d would also let in digits of other scripts.
const QRegularExpression kPinPattern(QStringLiteral("^[0-9]{6}$"));

QString titleFor(PinQuestion question) {
    switch (question) {
    case PinQuestion::Choose:
        return QStringLiteral("Crie seu PIN");
    case PinQuestion::Unlock:
        return QStringLiteral("Desbloqueie seu cofre");
    case PinQuestion::Confirm:
        return QStringLiteral("Confirme seu PIN");
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new question is left out of the switch.
    return {};
}

QString actionFor(PinQuestion question) {
    switch (question) {
    case PinQuestion::Choose:
        return QStringLiteral("Salvar PIN");
    case PinQuestion::Unlock:
        return QStringLiteral("Desbloquear");
    case PinQuestion::Confirm:
        return QStringLiteral("Confirmar");
    }
    return {};
}
} // namespace

// Choose alone gets the second field; Unlock and Confirm ask once and share one explanation.
// pinField() appends to layout(), so the column has to be installed before the fields are made,
// and the error line is added after them to sit below.
PinDialog::PinDialog(PinQuestion question, PinCheck check, QWidget* parent)
    : QDialog(parent)
    , m_create(question == PinQuestion::Choose)
    , m_check(std::move(check)) {
    setObjectName(QStringLiteral("pinDialog"));
    setModal(true);
    setFixedWidth(kWidth);
    growWithContent(*this);
    const bool create = m_create;
    const QString title = titleFor(question);
    setWindowTitle(title);
    // Each typed digit shows as a bullet, whatever the platform's own mask character is.
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title"));
    FvTheme::setTextStyle(*heading, 18, QFont::Bold);
    layout->addWidget(heading);

    auto* explanation =
        new QLabel(create ? QStringLiteral("Escolha 6 números para proteger o Ferrovane neste computador.")
                          : QStringLiteral("Digite o PIN de 6 dígitos que você criou neste aparelho."),
                   this);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setProperty("role", QStringLiteral("muted"));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    m_first = pinField(QStringLiteral("pinField"), QStringLiteral("PIN de 6 dígitos"));
    if (create) m_second = pinField(QStringLiteral("confirmField"), QStringLiteral("Confirme seu PIN"));

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("errorLine"));
    m_error->setProperty("role", QStringLiteral("error"));
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAccessibleName(cancel->text());
    // Push buttons in a dialog are auto-default, so a focused "Cancelar" would otherwise take over
    // Enter from the primary button.
    cancel->setAutoDefault(false);
    auto* primary = new QPushButton(actionFor(question), this);
    m_primary = primary;
    primary->setObjectName(QStringLiteral("primaryButton"));
    primary->setAccessibleName(primary->text());
    primary->setProperty("variant", QStringLiteral("filled"));
    // The default button is what Enter in a field presses.
    primary->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(primary);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The returned task can be dropped: a QCoro task starts at once and runs on without its
    // handle.
    connect(primary, &QPushButton::clicked, this, [this] { submit(); });

    m_countdown = new QTimer(this);
    m_countdown->setInterval(1000);
    connect(m_countdown, &QTimer::timeout, this, &PinDialog::countDown);
}

QLineEdit* PinDialog::pinField(const QString& objectName, const QString& label) {
    auto* caption = new QLabel(label, this);
    caption->setProperty("role", QStringLiteral("caption"));
    auto* field = new QLineEdit(this);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    field->setEchoMode(QLineEdit::Password);
    field->setMaxLength(kPinLength);
    // The validator matches the whole text, so the pattern has to accept zero to six digits for
    // partial typing to count as valid. That all six are there is tested in submit().
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), field));
    field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    caption->setBuddy(field);
    layout()->addWidget(caption);
    layout()->addWidget(field);
    return field;
}

// The parent may destroy the dialog during the wait, which the QPointer shows as null and the
// caller gets as a cancel. Answer and failure are both taken out before deleteLater(), so
// rethrowing leaves no dialog behind.
QCoro::Task<std::optional<QString>> PinDialog::ask(QWidget* parent, PinQuestion question, PinCheck check) {
    QPointer<PinDialog> dialog = new PinDialog(question, std::move(check), parent);
    co_await openUntilClosed(dialog);
    if (!dialog) co_return std::nullopt;
    std::optional<QString> pin = dialog->takePin();
    const std::exception_ptr failure = dialog->m_failure;
    dialog->deleteLater();
    if (failure) std::rethrow_exception(failure);
    co_return pin;
}

QCoro::Task<void> PinDialog::submit() {
    // A second press during a check or a wait is dropped here, so at most one check runs at a
    // time.
    if (m_checking || m_refusal.waitSeconds > 0) co_return;
    const QString pin = m_first->text();
    if (!kPinPattern.match(pin).hasMatch()) {
        showError(QStringLiteral("Digite os 6 números do seu PIN."));
        co_return;
    }
    if (m_create && m_second->text() != pin) {
        showError(QStringLiteral("Os PINs precisam ser iguais."));
        co_return;
    }
    if (!m_check) {
        m_pin = pin;
        accept();
        co_return;
    }

    // The dialog can be destroyed while the check is suspended, so members are touched after the
    // await only once self has been tested. The PIN lives on in the local copy, which lets the
    // field be cleared before the check starts.
    QPointer<PinDialog> self(this);
    m_checking = true;
    m_first->clear();
    redraw();
    std::optional<PinRefusal> refusal;
    try {
        refusal = co_await m_check(pin);
    } catch (...) {
        // Kept rather than thrown, since nobody awaits this task; ask() rethrows it to its own
        // caller.
        if (self) m_failure = std::current_exception();
    }
    // A lock may have closed the dialog meanwhile: it shows nothing more.
    if (!self || !isVisible()) co_return;
    // Has to be reset before refuse(), whose redraw() would otherwise keep the field closed.
    m_checking = false;
    if (m_failure) {
        QDialog::done(QDialog::Rejected);
    } else if (refusal) {
        refuse(*refusal);
    } else {
        // An engaged value tells ask() the PIN was accepted, as opposed to the nullopt of a
        // cancel; the typed PIN itself is not handed back after a check.
        m_pin = QString();
        accept();
    }
}

// With no wait, redraw() reopens the field at once for the next try. With one, the field stays
// closed until countDown() reaches zero.
void PinDialog::refuse(const PinRefusal& refusal) {
    m_refusal = refusal;
    if (m_refusal.waitSeconds > 0) m_countdown->start();
    showError(pinRefusalText(m_refusal.reason, m_refusal.waitSeconds));
    redraw();
}

// Runs once a second. A wait of 3 shows 2, then 1, and on the third tick reaches 0: the timer
// stops and redraw() reopens the field.
void PinDialog::countDown() {
    if (--m_refusal.waitSeconds <= 0) m_countdown->stop();
    showError(pinRefusalText(m_refusal.reason, m_refusal.waitSeconds));
    redraw();
}

void PinDialog::showError(const QString& text) {
    m_error->setText(text);
    m_error->show();
}

void PinDialog::redraw() {
    const bool open = !m_checking && m_refusal.waitSeconds <= 0;
    m_first->setEnabled(open);
    m_primary->setEnabled(open);
    if (open) m_first->setFocus();
}

void PinDialog::reject() {
    // Escape and "Cancelar" wait for a PIN being checked; a lock closes the dialog through done().
    if (m_checking) return;
    QDialog::reject();
}

// QDialog's accept() and reject() both arrive here, as does a close from outside. The cleanup
// comes before QDialog::done(), which announces the close, and any result but Accepted drops the
// PIN so that takePin() yields nothing.
void PinDialog::done(int result) {
    if (result != QDialog::Accepted) m_pin.reset();
    m_countdown->stop();
    m_first->clear();
    if (m_second) m_second->clear();
    QDialog::done(result);
}

void PinDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_first->setFocus();
}
