// The workspace's keys: Ctrl+F opens the search and Escape closes it, Ctrl+N makes a new entry,
// and on the row the keyboard is on Ctrl+C copies the password, Ctrl+B the user name and Delete
// moves the entry to the trash after the usual confirmation.

#include "screens/workspace/entry_list_model.h"
#include "screens/workspace/vault_workspace.h"
#include "ui/secret_clipboard.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kCopiedNoticeMs = 1500;

} // namespace

// A key that handleKey turns down goes on to QWidget, whose default handling ignores it so that
// the parent widget can try it.
void VaultWorkspace::keyPressEvent(QKeyEvent* event) {
    if (handleKey(*event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

// Sees the list's key presses before the list does. Without this the list view would answer Ctrl+C
// itself by copying the row's displayed text instead of the password. Returning true ends
// delivery; keys that handleKey declines, such as the arrows, still reach the list.
bool VaultWorkspace::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent&>(*event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

// Lets through just the two shortcuts that need no current row. Ctrl+C or Delete coming by this
// path is refused, so it keeps its ordinary meaning in whichever widget has the focus.
bool VaultWorkspace::handleWindowKey(const QKeyEvent& key) {
    return (key.matches(QKeySequence::Find) || key.matches(QKeySequence::New)) && handleKey(key);
}

// Returns true when the key is used up. Search, Escape and new entry are tested before
// currentItem() because they must work with no row selected; everything below that call acts on
// the current row.
bool VaultWorkspace::handleKey(const QKeyEvent& key) {
    if (key.matches(QKeySequence::Find)) {
        setSearching(true);
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    if (key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier && m_searching) {
        setSearching(false);
        m_list->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    if (key.matches(QKeySequence::New)) {
        // With the button hidden or disabled the key is still consumed, but no editor opens.
        if (m_newEntry->isVisible() && m_newEntry->isEnabled()) edit(std::nullopt);
        return true;
    }
    const Json* item = currentItem();
    if (!item) return false;
    if (key.matches(QKeySequence::Copy)) {
        copyMember(*item, "password", true);
        return true;
    }
    // Comparing the whole combination demands Ctrl alone: Ctrl+Shift+B does not match.
    if (key.keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_B)) {
        copyMember(*item, "username", false);
        return true;
    }
    if (key.matches(QKeySequence::Delete) && !m_offline && Workspace::editable(*item)) {
        remove(*item);
        return true;
    }
    return false;
}

// Gives null when no row is current or the list is hidden, so the row keys do nothing while
// another view is in its place.
const Json* VaultWorkspace::currentItem() const {
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() && m_list->isVisible() ? m_model->itemAt(current.row()) : nullptr;
}

// An empty or absent member leaves the clipboard as it was and shows no notice.
void VaultWorkspace::copyMember(const Json& item, const char* key, bool secret) {
    const QString value = jsonText(jsonMember(item, "data"), key);
    if (value.isEmpty()) return;
    if (secret)
        m_clipboard.copySecret(value);
    else
        m_clipboard.copyText(value);
    m_copied->show();
    // The label is the timer's context object, so the pending hide is dropped if the label is
    // destroyed first.
    QTimer::singleShot(kCopiedNoticeMs, m_copied, &QWidget::hide);
}

// Acts on exactly one listed entry; with none or with two it does nothing.
void VaultWorkspace::openOnlyMatch() {
    if (m_listed.size() == 1) details(*m_listed.front());
}
