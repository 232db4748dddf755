/*
 * Asks for a PIN and hands it to a coroutine. ask opens the dialog and waits; the main button runs
 * submit, which checks the fields, stores the PIN and accepts; every way of closing then passes
 * through done, which empties the fields. Only the form of the PIN is checked here: whether it is
 * the right one is left to the caller.
 */
#include "ui/pin_dialog.h"

#include "ui/dialog_wait.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 360;
constexpr int kPinLength = 6;
// ASCII digits only: \d would also let in digits of other scripts.
const QRegularExpression kPinPattern(QStringLiteral("^[0-9]{6}$"));
} // namespace

PinDialog::PinDialog(bool create, QWidget* parent)
    : QDialog(parent)
    , m_create(create) {
    setObjectName(QStringLiteral("pinDialog"));
    setModal(true);
    setFixedWidth(kWidth);
    const QString title = create ? QStringLiteral("Crie seu PIN") : QStringLiteral("Desbloqueie seu cofre");
    setWindowTitle(title);
    // Each typed digit shows as a bullet, whatever the platform's own mask character is.
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));

    // The layout has to exist before the pinField calls below, since they add their widgets to it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title"));
    FvTheme::setTextStyle(*heading, 18, QFont::Bold);
    layout->addWidget(heading);

    auto* explanation = new QLabel(
        create ? QStringLiteral("Este aparelho não usa bloqueio de tela. Escolha 6 números para proteger o Ferrovane "
                                "e entrar mais rápido nas próximas vezes.")
               : QStringLiteral("Digite o PIN de 6 dígitos que você criou neste aparelho."),
        this);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setProperty("role", QStringLiteral("muted"));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    m_first = pinField(QStringLiteral("pinField"), QStringLiteral("PIN de 6 dígitos"));
    // When unlocking, m_second stays null, so code that touches it must check m_create or the
    // pointer first.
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
    // A push button in a dialog is auto-default unless told otherwise, and would take over Enter
    // while focused. With this off, Enter still goes to the main button.
    cancel->setAutoDefault(false);
    auto* primary = new QPushButton(create ? QStringLiteral("Salvar PIN") : QStringLiteral("Desbloquear"), this);
    primary->setObjectName(QStringLiteral("primaryButton"));
    primary->setAccessibleName(primary->text());
    primary->setProperty("variant", QStringLiteral("filled"));
    // The default button is what Enter in a field presses.
    primary->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(primary);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(primary, &QPushButton::clicked, this, &PinDialog::submit);
}

// Appends a caption and its field to the dialog's layout, so the order of the calls is the order
// on screen. Both widgets belong to the dialog.
QLineEdit* PinDialog::pinField(const QString& objectName, const QString& label) {
    auto* caption = new QLabel(label, this);
    caption->setProperty("role", QStringLiteral("caption"));
    auto* field = new QLineEdit(this);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    field->setEchoMode(QLineEdit::Password);
    field->setMaxLength(kPinLength);
    // Zero to six digits are acceptable while typing, so "123" can stand in the field; submit is
    // what demands all six. A letter is refused as it is typed.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), field));
    field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    caption->setBuddy(field);
    layout()->addWidget(caption);
    layout()->addWidget(field);
    return field;
}

QCoro::Task<std::optional<QString>> PinDialog::ask(QWidget* parent, bool create) {
    // The parent owns the dialog and may be destroyed while this coroutine is suspended. The
    // QPointer then turns null and the answer is the same as for a cancel.
    QPointer<PinDialog> dialog = new PinDialog(create, parent);
    co_await openUntilClosed(dialog);
    if (!dialog) co_return std::nullopt;
    // The PIN is taken out before the dialog is scheduled for deletion, so the dialog no longer
    // holds it while it waits for the event loop.
    std::optional<QString> pin = dialog->takePin();
    dialog->deleteLater();
    co_return pin;
}

// Checks the length first and equality second, so two equal but short entries get the message
// about six digits. On either error the dialog stays open with what was typed.
void PinDialog::submit() {
    const QString pin = m_first->text();
    if (!kPinPattern.match(pin).hasMatch()) {
        showError(QStringLiteral("Digite os 6 números do seu PIN."));
        return;
    }
    // m_create is tested first because m_second exists only in that mode. For example, 123456 and
    // 123457 stop here.
    if (m_create && m_second->text() != pin) {
        showError(QStringLiteral("Os PINs precisam ser iguais."));
        return;
    }
    // Stored before accept, which calls done: an accepted result keeps m_pin, any other drops it.
    m_pin = pin;
    accept();
}

void PinDialog::showError(const QString& text) {
    m_error->setText(text);
    m_error->show();
}

// QDialog routes accept, reject and Escape through this method, so clearing here covers them all.
// The fields are emptied before the base class hides the dialog and reports that it has finished.
void PinDialog::done(int result) {
    if (result != QDialog::Accepted) m_pin.reset();
    m_first->clear();
    if (m_second) m_second->clear();
    QDialog::done(result);
}

void PinDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_first->setFocus();
}
