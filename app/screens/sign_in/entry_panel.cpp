/*
 * Builds the sign-in and unlock controls once, in one column, then lets redraw() show, hide,
 * relabel and enable them from the session's state. Input goes the other way: text changes reach
 * session setters, clicks start session calls, and the outcome comes back as a new state to draw.
 * mode() picks the group of controls on view, and redraw(), the headings and the Enter key share
 * that choice. The panel needs a redraw() after construction, because the headings and several
 * labels have no text until then. It remembers the last mode and code field visibility so that it
 * can focus what has just appeared.
 */
#include "screens/sign_in/entry_panel.h"

#include "screens/sign_in/account_recovery_dialog.h"
#include "session/vault_session.h"
#include "ui/input_history.h"
#include "ui/monospace.h"
#include "ui/product_symbol.h"
#include "ui/reveal_action.h"
#include "ui/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The glyph has to stand out from the button behind it, so "filled" takes onAccent and every other
// variant string falls through to accent.
QColor iconColor(const QString& variant) {
    return variant == QStringLiteral("filled") ? FvTheme::palette().onAccent : FvTheme::palette().accent;
}

// Shows or hides a control, and gives a button or label the text it has in this state.
void setShown(QWidget* widget, bool shown, const QString& text = {}) {
    // Tests isNull(), not isEmpty(): the default argument is a null string and leaves the text
    // alone, while an empty literal would erase it. A widget that is neither button nor label,
    // such as a field's box, just changes visibility.
    if (auto* button = qobject_cast<QPushButton*>(widget); button && !text.isNull()) {
        button->setText(text);
        // Kept equal to the text so that a screen reader follows a relabelled button, as when
        // signIn turns from "Enviar código por e-mail" into "Entrar na conta →".
        button->setAccessibleName(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget); label && !text.isNull()) {
        label->setText(text);
    }
    widget->setVisible(shown);
}

} // namespace

EntryPanel::EntryPanel(VaultSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(session) {
    setObjectName(QStringLiteral("entryPanel"));
    setMaximumWidth(440);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Has to exist before the build calls, since button() and field() append through layout(),
    // which is null until a layout is installed on the panel.
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    // The order of these calls is the order on screen and, as Qt's default tab order follows
    // creation, the order of the Tab key too.
    buildHeader();
    buildRememberedDevice();
    buildSignInForm();
    buildUnlock();
    // Under the forms: it is the way out for a person whose forms did not work.
    m_recoverByEmail = button(QStringLiteral("recoverByEmail"), QStringLiteral("text"));
    // Shown in all three modes: redraw() enables or disables this button but does not touch its
    // visibility.
    setShown(m_recoverByEmail, true, QStringLiteral("Recuperar acesso por e-mail"));
    layout->setAlignment(m_recoverByEmail, Qt::AlignLeft);
    connect(m_recoverByEmail, &QPushButton::clicked, this, &EntryPanel::openAccountRecovery);
    // Takes up the spare height, so the controls stay packed at the top when few of them are
    // visible.
    layout->addStretch(1);
}

// Appends a button to the column and returns it with no text and no click handler. The caller adds
// the handler, and the text too unless it depends on the state, in which case redraw() sets it.
// The panel owns the button as its parent.
QPushButton* EntryPanel::button(const QString& objectName, const QString& variant, const QString& icon) {
    auto* made = new QPushButton(this);
    made->setObjectName(objectName);
    made->setProperty("variant", variant);
    // In a QDialog an auto-default button would also answer Enter, in competition with
    // pressEnter().
    made->setAutoDefault(false);
    if (!icon.isEmpty()) {
        made->setIcon(FvTheme::glyph(icon, 20, iconColor(variant)));
        made->setIconSize(QSize(20, 20));
    }
    layout()->addWidget(made);
    return made;
}

// Puts caption and input in one box, so that hiding the box hides both and leaves no gap in the
// column. The caption starts empty and the caller or redraw() fills it. The returned pointers do
// not own anything: the widgets belong to the panel through their parents.
EntryPanel::Field EntryPanel::field(const QString& objectName, bool secret) {
    Field made;
    made.box = new QWidget(this);
    auto* box = new QVBoxLayout(made.box);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);
    made.caption = new QLabel(made.box);
    made.caption->setProperty("role", QStringLiteral("caption"));
    made.input = new QLineEdit(made.box);
    made.input->setObjectName(objectName);
    made.caption->setBuddy(made.input);
    // No input of the panel suggests or corrects what is typed.
    Qt::InputMethodHints hints = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    if (secret) {
        made.input->setEchoMode(QLineEdit::Password);
        // The property takes a decimal code point: 8226 is U+2022, the bullet.
        made.input->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData;
        keepNoHistory(made.input);
        addRevealAction(*made.input);
    }
    // This call replaces the whole set of hints, so they are gathered first. For the same reason
    // the e-mail and code fields later combine their extra hint with inputMethodHints() instead of
    // passing it alone.
    made.input->setInputMethodHints(hints);
    box->addWidget(made.caption);
    box->addWidget(made.input);
    layout()->addWidget(made.box);
    // Enter is wired the same way for each field; pressEnter() picks the operation from the mode,
    // not from the field that sent it.
    connect(made.input, &QLineEdit::returnPressed, this, &EntryPanel::pressEnter);
    return made;
}

// Stores the operation in the connection and hands it to run() at each click. It suits buttons
// whose operation is the same in every state; deviceUnlock and pairing read the state at the click
// first and so connect by hand.
void EntryPanel::runOnClick(QPushButton* control, VaultSession::Operation operation) {
    connect(control, &QPushButton::clicked, this,
            [this, operation = std::move(operation)] { m_session.run(operation); });
}

// The setter is a member pointer, so one function serves all four inputs. The signal also fires
// when redraw() calls setText(), which sends the session the text it already holds; redraw()
// compares before setting, and that keeps the two from echoing each other.
void EntryPanel::connectInput(QLineEdit* input, void (VaultSession::*setter)(QString)) {
    // textChanged, not textEdited: text put in by assistive technology counts as typed.
    connect(input, &QLineEdit::textChanged, this, [this, setter](const QString& text) { (m_session.*setter)(text); });
}

void EntryPanel::buildHeader() {
    QLabel* symbol = productSymbol(72, this);
    symbol->setObjectName(QStringLiteral("panelSymbol"));
    layout()->addWidget(symbol);
    // Without an alignment the layout would stretch the symbol's label across the whole column.
    layout()->setAlignment(symbol, Qt::AlignLeft);

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("panelHeading"));
    FvTheme::setTextStyle(*m_heading, 26, QFont::ExtraBold);
    m_heading->setWordWrap(true);
    layout()->addWidget(m_heading);

    m_subheading = new QLabel(this);
    m_subheading->setObjectName(QStringLiteral("panelSubheading"));
    m_subheading->setProperty("role", QStringLiteral("muted"));
    m_subheading->setWordWrap(true);
    layout()->addWidget(m_subheading);
}

void EntryPanel::buildRememberedDevice() {
    // The lambdas capture this pointer rather than the panel, so a stored operation refers to
    // nothing in the panel. The session is held by reference and must outlive it.
    VaultSession* session = &m_session;
    m_rememberedUnlock =
        button(QStringLiteral("rememberedUnlock"), QStringLiteral("filled"), QStringLiteral("fingerprint"));
    // Starts hidden, like the next two, until redraw() finds the mode to be RememberedDevice.
    setShown(m_rememberedUnlock, false, QStringLiteral("Desbloquear meu cofre"));
    runOnClick(m_rememberedUnlock, [session] { return session->deviceUnlock(); });

    m_rememberedOffline =
        button(QStringLiteral("rememberedOffline"), QStringLiteral("outlined"), QStringLiteral("wifi_off"));
    setShown(m_rememberedOffline, false, QStringLiteral("Abrir cofre offline"));
    runOnClick(m_rememberedOffline, [session] { return session->openOffline(); });

    m_usePassword = button(QStringLiteral("usePassword"), QStringLiteral("text"));
    setShown(m_usePassword, false, QStringLiteral("Usar senha e código de acesso"));
    // Changes a flag instead of running an operation. With rememberedDevice false and neither
    // token nor offline set, mode() gives SignInForm at the next redraw.
    connect(m_usePassword, &QPushButton::clicked, this, [session] { session->setRememberedDevice(false); });
}

void EntryPanel::buildSignInForm() {
    VaultSession* session = &m_session;
    m_email = field(QStringLiteral("emailField"), false);
    m_email.caption->setText(QStringLiteral("E-mail"));
    m_email.input->setAccessibleName(m_email.caption->text());
    m_email.input->setInputMethodHints(m_email.input->inputMethodHints() | Qt::ImhEmailCharactersOnly);
    connectInput(m_email.input, &VaultSession::setEmailField);

    m_password = field(QStringLiteral("loginPasswordField"), true);
    m_password.caption->setText(QStringLiteral("Senha de entrada"));
    m_password.input->setAccessibleName(m_password.caption->text());
    connectInput(m_password.input, &VaultSession::setLoginPasswordField);

    // Two-way choice of where the code comes from: an authenticator, or an e-mail.
    m_codeMode = new QWidget(this);
    m_codeMode->setObjectName(QStringLiteral("codeMode"));
    auto* segments = new QHBoxLayout(m_codeMode);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // A button group is exclusive by default, so checking one segment unchecks the other and one
    // of them stays checked.
    m_codeModeGroup = new QButtonGroup(m_codeMode);
    const std::pair<const char*, QString> choices[] = {{"authenticatorSegment", QStringLiteral("Autenticador")},
                                                       {"emailSegment", QStringLiteral("E-mail")}};
    for (int index = 0; index < 2; ++index) {
        auto* segment = new QPushButton(choices[index].second, m_codeMode);
        segment->setObjectName(QString::fromLatin1(choices[index].first));
        segment->setAccessibleName(segment->text());
        segment->setProperty("variant", index == 0 ? QStringLiteral("segmentStart") : QStringLiteral("segmentEnd"));
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        // The id equals the index, 0 for the authenticator and 1 for e-mail. The handler below and
        // redraw() both rely on these two numbers.
        m_codeModeGroup->addButton(segment, index);
        segments->addWidget(segment, 1);
    }
    layout()->addWidget(m_codeMode);
    // Toggled, not clicked: assistive technology toggles a segment without clicking it. Redraws
    // check the segment that matches the session, which changes nothing.
    connect(m_codeModeGroup, &QButtonGroup::idToggled, this, [session](int id, bool checked) {
        // A switch to e-mail emits for both segments: id 0 with checked false, which is skipped,
        // and id 1 with checked true, which sets useEmailCode to true.
        const bool useEmailCode = id == 1;
        if (checked && !session->state().busy && session->state().useEmailCode != useEmailCode)
            session->setUseEmailCode(useEmailCode);
    });

    // Gets no caption here because the wording depends on the source of the code; redraw() sets
    // caption and accessible name together.
    m_code = field(QStringLiteral("codeField"), false);
    m_code.input->setInputMethodHints(m_code.input->inputMethodHints() | Qt::ImhDigitsOnly);
    connectInput(m_code.input, &VaultSession::setCodeField);

    m_signIn = button(QStringLiteral("signIn"), QStringLiteral("filled"));
    // One operation serves both steps of an e-mail sign-in: the button reads "Enviar código por
    // e-mail" until the state has an emailChallenge and "Entrar na conta →" afterwards, but
    // login() runs each time.
    runOnClick(m_signIn, [session] { return session->login(); });

    m_resendCode = button(QStringLiteral("resendCode"), QStringLiteral("text"));
    setShown(m_resendCode, false, QStringLiteral("Enviar outro código"));
    runOnClick(m_resendCode, [session] { return session->sendEmailCode(); });

    m_signInByDevice = button(QStringLiteral("signInByDevice"), QStringLiteral("outlined"), QStringLiteral("devices"));
    // Runs loginByDevice() both for the first request and for checking on it later; just the label
    // changes, once approvalRequest is set.
    runOnClick(m_signInByDevice, [session] { return session->loginByDevice(); });

    m_cancelApproval = button(QStringLiteral("cancelApproval"), QStringLiteral("text"));
    setShown(m_cancelApproval, false, QStringLiteral("Cancelar solicitação"));
    // Calls the session directly, not through run(), and redraw() does not disable this button
    // while the session is busy.
    connect(m_cancelApproval, &QPushButton::clicked, this, [session] { session->cancelApprovalRequest(); });

    m_signInOffline = button(QStringLiteral("signInOffline"), QStringLiteral("outlined"));
    setShown(m_signInOffline, false, QStringLiteral("Abrir cofre offline"));
    runOnClick(m_signInOffline, [session] { return session->openOffline(); });

    m_createAccount = button(QStringLiteral("createAccount"), QStringLiteral("text"));
    setShown(m_createAccount, false, QStringLiteral("Criar minha conta na web ↗"));
    runOnClick(m_createAccount, [session] { return session->openSignUpPage(); });
}

void EntryPanel::buildUnlock() {
    VaultSession* session = &m_session;
    m_createVault = button(QStringLiteral("createVault"), QStringLiteral("filled"), QStringLiteral("fingerprint"));
    setShown(m_createVault, false, QStringLiteral("Criar cofre neste dispositivo"));
    // The same unlock() as openWithSecret and the Enter key. This button is offered when there is
    // no keyring, the other when there is one to open with a secret.
    runOnClick(m_createVault, [session] { return session->unlock(); });

    m_deviceUnlock = button(QStringLiteral("deviceUnlock"), QStringLiteral("filled"), QStringLiteral("fingerprint"));
    setShown(m_deviceUnlock, false, QStringLiteral("Desbloquear dispositivo"));
    connect(m_deviceUnlock, &QPushButton::clicked, this, [session] {
        // Read at the click and captured by value, so the operation keeps the choice it started
        // with even if offline changes before it runs.
        const bool localOnly = session->state().offline;
        session->run([session, localOnly] { return session->deviceUnlock(localOnly); });
    });

    m_unlockOffline = button(QStringLiteral("unlockOffline"), QStringLiteral("text"), QStringLiteral("wifi_off"));
    setShown(m_unlockOffline, false, QStringLiteral("Abrir cofre offline"));
    runOnClick(m_unlockOffline, [session] { return session->openOffline(); });

    m_pairing = button(QStringLiteral("pairing"), QStringLiteral("outlined"));
    connect(m_pairing, &QPushButton::clicked, this, [session] {
        // The first click finds no pairingId and starts a pairing; once the state has one, a click
        // asks for the result instead. redraw() picks the label by the same test, so the text
        // matches what the click will do.
        if (session->state().pairingId)
            session->run([session] { return session->receivePairing(); });
        else
            session->run([session] { return session->startPairing(); });
    });
    m_pairingCode = new QLabel(this);
    m_pairingCode->setObjectName(QStringLiteral("pairingCode"));
    m_pairingCode->setWordWrap(true);
    m_pairingCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setMonospaceText(*m_pairingCode, 11);
    layout()->addWidget(m_pairingCode);

    m_secretTitle = new QLabel(this);
    m_secretTitle->setObjectName(QStringLiteral("secretTitle"));
    FvTheme::setTextStyle(*m_secretTitle, 15, QFont::Bold);
    layout()->addWidget(m_secretTitle);
    m_secretLine = new QLabel(this);
    m_secretLine->setObjectName(QStringLiteral("secretLine"));
    m_secretLine->setProperty("role", QStringLiteral("muted"));
    m_secretLine->setWordWrap(true);
    layout()->addWidget(m_secretLine);

    // One input for two different secrets, the recovery key or the previous vault password.
    // recoveryMode decides which one the caption asks for, and the text goes to the same session
    // field in both cases.
    m_secret = field(QStringLiteral("vaultSecretField"), true);
    connectInput(m_secret.input, &VaultSession::setVaultSecretField);

    m_openWithSecret = button(QStringLiteral("openWithSecret"), QStringLiteral("filled"));
    runOnClick(m_openWithSecret, [session] { return session->unlock(); });

    m_recoveryToggle = button(QStringLiteral("recoveryToggle"), QStringLiteral("text"));
    // Reads the flag at the click, so the same button enters recovery mode and leaves it again.
    connect(m_recoveryToggle, &QPushButton::clicked, this,
            [session] { session->setRecoveryMode(!session->state().recoveryMode); });
}

// The order of the tests matters: a token or offline access wins over a remembered device. With
// token and rememberedDevice both set the result is Unlock, and rememberedDevice then decides
// within that mode whether redraw() offers the device unlock.
EntryPanel::Mode EntryPanel::mode(const VaultSessionState& state) {
    if (state.token || state.offline) return Mode::Unlock;
    return state.rememberedDevice ? Mode::RememberedDevice : Mode::SignInForm;
}

QString EntryPanel::heading(const VaultSessionState& state) {
    if (mode(state) == Mode::Unlock)
        return state.keyring ? QStringLiteral("Bem-vindo de volta.") : QStringLiteral("Um cofre só seu.");
    // Past the Unlock case rememberedDevice alone separates the two modes that are left, so mode()
    // is not asked again.
    return state.rememberedDevice ? QStringLiteral("Bom ter você de volta.")
                                  : QStringLiteral("Sua vida digital,\nem boas mãos.");
}

QString EntryPanel::subheading(const VaultSessionState& state) {
    // Without an owner check on this device there is only the PIN to speak of.
    const bool pinOnly = state.unlocksWithPinOnly;
    if (mode(state) == Mode::Unlock) {
        // Offline is tested before the PIN wording: a device that is offline and unlocks by PIN
        // gets the line about the missing connection.
        if (state.offline) return QStringLiteral("Seu cofre protegido está disponível mesmo sem conexão.");
        return pinOnly ? QStringLiteral("Use seu PIN de 6 dígitos para desbloquear.")
                       : QStringLiteral("Use sua digital, seu rosto ou seu PIN para continuar.");
    }
    if (state.rememberedDevice)
        return pinOnly
                   ? QStringLiteral("Seu acesso está salvo. Use seu PIN de 6 dígitos para desbloquear.")
                   : QStringLiteral("Seu acesso está salvo. Use o desbloqueio do aparelho ou seu PIN do Ferrovane.");
    return pinOnly ? QStringLiteral("Entre uma vez. Depois, use seu PIN do Ferrovane.")
                   : QStringLiteral("Entre uma vez. Depois, use o desbloqueio do aparelho ou seu PIN do Ferrovane.");
}

// Compares this redraw with the previous one. When the form opens with the authenticator chosen,
// form and code field appear together and the e-mail gets the focus. In e-mail mode the form opens
// without the code field, so the field's later arrival with the challenge moves the focus to it.
void EntryPanel::focusWhatAppeared(Mode shown, bool codeShown) {
    // Before the first redraw m_shownMode is empty, and an empty optional differs from every mode,
    // so a form shown at once counts as having appeared.
    const bool formAppeared = shown == Mode::SignInForm && m_shownMode != Mode::SignInForm;
    const bool codeAppeared = codeShown && !m_codeShown;
    // Stored after both comparisons, which need the values of the previous redraw.
    m_shownMode = shown;
    m_codeShown = codeShown;
    // Only what just appeared takes the focus: a redraw while typing moves nothing.
    if (codeAppeared && !formAppeared)
        m_code.input->setFocus(Qt::OtherFocusReason);
    else if (formAppeared)
        m_email.input->setFocus(Qt::OtherFocusReason);
}

// Sets the panel from the whole state on each call, whatever has changed, so calling it again with
// the same state alters nothing. Controls of the modes not on view are hidden in the same pass,
// and operation buttons are disabled while the session is busy.
void EntryPanel::redraw(const VaultSessionState& state) {
    const Mode shown = mode(state);
    const bool idle = !state.busy;
    m_heading->setText(heading(state));
    m_subheading->setText(subheading(state));
    m_recoverByEmail->setEnabled(idle);

    const bool remembered = shown == Mode::RememberedDevice;
    for (QPushButton* control : {m_rememberedUnlock, m_rememberedOffline, m_usePassword})
        control->setVisible(remembered);
    m_rememberedUnlock->setEnabled(idle);
    m_rememberedOffline->setEnabled(idle);

    // The sign-in form.
    const bool form = shown == Mode::SignInForm;
    // True between choosing e-mail and receiving a challenge. With useEmailCode set and no
    // emailChallenge, the code field is hidden and signIn offers to send the code; once the
    // challenge exists the field appears and the same button signs in.
    const bool awaitingEmailCode = state.useEmailCode && !state.emailChallenge;
    for (QWidget* control : {m_email.box, m_password.box, m_codeMode, static_cast<QWidget*>(m_signIn),
                             static_cast<QWidget*>(m_signInByDevice), static_cast<QWidget*>(m_signInOffline),
                             static_cast<QWidget*>(m_createAccount)})
        control->setVisible(form);
    // The inputs follow the session's text (it pre-fills and clears them) without moving the cursor
    // while the texts agree.
    const std::pair<QLineEdit*, const QString*> texts[] = {{m_email.input, &state.emailField},
                                                           {m_password.input, &state.loginPasswordField},
                                                           {m_code.input, &state.codeField},
                                                           {m_secret.input, &state.vaultSecretField}};
    // Covers hidden inputs too, so a password or secret that the session clears also leaves its
    // field when another mode is on view.
    for (const auto& [input, text] : texts)
        if (input->text() != *text) input->setText(*text);
    m_codeModeGroup->button(state.useEmailCode ? 1 : 0)->setChecked(true);
    for (QAbstractButton* segment : m_codeModeGroup->buttons())
        segment->setEnabled(idle);
    // The authenticator needs no prior step, so its field shows with the form; an e-mailed code
    // has nothing to be typed until a challenge exists.
    const bool codeShown = form && (!state.useEmailCode || state.emailChallenge);
    setShown(m_code.box, codeShown);
    m_code.caption->setText(state.useEmailCode ? QStringLiteral("Código recebido por e-mail")
                                               : QStringLiteral("Código do autenticador, se ativado"));
    m_code.input->setAccessibleName(m_code.caption->text());
    setShown(m_signIn, form,
             awaitingEmailCode ? QStringLiteral("Enviar código por e-mail") : QStringLiteral("Entrar na conta →"));
    m_signIn->setEnabled(idle);
    setShown(m_resendCode, form && state.emailChallenge);
    m_resendCode->setEnabled(idle);
    // Label and cancel button follow the same approvalRequest: while a request is pending this
    // button checks it and the next one drops it.
    setShown(m_signInByDevice, form,
             state.approvalRequest ? QStringLiteral("Verificar autorização")
                                   : QStringLiteral("Autorizar por outro aparelho"));
    m_signInByDevice->setEnabled(idle);
    setShown(m_cancelApproval, form && state.approvalRequest);
    m_signInOffline->setEnabled(idle);
    m_createAccount->setEnabled(idle);

    // Unlock: create the vault, or open it from this device, by pairing, or with a secret.
    const bool unlock = shown == Mode::Unlock;
    const bool hasVault = state.keyring.has_value();
    // Either reason is enough, but without a keyring there is nothing to open, so both flags are
    // ignored then.
    const bool withSecret = hasVault && (state.needsMigration || state.recoveryMode);
    // With no keyring the vault is still to be created, and the buttons that open, pair or recover
    // one all require hasVault.
    setShown(m_createVault, unlock && !hasVault);
    m_createVault->setEnabled(idle);
    setShown(m_deviceUnlock, unlock && hasVault && state.rememberedDevice);
    m_deviceUnlock->setEnabled(idle);
    // Pointless once offline, because deviceUnlock then passes localOnly as true by itself.
    setShown(m_unlockOffline, unlock && hasVault && state.rememberedDevice && !state.offline);
    m_unlockOffline->setEnabled(idle);
    setShown(m_pairing, unlock && hasVault && !state.offline,
             state.pairingId ? QStringLiteral("Verificar autorização")
                             : QStringLiteral("Autorizar por outro aparelho"));
    m_pairing->setEnabled(idle);
    // The code is computed from this device's public key and the pairing id, so both must be
    // present; the flag also guards the dereference of pairingId below. When it is false a null
    // text is passed, which leaves the hidden label's old text in place.
    const bool pairing = unlock && state.pairingId && !state.pairingKeyPair.isNull();
    setShown(m_pairingCode, pairing,
             pairing ? QStringLiteral("Confira o código %1 no outro aparelho.")
                           .arg(VaultCrypto::pairingCode(state.pairingKeyPair.publicKeyText(), *state.pairingId))
                     : QString());
    setShown(m_secretTitle, unlock && withSecret,
             state.recoveryMode ? QStringLiteral("Recuperar acesso") : QStringLiteral("Migrar o acesso deste cofre"));
    // Recovery is tested first, then offline, then migration. An offline vault that needs
    // migration, outside recovery mode, thus shows the line about the local copy under the
    // migration title.
    setShown(m_secretLine, unlock && withSecret,
             state.recoveryMode ? QStringLiteral("Use seu backup de recuperação.")
             : state.offline    ? QStringLiteral("Use a senha original deste cofre para consultar a cópia local.")
                                : QStringLiteral("Abra uma única vez com a senha anterior para ativar o desbloqueio "
                                                    "deste aparelho."));
    setShown(m_secret.box, unlock && withSecret);
    m_secret.caption->setText(state.recoveryMode ? QStringLiteral("Chave de recuperação")
                                                 : QStringLiteral("Senha anterior do cofre"));
    m_secret.input->setAccessibleName(m_secret.caption->text());
    setShown(m_openWithSecret, unlock && withSecret,
             state.offline ? QStringLiteral("Abrir cópia local") : QStringLiteral("Ativar acesso no aparelho"));
    m_openWithSecret->setEnabled(idle);
    setShown(m_recoveryToggle, unlock && hasVault,
             state.recoveryMode ? QStringLiteral("Cancelar recuperação") : QStringLiteral("Recuperar meu acesso"));
    // Comes last, when this pass has settled which fields are visible and what they contain.
    focusWhatAppeared(shown, codeShown);
}

// Does what the main button of the visible form would do. The busy check is needed here because
// redraw() disables the buttons but leaves the inputs enabled, so Enter can still arrive during an
// operation.
void EntryPanel::pressEnter() {
    const VaultSessionState& state = m_session.state();
    if (state.busy) return;
    VaultSession* session = &m_session;
    if (mode(state) == Mode::Unlock)
        session->run([session] { return session->unlock(); });
    else
        session->run([session] { return session->login(); });
}

void EntryPanel::openAccountRecovery() {
    VaultSession* session = &m_session;
    // Starts from the e-mail already typed in the form. The panel is the parent, so the dialog
    // cannot outlive it.
    auto* dialog = new AccountRecoveryDialog(
        m_session.state().emailField, [session](QString email) { return session->requestAccountRecovery(email); },
        this);
    // show() returns at once and nothing here keeps the pointer, so the dialog has to delete
    // itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    session->setDialogOpen(true);
    // finished() is emitted for acceptance and dismissal alike, so either way of closing it resets
    // the flag set above.
    connect(dialog, &QDialog::finished, session, [session] { session->setDialogOpen(false); });
    dialog->show();
}
