#pragma once
// The details of one entry: every value as a row the person can reveal and copy, its one-time code
// counting down, its notes, and the actions it allows. It only reads the entry: it closes with the
// action chosen, and the workspace runs it.

#include "core/json.h"

#include <QDialog>

class QBoxLayout;
class SecretClipboard;

class EntryDetails : public QDialog {
    Q_OBJECT
public:
    // What the panel closes with; a close without a choice gives QDialog::Rejected.
    enum Action { Edit = 2, Delete, Share, Members, Favorite, EraseForever };

    static constexpr int kWidth = 660;
    static constexpr int kWindowMargin = 16;

    // place: where the entry lives, as its list row says it; changeable: the vault is online and
    // the entry may be changed (favourite, trash or restore, share, edit); clipboard takes the copies.
    EntryDetails(const Json& item, const QString& place, bool changeable, SecretClipboard& clipboard,
                 QWidget* parent = nullptr);

signals:
    // "Abrir" on a site: the workspace opens it, and the panel stays.
    void siteOpenRequested(const QString& address);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader(const Json& record, const QString& place);
    QWidget* buildBody(const Json& record, SecretClipboard& clipboard);
    QWidget* notesHeading(const QString& notes, SecretClipboard& clipboard, QWidget* parent);
    void buildFooter(const Json& item, bool changeable);
    void addActionButton(QWidget* button, int action);
    void placeInWindow();
    void layOutFooter();

    QList<QWidget*> m_actions; // the footer's buttons, right-aligned, wrapped when narrow
    QBoxLayout* m_footer = nullptr;
};
