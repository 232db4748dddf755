/*
 * Supplies accessible interfaces for marked buttons and for the pop-up windows they own. Marking a
 * button sets a property on it, and a factory installed once reads that property, on the widget
 * itself or on its parent, to choose the interface. The button then lists its open pop-ups as
 * children and each pop-up of our own names the button as its parent, so the tree can be walked
 * both ways.
 */
#include "ui/popup_accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QMenu>

namespace {

constexpr const char* kOpensPopup = "fvOpensPopup";

// Searched afresh on each call, so the children and the expanded state follow the windows as they
// open and close, with no list to keep up to date.
QList<QWidget*> openPopups(const QWidget* button) {
    QList<QWidget*> popups;
    for (QWidget* child : button->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow() && child->isVisible()) popups.append(child);
    return popups;
}

class PopupButtonAccessible : public QAccessibleWidget {
public:
    explicit PopupButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    int childCount() const override { return QAccessibleWidget::childCount() + openPopups(widget()).size(); }

    // Open pop-ups are numbered after the children the base class reports. With two of those and
    // one pop-up, index 2 gives the pop-up and index 3 gives null.
    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleWidget::childCount();
        if (index < own) return QAccessibleWidget::child(index);
        const QList<QWidget*> popups = openPopups(widget());
        return index - own < popups.size() ? QAccessible::queryAccessibleInterface(popups.at(index - own)) : nullptr;
    }

    // The inverse of child, so both must use the same offset. A null child returns before its
    // object is read.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int own = QAccessibleWidget::indexOfChild(child);
        if (own >= 0 || !child) return own;
        const int popup = openPopups(widget()).indexOf(qobject_cast<QWidget*>(child->object()));
        return popup < 0 ? -1 : QAccessibleWidget::childCount() + popup;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        // Exactly one of expanded and collapsed is set, depending on whether a pop-up is visible
        // now.
        state.expanded = !openPopups(widget()).isEmpty();
        state.collapsed = !state.expanded;
        return state;
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& action) override {
        // click() emits clicked, the signal on which the button opens its pop-up. A press on a
        // disabled button goes to the base class instead.
        if (action == pressAction() && widget()->isEnabled())
            static_cast<QAbstractButton*>(widget())->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

// A pop-up of our own drawing reads as a menu; Qt's menus keep their own interface.
class PopupAccessible : public QAccessibleWidget {
public:
    explicit PopupAccessible(QWidget* popup)
        : QAccessibleWidget(popup, QAccessible::PopupMenu) {}

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(widget()->parentWidget());
    }

    QString text(QAccessible::Text t) const override {
        // The pop-up borrows its button's accessible name. The factory makes this interface only
        // for a window whose parent is marked, so the parent is used without a check.
        if (t == QAccessible::Name) return widget()->parentWidget()->accessibleName();
        return QAccessibleWidget::text(t);
    }
};

bool opensPopup(const QObject* object) {
    return object && object->property(kOpensPopup).toBool();
}

// Returning null leaves the object to Qt's other factories. The cast to QAbstractButton relies on
// the property being set only by fvMarkOpensPopup, whose parameter is a button.
QAccessibleInterface* popupInterfaces(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (opensPopup(widget)) return new PopupButtonAccessible(static_cast<QAbstractButton*>(widget));
    if (widget->isWindow() && opensPopup(widget->parentWidget()) && !qobject_cast<QMenu*>(widget))
        return new PopupAccessible(widget);
    return nullptr;
}

} // namespace

void fvMarkOpensPopup(QAbstractButton* button) {
    // A static initialiser runs once, so marking many buttons installs a single factory.
    static const bool installed = [] {
        QAccessible::installFactory(popupInterfaces);
        return true;
    }();
    Q_UNUSED(installed);
    // The mark has to be set before the query below, because the factory reads it. Marking a
    // button twice keeps the interface it already has.
    button->setProperty(kOpensPopup, true);
    // An interface is made and kept the first time anything asks for one, and naming a widget asks:
    // one made before the mark is dropped, so the next question makes ours.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(button);
    if (!dynamic_cast<PopupButtonAccessible*>(made)) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}
