#pragma once
// The workspace's navigation column in wide windows: the fixed scopes, the person's folders and
// shared collections in collapsible groups, received invitations, the trash and the identity.

#include "core/json.h"
#include "ui/menu_option.h"

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

class WorkspaceNavigation : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 216;

    struct Content {
        QString scope;
        Json folders;     // live folder items, in the vault's order
        Json collections; // the sharing client's collections
        int invitations = 0;
        bool offline = false;
        int needingAttention = 0; // entries "Saúde das senhas" lists
        bool operator==(const Content&) const = default;
    };

    explicit WorkspaceNavigation(QWidget* parent = nullptr);

    // Rebuilds the rows when anything they show changed; keeps the groups' expanded state.
    void setContent(Content content);

    // The same navigation as options of the narrow layout's compact menu.
    // "Saúde das senhas", with the number of entries that need attention when there are any.
    static QString healthTitle(int needingAttention);
    static QList<FvMenuOption> menuOptions(const Json& folders, const Json& collections, int needingAttention);

signals:
    void scopeChosen(const QString& scope);
    void inboxChosen();
    void identityChosen();
    void newFolderChosen();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    // A count above 0 shows at the row's right.
    QWidget* row(const QString& id, const QString& icon, const QString& title, QWidget* parent, int count = 0);
    QWidget* group(const QString& key, const QString& caption, bool expandedAtFirst, QList<QWidget*> rows);

    Content m_content;
    bool m_built = false;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_holder = nullptr;
    QMap<QString, bool> m_expanded; // by group caption, once the person toggled it
};
