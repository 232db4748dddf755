#pragma once
// The screen of the open vault: navigation of scopes, the header with "Novo acesso", the toolbar
// (type filter, search, vault options), the scope bar, the error line and the entry list. It draws
// a Workspace it owns, asks the person what each operation needs, and runs it there; it is made
// anew for each account and offline state, and offline it is read-only.

#include "session/entry_index.h"
#include "session/workspace.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class EntryListModel;
class FvCompactMenu;
class FvElidedLabel;
class PasswordHealthModel;
class QDialog;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;
class SecretClipboard;
class WorkspaceNavigation;

class VaultWorkspace : public QWidget {
    Q_OBJECT
public:
    // Windows at least this wide show the navigation column; narrower ones a navigation menu.
    static constexpr int kWideWidth = 850;
    static constexpr int kSearchAnimationMs = 160;

    // The session must hold the vault key and outlive the workspace, as must clipboard, which
    // takes every value the workspace copies.
    VaultWorkspace(VaultSession& session, SecretClipboard& clipboard, QWidget* parent = nullptr);
    ~VaultWorkspace() override;

    // Ctrl+F and Ctrl+N wherever the keyboard is in the window: whether key was one of them.
    bool handleWindowKey(const QKeyEvent& key);

    // The workspace drawn, with its operations.
    Workspace& model() const { return *m_workspace; }
    void selectScope(const QString& scope);
    // Runs an operation with the progress bar; its failure lands in the error line, never further.
    QCoro::Task<void> perform(VaultSession::Operation operation);
    // Shows dialog (taking it over) until it closes and answers its result; the session knows a
    // dialog is open meanwhile, so a lock closes it first.
    QCoro::Task<int> dialog(QDialog* dialog);
    // Asks for a confirmation; with a comparison code, only once the person ticked that they checked it.
    QCoro::Task<bool> confirm(QString title, QString text, QString button = QStringLiteral("Confirmar"),
                              std::optional<QString> fingerprint = {});

    // The entry operations (their own file): the details panel and the action chosen in it, the
    // editor for an entry or (none) a new one in the current folder or collection, and trash and
    // restore after a confirmation.
    QCoro::Task<void> details(Json item);
    QCoro::Task<void> edit(std::optional<Json> item);
    // A browser asks to save a login: "Salvar acesso para <site>?", then the editor filled in with
    // record. The record as the person saved it, or nothing; storing it is the caller's.
    QCoro::Task<std::optional<Json>> askToSaveLogin(QString site, Json record);
    QCoro::Task<void> remove(Json item);
    // The trash (its own file): one entry, or every entry there, erased for good once the person
    // confirms what will be lost.
    QCoro::Task<void> eraseForever(Json item);
    QCoro::Task<void> emptyTrash();
    // The folder dialog (its own file): creates a folder (or, ticked, a shared folder) with none,
    // renames folder otherwise.
    QCoro::Task<void> newFolder(std::optional<Json> folder);

    // The sharing flows (their own file): the account's own comparison code; the received
    // invitations, accepting one after comparing its owner's code, or declining one; moving an entry or a folder into
    // a new collection; a collection's people, from which the owner invites, releases access after
    // comparing the person's code, cancels invitations and removes people; renaming a collection.
    QCoro::Task<void> showIdentity();
    QCoro::Task<void> showInbox();
    QCoro::Task<void> share(Json item);
    QCoro::Task<void> members(Json collection);
    QCoro::Task<void> invitePerson(Json collection);
    QCoro::Task<void> renameCollection(Json collection);

    // Import and export (their own file): "Importar…" asks for a file (and a sealed export's
    // password) and shows the import preview, which imports; "Exportar…" shows the export dialog.
    QCoro::Task<void> importFile();
    QCoro::Task<void> importFrom(QString path);
    QCoro::Task<void> exportFile();

    // The items listed now, in order.
    const std::vector<const Json*>& listed() const { return m_listed; }
    bool isWide() const;

signals:
    void redrawn();
    // "Integração com o navegador" was chosen in the vault options.
    void browserIntegrationRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The workspace's keys (their own file): Ctrl+F, Escape in the search, Ctrl+N, and on the row
    // that has the keyboard's focus Ctrl+C, Ctrl+B and Delete.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildHeader();
    QWidget* buildToolbar();
    QWidget* buildSearchArea();
    QWidget* buildScopeBar();
    QWidget* buildEmptyState();
    void redraw();
    bool handleKey(const QKeyEvent& key);
    // The listed entry the keyboard is on, if any.
    const Json* currentItem() const;
    // Copies a member of item's record, saying "Copiado" a moment; nothing when it is empty.
    void copyMember(const Json& item, const char* key, bool secret);
    // Enter in the search: a search with one match opens it.
    void openOnlyMatch();
    // The right-click menu of the row at position (its own file): copy, open the site, edit,
    // favourite, move to a folder, delete.
    void showRowMenu(const QPoint& position);
    // "Saúde das senhas" (its own file): its list, drawn from the workspace's report, and the
    // right-click menu of its rows, which opens an entry or takes it out of the view ("Ignorar").
    QWidget* buildHealthView();
    void drawHealth();
    void showHealthMenu(const QPoint& position);
    void setSearching(bool searching);
    void setQuery(const QString& query);
    void setKindFilter(const QString& kind);
    void clearFilters();
    void chooseVaultOption(const QString& id);
    void chooseScopeOption(const QString& id);
    QCoro::Task<void> acceptInvitation(Json invitation);
    QCoro::Task<void> releaseAccess(Json collection, Json invitation);
    QCoro::Task<void> removeMember(Json collection, Json member);

    VaultSession& m_session;
    SecretClipboard& m_clipboard;
    Workspace* m_workspace = nullptr;
    const bool m_offline;
    std::vector<const Json*> m_listed;

    EntryFilter m_filter;
    QString m_error;
    bool m_busy = false;
    bool m_searching = false;

    WorkspaceNavigation* m_navigation = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_caption = nullptr;
    FvElidedLabel* m_title = nullptr;
    QPushButton* m_newEntry = nullptr;
    FvCompactMenu* m_navigationMenu = nullptr;
    FvCompactMenu* m_kindMenu = nullptr;
    QPushButton* m_searchToggle = nullptr;
    QLabel* m_wideCount = nullptr;
    FvCompactMenu* m_vaultOptions = nullptr;
    QWidget* m_searchArea = nullptr;
    QLineEdit* m_searchField = nullptr;
    QVariantAnimation* m_searchAnimation = nullptr;
    QPushButton* m_clearFilters = nullptr;
    QWidget* m_scopeBar = nullptr;
    QLabel* m_scopeCaption = nullptr;
    FvCompactMenu* m_scopeOptions = nullptr;
    QPushButton* m_emptyTrash = nullptr;
    QLabel* m_errorLine = nullptr;
    QLabel* m_sharingNotice = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_narrowCount = nullptr;
    QLabel* m_copied = nullptr;
    QStackedWidget* m_listArea = nullptr;
    QListView* m_list = nullptr;
    EntryListModel* m_model = nullptr;
    QListView* m_healthList = nullptr;
    PasswordHealthModel* m_healthModel = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyText = nullptr;
};
