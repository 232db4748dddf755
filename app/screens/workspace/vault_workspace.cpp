/*
 * Builds the vault's main screen and keeps it in step with the session and the workspace's data.
 * Widgets are created once in build(); afterwards each change of scope, filter, size or data ends
 * in redraw(), which reads the current state and sets texts, visibility, menus and list from it.
 * Work that can fail goes through perform(), which shows progress and turns a Failure into the
 * error line. Dialogs go through dialog(). Both are coroutines during which the workspace may be
 * destroyed, so code after an await checks a QPointer before touching members.
 */
#include "screens/workspace/vault_workspace.h"

#include "core/failures.h"
#include "screens/sharing/confirm_dialog.h"
#include "screens/workspace/entry_list_model.h"
#include "screens/workspace/entry_row_delegate.h"
#include "screens/workspace/workspace_navigation.h"
#include "session/sharing_client.h"
#include "ui/compact_menu.h"
#include "ui/dialog_wait.h"
#include "ui/elided_label.h"
#include "ui/icon_button.h"
#include "ui/plain_tool_tip.h"
#include "ui/row_list.h"
#include "ui/text_button.h"
#include "ui/theme.h"
#include "vault/entry.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The kind filter's value for "no filter". The kind menu, clearFilters() and the test for showing
// the clear button all compare with or set this same id.
const QString kAll = QStringLiteral("all");

QList<FvMenuOption> kindOptions() {
    QList<FvMenuOption> options = {{kAll, QStringLiteral("Todos os tipos"), QStringLiteral("grid_view")}};
    // The length is passed because a string_view need not end in a null character.
    for (std::string_view kind : kEntryKinds)
        options.append({QString::fromLatin1(kind.data(), static_cast<qsizetype>(kind.size())), entryKindTitle(kind)});
    return options;
}

// Just 1 takes the singular: "1 acesso", but "0 acessos" and "2 acessos".
QString entryCount(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" acesso") : QStringLiteral(" acessos"));
}

} // namespace

// build() must come before the connections and the first redraw(), because redraw() uses the
// widgets without testing them. The offline flag is read from the session's state at this point
// and decides below whether the sharing data is fetched.
VaultWorkspace::VaultWorkspace(VaultSession& session, SecretClipboard& clipboard, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_clipboard(clipboard)
    , m_workspace(new Workspace(session, this))
    , m_offline(session.state().offline) {
    setObjectName(QStringLiteral("vaultWorkspace"));
    m_model = new EntryListModel([this](const Json& item) { return m_workspace->source(item); }, this);
    build();
    connect(&m_session, &VaultSession::changed, this, &VaultWorkspace::redraw);
    connect(m_workspace, &Workspace::changed, this, &VaultWorkspace::redraw);
    redraw();
    // Collections, shared items and invitations load while the personal entries already show.
    if (!m_offline) perform([this] { return m_workspace->refreshSharing(); });
}

VaultWorkspace::~VaultWorkspace() = default;

bool VaultWorkspace::isWide() const {
    return width() >= kWideWidth;
}

// Lays out navigation and content side by side. The helpers give their widgets m_content or
// m_listArea as parent, so each of those must exist before its helpers run. Texts, menu options
// and most visibility are left for redraw() to fill in.
void VaultWorkspace::build() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_navigation = new WorkspaceNavigation(this);
    row->addWidget(m_navigation);
    connect(m_navigation, &WorkspaceNavigation::scopeChosen, this, &VaultWorkspace::selectScope);
    // An empty optional asks for a new folder; chooseScopeOption() passes an existing one to edit
    // it.
    connect(m_navigation, &WorkspaceNavigation::newFolderChosen, this, [this] { newFolder(std::nullopt); });
    connect(m_navigation, &WorkspaceNavigation::inboxChosen, this, [this] { showInbox(); });
    connect(m_navigation, &WorkspaceNavigation::identityChosen, this, [this] { showIdentity(); });

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("workspaceContent"));
    auto* column = new QVBoxLayout(m_content);
    column->setSpacing(10);
    column->addWidget(buildHeader());
    column->addWidget(buildToolbar());
    column->addWidget(buildSearchArea());
    m_clearFilters = new QPushButton(QStringLiteral("Limpar filtros"), m_content);
    m_clearFilters->setObjectName(QStringLiteral("clearFilters"));
    m_clearFilters->setAccessibleName(QStringLiteral("Limpar filtros"));
    connect(m_clearFilters, &QPushButton::clicked, this, &VaultWorkspace::clearFilters);
    column->addWidget(m_clearFilters, 0, Qt::AlignLeft);
    column->addWidget(buildScopeBar());

    m_errorLine = new QLabel(m_content);
    m_errorLine->setObjectName(QStringLiteral("workspaceError"));
    m_errorLine->setProperty("role", QStringLiteral("error"));
    m_errorLine->setWordWrap(true);
    // Failures carry the server's own texts.
    m_errorLine->setTextFormat(Qt::PlainText);
    FvTheme::setTextStyle(*m_errorLine, 12);
    column->addWidget(m_errorLine);
    m_sharingNotice = new QLabel(m_content);
    m_sharingNotice->setObjectName(QStringLiteral("sharingNotice"));
    m_sharingNotice->setProperty("role", QStringLiteral("error"));
    m_sharingNotice->setTextFormat(Qt::PlainText);
    m_sharingNotice->setWordWrap(true);
    FvTheme::setTextStyle(*m_sharingNotice, 12);
    column->addWidget(m_sharingNotice);
    m_progress = new QProgressBar(m_content);
    m_progress->setObjectName(QStringLiteral("workspaceProgress"));
    // An empty range turns the bar into a busy indicator with no percentage. redraw() shows it
    // while m_busy is set.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(2);
    column->addWidget(m_progress);

    m_copied = new QLabel(QStringLiteral("Copiado"), m_content);
    m_copied->setObjectName(QStringLiteral("copiedNotice"));
    m_copied->setProperty("role", QStringLiteral("muted"));
    m_copied->hide();
    column->addWidget(m_copied);

    m_narrowCount = new QLabel(m_content);
    m_narrowCount->setObjectName(QStringLiteral("narrowCount"));
    m_narrowCount->setProperty("role", QStringLiteral("muted"));
    column->addWidget(m_narrowCount);

    m_listArea = new QStackedWidget(m_content);
    m_list = fvRowList(QStringLiteral("entryList"), QStringLiteral("Acessos"), m_model, m_listArea);
    m_list->setItemDelegate(new EntryRowDelegate(m_list));
    // Before the list's own keys: its Ctrl+C would copy the row's title.
    m_list->installEventFilter(this);
    connect(m_list, &QListView::customContextMenuRequested, this, &VaultWorkspace::showRowMenu);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The row is looked up when clicked, and a row that no longer exists gives null and opens
        // nothing.
        if (const Json* item = m_model->itemAt(index.row())) details(*item);
    });
    // Forwards one signal to the other, so activating a row, with the keyboard for instance, opens
    // it through the same handler as a click.
    connect(m_list, &QListView::activated, m_list, &QListView::clicked);
    // The order of these three calls sets the page numbers that redraw() passes to
    // setCurrentIndex(): 0 for the list, 1 for the empty state, 2 for password health.
    m_listArea->addWidget(m_list);
    m_listArea->addWidget(buildEmptyState());
    m_listArea->addWidget(buildHealthView());
    column->addWidget(m_listArea, 1);
    row->addWidget(m_content, 1);
}

QWidget* VaultWorkspace::buildHeader() {
    auto* header = new QWidget(m_content);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_caption = new QLabel(header);
    m_caption->setObjectName(QStringLiteral("scopeCaption"));
    m_caption->setProperty("role", QStringLiteral("muted"));
    FvTheme::setTextStyle(*m_caption, 10);
    // Cut again at every resize: the title is drawn before the layout gives it its width.
    m_title = new FvElidedLabel(QString(), header);
    m_title->setObjectName(QStringLiteral("scopeTitle"));
    m_title->setMinimumWidth(40);
    // Ignoring the text's own width lets a long title shrink with the window, down to the 40 pixel
    // minimum, instead of forcing the content wider.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_caption);
    texts->addWidget(m_title);
    row->addLayout(texts, 1);
    m_newEntry = new QPushButton(FvTheme::glyph(QStringLiteral("add"), 18, FvTheme::palette().onAccent),
                                 QStringLiteral("Novo acesso"), header);
    m_newEntry->setObjectName(QStringLiteral("newEntry"));
    m_newEntry->setProperty("variant", QStringLiteral("filled"));
    m_newEntry->setToolTip(QStringLiteral("Novo acesso (Ctrl+N)"));
    connect(m_newEntry, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
    row->addWidget(m_newEntry, 0, Qt::AlignBottom);
    return header;
}

QWidget* VaultWorkspace::buildToolbar() {
    auto* toolbar = new QWidget(m_content);
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Starts without options; redraw() supplies them, since folders, collections and the health
    // count change while the screen is open.
    m_navigationMenu = new FvCompactMenu(
        QStringLiteral("Cofres"), QStringLiteral("folder"), {}, m_workspace->scope(),
        [this](const QString& id) { selectScope(id); }, false, toolbar);
    m_navigationMenu->setObjectName(QStringLiteral("navigationMenu"));
    row->addWidget(m_navigationMenu);
    m_kindMenu = new FvCompactMenu(
        QStringLiteral("Tipo"), QStringLiteral("tune"), kindOptions(), kAll,
        [this](const QString& id) { setKindFilter(id); }, false, toolbar);
    m_kindMenu->setObjectName(QStringLiteral("kindMenu"));
    row->addWidget(m_kindMenu);
    m_searchToggle = fvIconButton(QStringLiteral("searchToggle"), QStringLiteral("search"),
                                  QStringLiteral("Buscar acessos"), 20, toolbar);
    connect(m_searchToggle, &QPushButton::clicked, this, [this] { setSearching(!m_searching); });
    row->addWidget(m_searchToggle);
    row->addStretch(1);
    m_wideCount = new QLabel(toolbar);
    m_wideCount->setObjectName(QStringLiteral("wideCount"));
    m_wideCount->setProperty("role", QStringLiteral("muted"));
    row->addWidget(m_wideCount);
    m_vaultOptions = new FvCompactMenu(
        QStringLiteral("Opções do cofre"), QStringLiteral("more_horiz"), {}, std::nullopt,
        [this](const QString& id) { chooseVaultOption(id); }, true, toolbar);
    m_vaultOptions->setObjectName(QStringLiteral("vaultOptions"));
    row->addWidget(m_vaultOptions);
    return toolbar;
}

QWidget* VaultWorkspace::buildSearchArea() {
    m_searchArea = new QWidget(m_content);
    m_searchArea->setObjectName(QStringLiteral("searchArea"));
    auto* row = new QHBoxLayout(m_searchArea);
    row->setContentsMargins(0, 0, 0, 0);
    m_searchField = new QLineEdit(m_searchArea);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setProperty("role", QStringLiteral("search"));
    m_searchField->setPlaceholderText(QStringLiteral("Nome, usuário ou site"));
    m_searchField->setAccessibleName(QStringLiteral("Nome, usuário ou site"));
    connect(m_searchField, &QLineEdit::returnPressed, this, &VaultWorkspace::openOnlyMatch);
    m_searchField->addAction(QIcon(FvTheme::glyph(QStringLiteral("search"), 18, FvTheme::palette().muted)),
                             QLineEdit::LeadingPosition);
    QAction* clear = m_searchField->addAction(
        QIcon(FvTheme::glyph(QStringLiteral("close"), 18, FvTheme::palette().muted)), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("clearSearch"));
    clear->setToolTip(QStringLiteral("Limpar busca"));
    clear->setText(QStringLiteral("Limpar busca"));
    // Clearing the field emits textChanged, so the query is emptied through setQuery() like any
    // other edit.
    connect(clear, &QAction::triggered, m_searchField, &QLineEdit::clear);
    connect(m_searchField, &QLineEdit::textChanged, this, &VaultWorkspace::setQuery);
    row->addWidget(m_searchField);
    // Closed means both height 0 and hidden: the height is the animation's starting point, and
    // hiding keeps the field out of the layout and the tab order.
    m_searchArea->setMaximumHeight(0);
    m_searchArea->setVisible(false);

    m_searchAnimation = new QVariantAnimation(this);
    m_searchAnimation->setDuration(kSearchAnimationMs);
    m_searchAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_searchAnimation, &QVariantAnimation::valueChanged, m_searchArea,
            [this](const QVariant& height) { m_searchArea->setMaximumHeight(height.toInt()); });
    // Hidden once the closing animation has run out, so the field is seen to shrink. m_searching
    // is tested because the same signal ends the opening animation, after which the area must
    // stay.
    connect(m_searchAnimation, &QVariantAnimation::finished, this, [this] {
        if (!m_searching) m_searchArea->setVisible(false);
    });
    return m_searchArea;
}

// One bar serves folders, collections and the trash: a caption plus either the options menu or the
// button that empties the trash. redraw() chooses between them and hides the bar in other scopes.
QWidget* VaultWorkspace::buildScopeBar() {
    m_scopeBar = new QWidget(m_content);
    m_scopeBar->setObjectName(QStringLiteral("scopeBar"));
    auto* row = new QHBoxLayout(m_scopeBar);
    row->setContentsMargins(0, 0, 0, 0);
    m_scopeCaption = new QLabel(m_scopeBar);
    m_scopeCaption->setObjectName(QStringLiteral("scopeBarCaption"));
    m_scopeCaption->setProperty("role", QStringLiteral("muted"));
    row->addWidget(m_scopeCaption, 1);
    m_scopeOptions = new FvCompactMenu(
        QStringLiteral("Gerenciar pasta"), QStringLiteral("more_vert"), {}, std::nullopt,
        [this](const QString& id) { chooseScopeOption(id); }, true, m_scopeBar);
    m_scopeOptions->setObjectName(QStringLiteral("scopeOptions"));
    row->addWidget(m_scopeOptions);
    m_emptyTrash = textButton(QStringLiteral("emptyTrash"), QStringLiteral("Esvaziar lixeira"), QString(), m_scopeBar);
    row->addWidget(m_emptyTrash);
    connect(m_emptyTrash, &QPushButton::clicked, this, [this] { emptyTrash(); });
    return m_scopeBar;
}

QWidget* VaultWorkspace::buildEmptyState() {
    auto* empty = new QWidget(m_listArea);
    empty->setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(empty);
    // Stretch 1 above and 2 below put the content a third of the way down: of 300 spare pixels,
    // 100 go above it.
    column->addStretch(1);
    auto* icon = new QLabel(empty);
    icon->setPixmap(FvTheme::glyph(QStringLiteral("folder_open"), 40, FvTheme::palette().accent));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    m_emptyTitle = new QLabel(empty);
    m_emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    FvTheme::setTextStyle(*m_emptyTitle, 15, QFont::Bold);
    column->addWidget(m_emptyTitle);
    m_emptyText = new QLabel(empty);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setProperty("role", QStringLiteral("muted"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    column->addWidget(m_emptyText);
    column->addStretch(2);
    return empty;
}

void VaultWorkspace::selectScope(const QString& scope) {
    m_workspace->selectScope(scope);
    redraw();
}

// Runs one operation with the progress bar shown and the previous error cleared. A Failure becomes
// the error line's text, which stays until another operation starts. The operation is a by-value
// parameter, so the lambda and its captures live in this coroutine's frame until the await ends; a
// reference could dangle, as callers often do not wait for the task.
QCoro::Task<void> VaultWorkspace::perform(VaultSession::Operation operation) {
    QPointer self{this};
    m_busy = true;
    m_error.clear();
    redraw();
    try {
        co_await operation();
    } catch (const Failure& failure) {
        if (self) m_error = failure.text();
    }
    // The workspace may have been destroyed during the await; from here on its members are used,
    // so this test has to come first.
    if (!self) co_return;
    m_busy = false;
    redraw();
}

// Shows a dialog and resumes with its result once it is closed. The DialogShown object lives until
// this function ends, so the session counts the dialog as open for the whole wait.
QCoro::Task<int> VaultWorkspace::dialog(QDialog* dialog) {
    QPointer<QDialog> shown = dialog;
    const VaultSession::DialogShown open(m_session);
    const int result = co_await openUntilClosed(dialog);
    // The dialog is null by now if it was destroyed along with its parent. Otherwise deletion is
    // deferred, not immediate, because callers still read the user's answers from it right after
    // this returns.
    if (shown) shown->deleteLater();
    co_return result;
}

QCoro::Task<bool> VaultWorkspace::confirm(QString title, QString text, QString button,
                                          std::optional<QString> fingerprint) {
    auto* asking = new ConfirmDialog(title, text, button, fingerprint, this);
    // Everything except an explicit acceptance, closing the window included, counts as no.
    co_return co_await dialog(asking) == QDialog::Accepted;
}

// Opens or closes the search field by animating its maximum height. Repeated calls with the same
// state return at once, so they do not restart the animation or clear the text.
void VaultWorkspace::setSearching(bool searching) {
    if (searching == m_searching) return;
    m_searching = searching;
    m_searchAnimation->stop();
    // Starts from the present height, so a toggle halfway does not jump: closing when the area has
    // grown to 15 of 40 pixels runs from 15 to 0. A hidden area counts as 0.
    m_searchAnimation->setStartValue(m_searchArea->isVisible() ? m_searchArea->maximumHeight() : 0);
    m_searchAnimation->setEndValue(searching ? m_searchArea->sizeHint().height() : 0);
    if (searching) {
        // Shown before the focus is set, since a hidden field cannot take it.
        m_searchArea->setVisible(true);
        m_searchField->setFocus(Qt::OtherFocusReason);
    } else {
        // Closing the search also drops the query: the emptied field reaches setQuery(), so no
        // invisible filter is left on the list.
        m_searchField->clear();
    }
    m_searchAnimation->start();
    redraw();
}

void VaultWorkspace::setQuery(const QString& query) {
    // An unchanged query skips the redraw, which selects the entries again and resets the list
    // model.
    if (query == m_filter.query) return;
    m_filter.query = query;
    redraw();
}

void VaultWorkspace::setKindFilter(const QString& kind) {
    m_filter.kind = kind;
    redraw();
}

void VaultWorkspace::clearFilters() {
    m_filter.kind = kAll;
    m_searchField->clear(); // empties the query too
    // Needed when just the kind was set: clearing an already empty field emits no signal, so
    // setQuery() would not redraw.
    redraw();
}

// The ids are those redraw() puts in the vault menu, and a new option needs an entry in both
// places; an id not listed here does nothing. The tasks are started without waiting, so the menu's
// callback returns at once.
void VaultWorkspace::chooseVaultOption(const QString& id) {
    if (id == u"sync")
        perform([this] { return m_workspace->refresh(); });
    else if (id == u"folder")
        newFolder(std::nullopt);
    else if (id == u"inbox")
        showInbox();
    else if (id == u"identity")
        showIdentity();
    else if (id == u"browser")
        emit browserIntegrationRequested();
    else if (id == u"import")
        importFile();
    else if (id == u"export")
        exportFile();
}

// Folder and collection are read again when the option is chosen, not when the menu was filled. If
// the scope has changed meanwhile and the pointer is null, the option does nothing.
void VaultWorkspace::chooseScopeOption(const QString& id) {
    const Json* folder = m_workspace->folder();
    const Json* collection = m_workspace->collection();
    if (id == u"edit" && folder)
        newFolder(*folder);
    else if (id == u"remove" && folder)
        remove(*folder);
    else if (id == u"share" && folder)
        share(*folder);
    else if (id == u"members" && collection)
        members(*collection);
    else if (id == u"rename" && collection)
        renameCollection(*collection);
}

void VaultWorkspace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Redrawn at each resize because crossing kWideWidth swaps the side navigation for the menu
    // and changes margins, title size, button text and which count label shows.
    redraw();
}

// The one place that turns state into what is seen. It may run at any moment, also halfway through
// an operation, so it sets each widget from the current state and does not assume what the last
// run left behind.
void VaultWorkspace::redraw() {
    // Comes first, as the scope, folder and collection read below must agree with the settled
    // list; scopeTitle() looks the title up in that same list.
    const QList<WorkspaceScope> scopes = m_workspace->settleScopes();
    const QString& scope = m_workspace->scope();
    const Json& folders = m_workspace->folders();
    const SharingClient& sharing = m_workspace->sharing();
    const Json& collections = sharing.collections();
    const Json* folder = m_workspace->folder();
    const Json* collection = m_workspace->collection();
    const bool wide = isWide();
    const int invitations = static_cast<int>(sharing.invitations().size());
    const int needingAttention = m_workspace->passwordHealth().needingAttention();
    const bool health = scope == u"health";

    m_navigation->setVisible(wide);
    // The side navigation is filled just when it is visible. Going back to wide passes through
    // resizeEvent(), which redraws and brings it up to date.
    if (wide) m_navigation->setContent({scope, folders, collections, invitations, m_offline, needingAttention});
    m_content->layout()->setContentsMargins(wide ? 28 : 16, 20, wide ? 28 : 16, 12);

    // A collection is tested before a folder. Both are null in scopes such as the trash or
    // password health, which get the general caption.
    m_caption->setText(collection ? QStringLiteral("Compartilhado")
                       : folder   ? QStringLiteral("Meu cofre / Pasta")
                                  : QStringLiteral("Seu espaço seguro"));
    FvTheme::setTextStyle(*m_title, wide ? 24 : 21, QFont::Bold);
    const QString title = scopeTitle(scope, scopes);
    m_title->setFullText(title);
    m_title->setToolTip(plainToolTip(title));
    m_newEntry->setText(wide ? QStringLiteral("Novo acesso") : QStringLiteral("Novo"));
    m_newEntry->setAccessibleName(QStringLiteral("Novo acesso"));
    const bool writable = scopeWritable(collection, sharing.sharedItems());
    // Offline the workspace is read-only: nothing there makes entries.
    m_newEntry->setVisible(!m_offline);
    // Disabled while an operation runs, and in a collection where the user may not write.
    m_newEntry->setEnabled(!m_busy && writable);

    m_navigationMenu->setVisible(!wide);
    m_navigationMenu->setTitle(folder || collection ? QStringLiteral("Pasta") : QStringLiteral("Cofres"));
    m_navigationMenu->setOptions(WorkspaceNavigation::menuOptions(folders, collections, needingAttention));
    // Set after the options are replaced, so the selection is matched against the new list.
    m_navigationMenu->setSelected(scope);
    m_kindMenu->setTitle(m_filter.kind == kAll ? QStringLiteral("Tipo") : entryKindTitle(m_filter.kind.toStdString()));
    m_kindMenu->setSelected(m_filter.kind);
    const QString searchLabel = m_searching ? QStringLiteral("Fechar busca") : QStringLiteral("Buscar acessos");
    m_searchToggle->setIcon(
        FvTheme::glyph(m_searching ? QStringLiteral("close") : QStringLiteral("search"), 20, FvTheme::palette().muted));
    m_searchToggle->setToolTip(m_searching ? searchLabel + QStringLiteral(" (Esc)")
                                           : searchLabel + QStringLiteral(" (Ctrl+F)"));
    m_searchToggle->setAccessibleName(searchLabel);

    // The list is rebuilt on each redraw. Online it has seven options; offline the three that
    // change the vault (sync, new folder, import) drop out and four remain.
    QList<FvMenuOption> vaultOptions;
    if (!m_offline) {
        vaultOptions.append({QStringLiteral("sync"), QStringLiteral("Sincronizar"), QStringLiteral("sync")});
        vaultOptions.append(
            {QStringLiteral("folder"), QStringLiteral("Nova pasta"), QStringLiteral("create_new_folder")});
    }
    vaultOptions.append(
        {QStringLiteral("inbox"), QStringLiteral("Convites recebidos (%1)").arg(invitations), QStringLiteral("inbox")});
    vaultOptions.append({QStringLiteral("identity"), QStringLiteral("Minha identidade"), QStringLiteral("badge")});
    vaultOptions.append(
        {QStringLiteral("browser"), QStringLiteral("Integração com o navegador"), QStringLiteral("extension")});
    // Moving in and out last: the everyday options keep their places.
    if (!m_offline)
        vaultOptions.append({QStringLiteral("import"), QStringLiteral("Importar…"), QStringLiteral("file_upload")});
    vaultOptions.append({QStringLiteral("export"), QStringLiteral("Exportar…"), QStringLiteral("file_download")});
    m_vaultOptions->setOptions(vaultOptions);

    m_clearFilters->setVisible(m_filter.kind != kAll || !m_filter.query.isEmpty());
    const bool trash = scope == u"trash";
    m_scopeBar->setVisible(folder || collection || trash);
    m_scopeOptions->setVisible(!trash);
    m_emptyTrash->setVisible(trash && !m_offline);
    if (trash) {
        m_scopeCaption->setText(QStringLiteral("Restaure um acesso ou exclua-o para sempre."));
        // Asks erasableTrash() and not the listed rows: the button stays disabled when the trash
        // shows entries but none of them can be erased.
        m_emptyTrash->setEnabled(!m_busy && !m_workspace->erasableTrash().empty());
    } else if (folder || collection) {
        QList<FvMenuOption> options;
        if (collection) {
            const QString permission = jsonText(*collection, "permission");
            // With "view" the caption says read-only; with other permissions it names the owner's
            // e-mail instead.
            m_scopeCaption->setText(permission == u"view"
                                        ? QStringLiteral("Compartilhado · somente leitura")
                                        : QStringLiteral("Compartilhado · ") + jsonText(*collection, "owner_email"));
            options.append({QStringLiteral("members"), QStringLiteral("Pessoas e permissões")});
            // Renaming is offered to the owner alone, while the members dialog is open to everyone
            // in the collection, also offline.
            if (permission == u"owner" && !m_offline)
                options.append({QStringLiteral("rename"), QStringLiteral("Renomear")});
        } else {
            m_scopeCaption->setText(QStringLiteral("Pasta pessoal"));
            if (!m_offline) {
                options.append({QStringLiteral("edit"), QStringLiteral("Editar pasta")});
                options.append({QStringLiteral("share"), QStringLiteral("Compartilhar")});
                options.append({QStringLiteral("remove"), QStringLiteral("Remover pasta")});
            }
        }
        m_scopeOptions->setOptions(options);
    }
    m_errorLine->setText(m_error);
    m_errorLine->setVisible(!m_error.isEmpty());
    const QString notice = unopenedNotice(collections, sharing.unopened());
    m_sharingNotice->setText(notice);
    m_sharingNotice->setVisible(!notice.isEmpty());
    m_progress->setVisible(m_busy);

    // The scope is copied into the filter just before selecting, so query, kind and scope are
    // applied together and the list cannot lag behind the title above.
    m_filter.scope = scope;
    m_listed = m_workspace->index().select(m_filter);
    // The model keeps pointers to the entries, not copies. Each redraw replaces them, which is why
    // a change of the workspace's data must lead to one before the list is used again.
    m_model->setEntries(m_listed);
    // In the health scope the number is the entries needing attention, since that page draws its
    // own rows and not m_listed.
    const int count = health ? needingAttention : static_cast<int>(m_listed.size());
    m_wideCount->setText(entryCount(count));
    m_wideCount->setVisible(wide);
    m_narrowCount->setText(entryCount(count));
    m_narrowCount->setVisible(!wide);
    const bool searched = !m_filter.query.isEmpty();
    m_emptyTitle->setText(searched ? QStringLiteral("Nenhum resultado") : QStringLiteral("Tudo no seu lugar"));
    // A search without results takes precedence over the trash text: searching in the trash says
    // that nothing matches, not that the trash is empty.
    m_emptyText->setText(searched            ? QStringLiteral("Nenhum acesso corresponde à busca.")
                         : scope == u"trash" ? QStringLiteral("Os acessos excluídos aparecem aqui.")
                                             : QStringLiteral("Adicione um acesso ou escolha outra pasta."));
    drawHealth();
    // Health is tested first, so its page shows even when the selection for that scope is empty.
    m_listArea->setCurrentIndex(health ? 2 : m_listed.empty() ? 1 : 0);
    // Emitted last, when the widgets and the model already hold the new state, so listeners can
    // read them.
    emit redrawn();
}
