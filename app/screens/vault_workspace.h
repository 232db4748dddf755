#pragma once
// The screen of the open vault: navigation of scopes, the header with "Novo acesso", the toolbar
// (type filter, search, vault options), the scope bar, the error line and the entry list. It reads
// the session's items, owns the sharing client, and is made anew for each account and offline
// state; offline it is read-only.

#include "session/entry_index.h"
#include "session/vault_session.h"
#include "session/workspace_scopes.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class EntryListModel;
class FvCompactMenu;
class FvElidedLabel;
class QDialog;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;
class SharingClient;
class WorkspaceNavigation;

class VaultWorkspace : public QWidget {
    Q_OBJECT
public:
    // Windows at least this wide show the navigation column; narrower ones a navigation menu.
    static constexpr int kWideWidth = 850;
    static constexpr int kSearchAnimationMs = 160;

    // The session must hold the vault key and outlive the workspace.
    explicit VaultWorkspace(VaultSession& session, QWidget* parent = nullptr);
    ~VaultWorkspace() override;

    void selectScope(const QString& scope);
    // Syncs the vault, then (online) reloads the shared collections. Failures pass to the caller.
    QCoro::Task<void> refresh();
    // Runs an operation with the progress bar; its failure lands in the error line, never further.
    QCoro::Task<void> perform(VaultSession::Operation operation);
    // Shows dialog (taking it over) until it closes and answers its result; the session knows a
    // dialog is open meanwhile, so a lock closes it first.
    QCoro::Task<int> dialog(QDialog* dialog);
    // Asks for a confirmation; with a comparison code, only once the person ticked that they checked it.
    QCoro::Task<bool> confirm(QString title, QString text, QString button = QStringLiteral("Confirmar"),
                              std::optional<QString> fingerprint = {});

    // The entry operations (their own file): the details panel and the action chosen in it, the
    // editor for an entry or (none) a new one in the current folder or collection, trash and
    // restore, and storing a record in the personal vault or a shared collection.
    QCoro::Task<void> details(Json item);
    QCoro::Task<void> edit(std::optional<Json> item);
    // Whether an entry may be changed: personal ones always, shared ones unless view-only.
    static bool editable(const Json& item);
    QCoro::Task<void> remove(Json item);
    // Stores record over item (or as a new entry) in item's collection, else in cid, else in the
    // personal vault. Failures pass to the caller.
    QCoro::Task<void> persist(Json record, std::optional<Json> item, std::optional<QString> cid, bool deleted = false);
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

    const Json& personal() const { return m_index.personal(); }
    const Json& folders() const { return m_index.folders(); }
    const Json* folder() const;
    const Json* collection() const;
    const QString& scope() const { return m_scope; }
    // The items listed now, in order.
    const std::vector<const Json*>& listed() const { return m_listed; }
    // Where an entry lives, as its row shows it.
    QString source(const Json& item) const;
    bool isWide() const;

signals:
    void redrawn();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    QWidget* buildHeader();
    QWidget* buildToolbar();
    QWidget* buildSearchArea();
    QWidget* buildScopeBar();
    QWidget* buildEmptyState();
    void redraw();
    void reindexIfChanged();
    void setSearching(bool searching);
    void setQuery(const QString& query);
    void setKindFilter(const QString& kind);
    void clearFilters();
    void chooseVaultOption(const QString& id);
    void chooseScopeOption(const QString& id);
    QCoro::Task<void> refreshSharing();
    QCoro::Task<void> saveFolder(QString name, bool shared, std::optional<Json> folder);
    QCoro::Task<void> acceptInvitation(Json invitation);
    QCoro::Task<void> answerInvitation(Json owner, Json invitation);
    QCoro::Task<void> declineInvitation(QString invitationId);
    // A new collection of source (or an empty one), shown once the refresh after it knows it.
    QCoro::Task<void> createCollection(QString title, std::optional<Json> source);
    QCoro::Task<void> releaseAccess(Json collection, Json invitation);
    QCoro::Task<void> grantAccess(Json person, Json collection, Json invitation);
    QCoro::Task<void> removeMember(Json collection, Json member);
    QCoro::Task<void> revokeMember(Json collection, Json member);
    QCoro::Task<void> saveName(Json collection, QString name);
    // A sharing call whose answer is not needed, then the collections again.
    QCoro::Task<void> callAndReload(QString path, QString method, std::optional<Json> body);
    // Remembers identity as the person confirmed, unless their trust entry holds another one, which
    // fails with changed.
    QCoro::Task<void> trust(Json identity, QString changed);

    VaultSession& m_session;
    const bool m_offline;
    SharingClient* m_sharing = nullptr;
    EntryIndex m_index;
    std::optional<quint64> m_indexedGeneration; // of the session's items the index was built from
    std::vector<const Json*> m_listed;

    QString m_scope = QStringLiteral("all");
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
    QLabel* m_errorLine = nullptr;
    QLabel* m_sharingNotice = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_narrowCount = nullptr;
    QStackedWidget* m_listArea = nullptr;
    QListView* m_list = nullptr;
    EntryListModel* m_model = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyText = nullptr;
};
