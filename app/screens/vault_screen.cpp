/*
 * Holds the main view around one VaultSession: the session's changed signal leads to redraw, which
 * sets visibility, texts, style sheet and workspace from the session's state. Account actions go
 * the other way, as tasks handed to m_session->run. The screen also puts questions to the person
 * for the session and the browser bridge, opening dialogs and waiting for them in coroutines. An
 * event filter on the whole application tells the session of presses and of hiding, and catches
 * the shortcuts. A lock closes the dialogs, clears the clipboard and removes the workspace.
 */
#include "screens/vault_screen.h"

#include "bridge/browser_bridge.h"
#include "screens/devices/devices_dialog.h"
#include "screens/devices/pin_dialog.h"
#include "screens/devices/vault_password_dialog.h"
#include "screens/settings/about_dialog.h"
#include "screens/settings/browser_integration_dialog.h"
#include "screens/settings/desktop_updates.h"
#include "screens/settings/preferences_dialog.h"
#include "screens/sign_in/email_destination_dialog.h"
#include "screens/sign_in/entry_panel.h"
#include "screens/sign_in/recovery_backup_dialog.h"
#include "screens/sharing/confirm_dialog.h"
#include "screens/workspace/vault_workspace.h"
#include "ui/dialog_wait.h"
#include "ui/icon_button.h"
#include "ui/popup_accessibility.h"
#include "ui/product_symbol.h"
#include "ui/secret_clipboard.h"
#include "ui/text_button.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace {

// Widths in pixels: the most the column takes while the vault is locked, and the width below which
// the open vault uses the compact theme.
constexpr int kColumnWidthWhileLocked = 1080;
constexpr int kCompactWidth = 600;
// Qt has no medium date format of its own; this is the Brazilian one ("15 de dez. de 2026").
const QString kMediumDateFormat = QStringLiteral("d 'de' MMM 'de' yyyy");

} // namespace

// The updates and the bridge are built from m_session, so it must be declared before them in the
// class: C++ initialises members in the order of declaration, not of this list.
VaultScreen::VaultScreen(const VaultCrypto& crypto, AppSettings settings, BinaryMessenger* messenger,
                         std::unique_ptr<IdleTimer> idleTimer, QWidget* parent)
    : QWidget(parent)
    , m_session(new VaultSession(crypto, std::move(settings), messenger, *this, std::move(idleTimer), this))
    , m_updates(std::make_unique<DesktopUpdates>(messenger, m_session->settings().appIdentifier))
    , m_bridge(new BrowserBridge(*m_session, *this, this))
    , m_clipboard(new SecretClipboard({}, this)) {
    setObjectName(QStringLiteral("vaultScreen"));
    connect(m_bridge, &BrowserBridge::showRequested, this, &VaultScreen::comeToFront);
    m_clipboard->setClearDelay(DevicePreferences(m_session->settings().supportDirectory).clipboardClearDelay());
    m_updates->bind([session = m_session] { return session->prepareForUpdate(); });
    // Must come before the first redraw, which reaches for the widgets made in here.
    buildFrame();
    connect(m_session, &VaultSession::changed, this, &VaultScreen::redraw);
    // A lock is answered in the order of these connections: the dialogs close, the clipboard is
    // cleared, then the way this device unlocks is looked up again.
    connect(m_session, &VaultSession::locked, this, &VaultScreen::closeDialogs);
    connect(m_session, &VaultSession::locked, m_clipboard, &SecretClipboard::clear);
    // A PIN made since the start changes how this device unlocks.
    connect(m_session, &VaultSession::locked, m_session,
            [session = m_session] { session->learnHowThisDeviceUnlocks(); });
    // Installed on the application, the filter sees the events of dialogs and other windows as
    // well as this screen's own.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &VaultScreen::noteApplicationState);
    m_session->loadSavedState();
    // Asked once the event loop runs, so that a start which ends at once leaves no question pending.
    QTimer::singleShot(0, m_session, [session = m_session] { session->learnHowThisDeviceUnlocks(); });
    redraw();
}

VaultScreen::~VaultScreen() {
    // Taken off before anything is deleted: deleting widgets sends events, and eventFilter uses
    // the session and the workspace.
    qApp->removeEventFilter(this);
    m_updates->dispose();
    // The workspace and the bridge use the session: they go before it.
    delete m_workspace;
    // Deleted by hand although it has a parent: left to the QWidget destructor, it would outlive
    // the session deleted below.
    delete m_bridge;
    // The session goes first, while the dialogs it may close on the way still exist.
    disconnect(m_session, nullptr, this, nullptr);
    // The disconnect above cuts the links to this screen alone, so a signal sent on the way out
    // cannot reach redraw or closeDialogs.
    delete m_session;
}

QCoro::Task<std::optional<QString>> VaultScreen::pin(PinQuestion question, PinCheck check) {
    // Sits in the coroutine's frame, so it lasts for the whole wait and ends with it, by an answer
    // or by an exception.
    const VaultSession::DialogShown shown(*m_session);
    co_return co_await PinDialog::ask(this, question, std::move(check));
}

QCoro::Task<std::optional<QString>> VaultScreen::emailDestination(QList<EmailDestination> destinations) {
    const VaultSession::DialogShown shown(*m_session);
    co_return co_await EmailDestinationDialog::ask(this, std::move(destinations));
}

// Not a coroutine itself: it hands back the dialog's own task, so there is no frame here to keep
// alive during the wait. devices does the same.
QCoro::Task<void> VaultScreen::vaultPassword(PasswordSave save) {
    return VaultPasswordDialog::run(this, std::move(save));
}

QCoro::Task<void> VaultScreen::devices(Json requests, Json trustedDevices, DeviceApproval approve,
                                       DeviceSignOut signOut) {
    return DevicesDialog::run(this, std::move(requests), std::move(trustedDevices), std::move(approve),
                              std::move(signOut));
}

// True only when the dialog is accepted and the screen still exists. A cancel gives false, and so
// does a lock, which closes the dialog as rejected.
QCoro::Task<bool> VaultScreen::connectBrowser(QString name, QString code) {
    // The wait can outlast this screen and, with it, the dialog that is its child, so both are
    // held by pointers that turn null.
    QPointer self{this};
    QPointer<QDialog> asking = new ConfirmDialog(
        QStringLiteral("Conectar navegador?"),
        QStringLiteral("%1 pede para se conectar ao Ferrovane e pedir os acessos das páginas que você abrir. Conecte "
                       "só se o navegador mostrar este mesmo código:\n\n%2")
            .arg(name, code),
        QStringLiteral("Conectar"), std::nullopt, this);
    comeToFront();
    const int result = co_await openUntilClosed(asking);
    if (asking) asking->deleteLater();
    co_return self && result == QDialog::Accepted;
}

QCoro::Task<std::optional<Json>> VaultScreen::saveLogin(QString site, Json record) {
    // Without an open vault that is online the answer comes at once, and the window is not brought
    // forward.
    if (!m_workspace || m_workspace->model().isOffline()) co_return std::nullopt;
    // placeWorkspace may delete the workspace during the wait, at a lock for example. The result
    // is then dropped, even if one came back.
    QPointer<VaultWorkspace> workspace = m_workspace;
    comeToFront();
    std::optional<Json> saved = co_await workspace->askToSaveLogin(std::move(site), std::move(record));
    co_return workspace ? saved : std::nullopt;
}

// showNormal brings back a minimised or hidden window, which raise and activateWindow alone would
// not do.
void VaultScreen::comeToFront() {
    QWidget* shown = window();
    shown->showNormal();
    shown->raise();
    shown->activateWindow();
}

void VaultScreen::showBrowserIntegration() {
    showDialog(new BrowserIntegrationDialog(*m_bridge, m_session->settings().appIdentifier, this));
}

// Makes the lasting widgets once and leaves showing and hiding them to redraw. The panel and the
// workspace area take turns in the same part of the column, so both have the stretch that fills
// it.
void VaultScreen::buildFrame() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 12, 20, 12);
    outer->setSpacing(8);

    // Top bar: symbol, title, and the actions on the right.
    auto* bar = new QHBoxLayout;
    QLabel* symbol = productSymbol(32, this);
    symbol->setObjectName(QStringLiteral("symbol"));
    auto* title = new QLabel(QStringLiteral("Ferrovane"), this);
    title->setObjectName(QStringLiteral("title"));
    FvTheme::setTextStyle(*title, 19, QFont::Black);
    bar->addWidget(symbol);
    bar->addWidget(title);
    bar->addStretch(1);
    m_updatesButton = fvIconButton(QStringLiteral("updatesButton"), QStringLiteral("system_update_alt"),
                                   QStringLiteral("Atualizações"), 22, this);
    m_aboutButton = fvIconButton(QStringLiteral("aboutButton"), QStringLiteral("info"),
                                 QStringLiteral("Sobre o Ferrovane"), 22, this);
    m_lockButton =
        fvIconButton(QStringLiteral("lockButton"), QStringLiteral("lock"), QStringLiteral("Bloquear cofre"), 22, this);
    m_lockButton->setToolTip(QStringLiteral("Bloquear cofre (Ctrl+L)"));
    m_accountButton = buildAccountMenu();
    for (QWidget* action : {static_cast<QWidget*>(m_updatesButton), static_cast<QWidget*>(m_aboutButton),
                            static_cast<QWidget*>(m_lockButton), static_cast<QWidget*>(m_accountButton)})
        bar->addWidget(action);
    outer->addLayout(bar);
    connect(m_aboutButton, &QPushButton::clicked, this, &VaultScreen::about);
    connect(m_updatesButton, &QPushButton::clicked, this, &VaultScreen::showUpdates);
    connect(m_lockButton, &QPushButton::clicked, m_session, &VaultSession::lock);

    // The column: message line, progress, notices, then the panel or the workspace.
    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("column"));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_messageLine = new QLabel(m_column);
    m_messageLine->setObjectName(QStringLiteral("messageLine"));
    m_messageLine->setProperty("role", QStringLiteral("error"));
    m_messageLine->setWordWrap(true);
    // Failures carry the server's own texts.
    m_messageLine->setTextFormat(Qt::PlainText);
    m_messageLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_messageLine);

    m_progress = new QProgressBar(m_column);
    m_progress->setObjectName(QStringLiteral("progress"));
    // An empty range makes the bar move without a percentage, as the length of the work is not
    // known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    column->addWidget(m_progress);

    m_offlineBanner = new QWidget(m_column);
    m_offlineBanner->setObjectName(QStringLiteral("offlineBanner"));
    auto* banner = new QHBoxLayout(m_offlineBanner);
    auto* offlineIcon = new QLabel(m_offlineBanner);
    offlineIcon->setPixmap(FvTheme::glyph(QStringLiteral("wifi_off"), 20, FvTheme::palette().muted));
    m_offlineText = new QLabel(m_offlineBanner);
    m_offlineText->setObjectName(QStringLiteral("offlineText"));
    m_offlineText->setWordWrap(true);
    m_connectButton =
        textButton(QStringLiteral("connectButton"), QStringLiteral("Conectar"), QStringLiteral("outlined"), this);
    banner->addWidget(offlineIcon);
    banner->addWidget(m_offlineText, 1);
    banner->addWidget(m_connectButton);
    column->addWidget(m_offlineBanner);

    m_recoveryCard = buildRecoveryCard();
    column->addWidget(m_recoveryCard);

    m_panelScroll = new QScrollArea(m_column);
    m_panelScroll->setObjectName(QStringLiteral("panelScroll"));
    m_panelScroll->setWidgetResizable(true);
    m_panelScroll->setFrameShape(QFrame::NoFrame);
    auto* panelHolder = new QWidget;
    auto* panelLayout = new QHBoxLayout(panelHolder);
    m_panel = new EntryPanel(*m_session, panelHolder);
    // Stretches of 1, 10 and 1 give the panel about ten twelfths of the width, within its own size
    // limits: of 960 pixels, 800 for the panel and 80 on each side.
    panelLayout->addStretch(1);
    panelLayout->addWidget(m_panel, 10);
    panelLayout->addStretch(1);
    m_panelScroll->setWidget(panelHolder);
    column->addWidget(m_panelScroll, 1);

    m_workspaceArea = new QWidget(m_column);
    m_workspaceArea->setObjectName(QStringLiteral("workspaceArea"));
    // Starts empty; placeWorkspace fetches this layout to add the workspace to it.
    auto* workspaceLayout = new QVBoxLayout(m_workspaceArea);
    workspaceLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_workspaceArea, 1);

    // The column keeps to 1080 wide while locked and stays centred in wider windows.
    auto* centred = new QHBoxLayout;
    // The column grows until the maximum width set in redraw, and the two stretches of 0 then
    // split the rest. In a locked window 1400 wide the margins leave 1360, the column takes 1080,
    // and about 140 remain on each side.
    centred->addStretch(0);
    centred->addWidget(m_column, 1);
    centred->addStretch(0);
    outer->addLayout(centred, 1);

    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("footer"));
    m_footer->setProperty("role", QStringLiteral("muted"));
    m_footer->setAlignment(Qt::AlignCenter);
    FvTheme::setTextStyle(*m_footer, 9);
    outer->addWidget(m_footer);

    connect(m_recoveryCard, &QPushButton::clicked, this, &VaultScreen::showRecovery);
    // The session is busy while the task runs, and redraw keeps this button disabled for that
    // time.
    connect(m_connectButton, &QPushButton::clicked, this,
            [this] { m_session->run([this] { return m_session->reconnect(); }); });
}

// The whole card is one button, so a click anywhere on it or the keyboard opens the backup. Its
// two lines are a single text to Qt, so the title and the explanation are given to screen readers
// separately.
QPushButton* VaultScreen::buildRecoveryCard() {
    const QString title = QStringLiteral("Backup de recuperação disponível");
    const QString line = QStringLiteral("Guarde uma cópia para o caso de perder seus aparelhos.");
    auto* card = new QPushButton(title + u'\n' + line, m_column);
    card->setObjectName(QStringLiteral("recoveryCard"));
    card->setProperty("variant", QStringLiteral("card"));
    card->setIcon(FvTheme::glyph(QStringLiteral("shield"), 24, FvTheme::palette().accent));
    card->setIconSize(QSize(24, 24));
    card->setAccessibleName(title);
    card->setAccessibleDescription(line);
    return card;
}

void VaultScreen::showRecovery() {
    const std::optional<QString>& backup = m_session->state().recoveryBackup;
    // The card and the menu entry that lead here are hidden when there is no backup; this check
    // keeps the dereference below valid whatever the caller.
    if (!backup) return;
    auto* dialog = new RecoveryBackupDialog(*backup, *m_clipboard, this);
    // "Concluir" after a copy, a file or a print: the person kept it, and the card stops reminding
    // them on this device. The account menu still opens it.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // The mark is stored by user, so another account on this device keeps its own reminder.
        // The card is redrawn only if the call that stores the mark returns true.
        const QString userId = m_session->state().userId.value_or(QString());
        if (dialog->wasKept() &&
            DevicePreferences(m_session->settings().supportDirectory).setRecoveryBackupKept(userId))
            redraw();
    });
    showDialog(dialog);
}

void VaultScreen::showPreferences() {
    showDialog(new PreferencesDialog(DevicePreferences(m_session->settings().supportDirectory), *m_clipboard, this));
}

// For dialogs that no coroutine waits on. finished comes whether the dialog is accepted, cancelled
// or closed by a lock, so the flag goes off again in each case. The dialog must be on the heap,
// because it deletes itself on close.
void VaultScreen::showDialog(QDialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_session->setDialogOpen(true);
    connect(dialog, &QDialog::finished, m_session, [session = m_session] { session->setDialogOpen(false); });
    dialog->show();
}

QToolButton* VaultScreen::buildAccountMenu() {
    auto* button = new QToolButton(this);
    fvMarkOpensPopup(button);
    button->setObjectName(QStringLiteral("accountMenu"));
    button->setIcon(FvTheme::glyph(QStringLiteral("account_circle"), 24, FvTheme::palette().muted));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(QStringLiteral("Minha conta"));
    button->setAccessibleName(QStringLiteral("Minha conta"));
    button->setProperty("variant", QStringLiteral("icon"));
    m_accountMenu = new QMenu(button);
    m_accountMenu->setObjectName(QStringLiteral("accountMenuOptions"));
    // The ids become the actions' object names, which the connections below and redraw look up
    // with findChild. One renamed here alone would make its lookup return null, and redraw
    // dereferences what it finds.
    const std::pair<const char*, QString> options[] = {
        {"vault-password", QStringLiteral("Senha do cofre e recuperação")},
        {"updates", QStringLiteral("Atualizações")},
        {"devices", QStringLiteral("Dispositivos")},
        {"recovery-backup", QStringLiteral("Backup de recuperação")},
        {"preferences", QStringLiteral("Preferências")},
        {"shortcuts", QStringLiteral("Atalhos de teclado")},
        {"about", QStringLiteral("Sobre o Ferrovane")},
        {"logout", QStringLiteral("Sair da conta")},
    };
    for (const auto& [id, title] : options) {
        QAction* action = m_accountMenu->addAction(title);
        action->setObjectName(QString::fromLatin1(id));
        action->setData(QString::fromLatin1(id));
    }
    connect(m_accountMenu->findChild<QAction*>(QStringLiteral("about")), &QAction::triggered, this,
            &VaultScreen::about);
    connect(m_accountMenu->findChild<QAction*>(QStringLiteral("shortcuts")), &QAction::triggered, this,
            &VaultScreen::showShortcuts);
    connect(m_accountMenu->findChild<QAction*>(QStringLiteral("vault-password")), &QAction::triggered, this,
            [this] { m_session->run([this] { return m_session->changeVaultPassword(); }); });
    connect(m_accountMenu->findChild<QAction*>(QStringLiteral("updates")), &QAction::triggered, this,
            &VaultScreen::showUpdates);
    connect(m_accountMenu->findChild<QAction*>(QStringLiteral("devices")), &QAction::triggered, this,
            [this] { m_session->run([this] { return m_session->devices(); }); });
    connect(m_accountMenu->findChild<QAction*>(QStringLiteral("recovery-backup")), &QAction::triggered, this,
            &VaultScreen::showRecovery);
    connect(m_accountMenu->findChild<QAction*>(QStringLiteral("preferences")), &QAction::triggered, this,
            &VaultScreen::showPreferences);
    connect(m_accountMenu->findChild<QAction*>(QStringLiteral("logout")), &QAction::triggered, this,
            [this] { m_session->run([this] { return m_session->logout(); }); });
    // Opened on clicked rather than as the button's own menu, which a press through the
    // accessibility interface would not open.
    connect(button, &QToolButton::clicked, m_accountMenu, [this, button] {
        // The size is asked for at each click, because redraw shows and hides options. The offset
        // lines up the right edges: with a button 40 wide and a menu 240 wide, x is 40 - 240 =
        // -200, and the button's height puts the menu just below it.
        const QSize size = m_accountMenu->sizeHint();
        m_accountMenu->popup(button->mapToGlobal(QPoint(button->width() - size.width(), button->height())));
    });
    return button;
}

// Runs at a lock. Closing as rejected also ends the wait in connectBrowser with a refusal, and
// leaves the accepted handler of the recovery dialog out, so a lock does not mark the key as kept.
void VaultScreen::closeDialogs() {
    // Every dialog the app opened hangs below this screen's window; an open dialog may show secrets.
    for (QDialog* dialog : window()->findChildren<QDialog*>()) {
        if (dialog->isVisible()) dialog->done(QDialog::Rejected); // not reject(): a busy dialog refuses that
    }
}

void VaultScreen::showUpdates() {
    // Through run: the screen counts as busy while the dialog is open, so no update relaunches under it.
    m_session->run([this] { return m_updates->show(this); });
}

void VaultScreen::about() {
    // RemoveScheme leaves the slashes that stood before the host, and the loop takes them off:
    // //host/page becomes host/page.
    QString site = QUrl(m_session->settings().websiteUrl).toString(QUrl::RemoveScheme);
    while (site.startsWith(u'/'))
        site.remove(0, 1);
    showDialog(new AboutDialog(site, this));
}

// The list is plain text with no link to the code that handles the keys, such as eventFilter for
// Ctrl+L, so a changed shortcut must be changed here too.
void VaultScreen::showShortcuts() {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Atalhos de teclado"),
                                QStringLiteral("Ctrl+F\tBuscar acessos (Esc fecha a busca)\n"
                                               "Enter\tAbrir o único resultado da busca\n"
                                               "Ctrl+N\tNovo acesso\n"
                                               "Ctrl+C\tCopiar a senha do acesso selecionado\n"
                                               "Ctrl+B\tCopiar o usuário do acesso selecionado\n"
                                               "Delete\tMover o acesso selecionado para a lixeira\n"
                                               "Ctrl+L\tBloquear cofre"),
                                QMessageBox::Close, this);
    box->setObjectName(QStringLiteral("shortcutsDialog"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Sees events before their targets do, and true keeps an event from them. Locking is tested before
// the workspace's keys, so it comes first whatever the workspace handles. Those keys are limited
// to this window, so typing in a dialog does not reach the workspace.
bool VaultScreen::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+L locks from anywhere in the app, a dialog included: the lock closes it.
    if (event->type() == QEvent::KeyPress && m_session->state().hasVaultKey() &&
        static_cast<QKeyEvent*>(event)->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_L)) {
        // The whole combination has to match, so Ctrl+Shift+L does not lock. With the vault
        // already locked, the key goes on to its widget.
        m_session->lock();
        return true;
    }
    // Searching and a new entry from anywhere in this window, not only from inside the workspace.
    if (event->type() == QEvent::KeyPress && m_workspace && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window() &&
        m_workspace->handleWindowKey(*static_cast<QKeyEvent*>(event)))
        return true;
    // From here on events are observed and still reach their targets. Show, hide and state changes
    // arrive for menus, dialogs and child widgets too, hence the comparison with m_watchedWindow.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        // A pointer press anywhere in the app counts as presence; keyboard input does not.
        if (watched->isWidgetType()) m_session->touch();
        break;
    case QEvent::WindowStateChange:
    case QEvent::Hide:
    case QEvent::Show:
        if (watched == m_watchedWindow) noteApplicationState();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Runs at each show, so a screen placed in another window watches that one from then on.
void VaultScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window whose minimising and hiding lock the vault; known once the screen is placed in it.
    m_watchedWindow = window();
}

// Either sign is enough: the platform reports the application hidden or suspended, or the watched
// window is minimised or not visible. Losing the focus alone makes the application inactive, which
// is neither.
bool VaultScreen::applicationHidden() const {
    const auto appState = QGuiApplication::applicationState();
    if (appState == Qt::ApplicationHidden || appState == Qt::ApplicationSuspended) return true;
    return m_watchedWindow && (m_watchedWindow->isMinimized() || !m_watchedWindow->isVisible());
}

// Works the answer out again instead of relying on the event that led here, because the
// application's state and the window's change separately. The session may thus be told the same
// value several times in a row.
void VaultScreen::noteApplicationState() {
    m_session->setApplicationHidden(applicationHidden());
}

QString VaultScreen::offlineBannerText() const {
    const VaultSessionState& state = m_session->state();
    // Without a known sync time the text leaves it out, and the optional is not read below.
    if (!state.syncedAt)
        return QStringLiteral("Cópia local · consulta e cópia de senhas pessoais. Sincronize online para atualizar.");
    // Date and time both come from the converted value: a sync at 01:30 UTC on the 16th shows,
    // three hours behind UTC, as 22:30 on the 15th.
    const QDateTime local = state.syncedAt->toLocalTime();
    const QLocale locale;
    return QStringLiteral("Cópia local · última sincronização em %1, %2. Compartilhados exigem internet.")
        .arg(locale.toString(local.date(), kMediumDateFormat), locale.toString(local.time(), QLocale::ShortFormat));
}

// Keeps one workspace for as long as the identity stays the same: the user with the offline flag,
// or nothing while locked. Going online turns (user, true) into (user, false) and replaces the
// workspace, while a redraw for a new message leaves it alone, with whatever the person has open
// in it.
void VaultScreen::placeWorkspace() {
    const VaultSessionState& state = m_session->state();
    std::optional<std::pair<QString, bool>> identity;
    if (state.hasVaultKey()) identity = std::pair(state.userId.value_or(QString()), state.offline);
    if (identity == m_workspaceIdentity) return;
    // Recorded first, so a redraw set off while the old workspace goes or the new one is made
    // finds nothing to change and does not build another.
    m_workspaceIdentity = identity;
    delete m_workspace;
    // eventFilter and saveLogin test this pointer, and at a lock no new workspace follows to
    // replace it.
    m_workspace = nullptr;
    if (!identity) return;
    m_workspace = new VaultWorkspace(*m_session, *m_clipboard, m_workspaceArea);
    m_workspaceArea->layout()->addWidget(m_workspace);
    // The bridge was given the model of an earlier workspace, if any, so it has to be pointed at
    // the new one.
    m_bridge->setWorkspace(&m_workspace->model());
    connect(m_workspace, &VaultWorkspace::browserIntegrationRequested, this, &VaultScreen::showBrowserIntegration);
}

// Derives everything anew from the state, so the callers need not say what changed. It runs at
// each changed signal and once at the end of the constructor.
void VaultScreen::redraw() {
    const VaultSessionState& state = m_session->state();
    // A local copy can be open offline without a token, so a missing token alone does not mean
    // signed out. open is a separate matter: with an account signed in and the vault locked, the
    // account menu shows and the lock button does not.
    const bool signedOut = !state.token && !state.offline;
    const bool open = state.hasVaultKey();

    m_updatesButton->setVisible(signedOut);
    m_aboutButton->setVisible(signedOut);
    m_lockButton->setVisible(!signedOut && open);
    m_accountButton->setVisible(!signedOut);
    const auto option = [this](const char* id) { return m_accountMenu->findChild<QAction*>(QString::fromLatin1(id)); };
    option("vault-password")->setVisible(open && state.keyring && !state.offline);
    option("vault-password")->setEnabled(!state.busy);
    option("devices")->setVisible(open);
    option("recovery-backup")->setVisible(open && state.recoveryBackup);
    option("logout")->setEnabled(!state.busy);

    // QWIDGETSIZE_MAX lifts the limit again, so the open workspace fills the window.
    m_column->setMaximumWidth(open ? QWIDGETSIZE_MAX : kColumnWidthWhileLocked);
    // Red is for failures only; what informs is shown in the neutral style.
    const QString role = state.messageIsFailure ? QStringLiteral("error") : QStringLiteral("muted");
    // Qt does not apply a property-based style rule again when the property changes, so the label
    // is unpolished and polished by hand. The comparison spares that work while the role stays the
    // same.
    if (m_messageLine->property("role").toString() != role) {
        m_messageLine->setProperty("role", role);
        m_messageLine->style()->unpolish(m_messageLine);
        m_messageLine->style()->polish(m_messageLine);
    }
    m_messageLine->setText(state.message);
    m_messageLine->setVisible(!state.message.isEmpty());
    // Only while the app works: not behind a dialog that waits for the person.
    m_progress->setVisible(state.busy && !state.dialogOpen);
    m_offlineBanner->setVisible(open && state.offline);
    if (open && state.offline) m_offlineText->setText(offlineBannerText());
    m_connectButton->setEnabled(!state.busy);
    // Looked up again at each redraw, and only when there is a backup, so the mark stored by
    // showRecovery takes the card away at the next pass.
    const bool backupKept = state.recoveryBackup && DevicePreferences(m_session->settings().supportDirectory)
                                                        .recoveryBackupKept(state.userId.value_or(QString()));
    m_recoveryCard->setVisible(open && state.recoveryBackup && !backupKept);
    m_panelScroll->setVisible(!open);
    // While the vault is open the hidden panel is left as it was; the redraw after a lock brings
    // it up to date.
    if (!open) m_panel->redraw(state);
    m_workspaceArea->setVisible(open);
    m_footer->setText(state.offline ? QStringLiteral("Offline · somente leitura")
                                    : QStringLiteral("Uma plataforma do ecossistema Tessellane"));

    applySheet();
    // Made under the sheet it is shown with, so its controls take their sizes from it.
    placeWorkspace();
    // Sent last, so listeners find the widgets and the workspace in their new state.
    emit redrawn();
}

void VaultScreen::applySheet() {
    // While the vault is open the screen uses the denser workspace theme, compact below 600 pixels
    // as the width changes; otherwise the app's base theme.
    const QString sheet = m_session->state().hasVaultKey()
                              ? FvTheme::styleSheet(FvTheme::workspace(FvTheme::base(), width() < kCompactWidth))
                              : QString();
    // Setting a sheet restyles the widgets below, so it is done only when the text differs:
    // narrowing from 800 to 700 keeps the sheet, while going from 600 to 599 swaps it. This lets
    // redraw and resizeEvent call here freely.
    if (styleSheet() != sheet) setStyleSheet(sheet);
}

void VaultScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applySheet();
}
