/*
 * Draws a button from labels laid out inside a QPushButton and, on a click, builds a fresh pop-up
 * window of option rows beside it. A click leads from open(), which makes the rows, sizes and
 * places the window and fades it in, to choose(), which closes it and passes the identifier to the
 * caller's handler. The options and the selection are read only while the pop-up is built, so
 * changes made in between show at the next opening. The pop-up deletes itself on closing, and the
 * menu follows it through a guarded pointer that then turns null.
 */
#include "ui/compact_menu.h"

#include "ui/elided_label.h"
#include "ui/plain_tool_tip.h"
#include "ui/popup_accessibility.h"
#include "ui/theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kButtonMinHeight = 44;
constexpr int kButtonIconSize = 17;
constexpr int kPopupGap = 6;
// Bounds on the pop-up's width: short titles still get 200 pixels, and titles needing more than
// 360 are cut by their elided labels. A button 500 pixels wide also gets a pop-up of 360.
constexpr int kPopupMinWidth = 200;
constexpr int kPopupMaxWidth = 360;
constexpr int kOpeningMs = 160;
constexpr int kRowHeight = 44;
constexpr int kHeaderHeight = 30;
// optionRow() lays a row out with these measures and naturalPopupWidth() adds them up, so a new
// element or gap in a row has to be counted there as well.
constexpr int kRowIconSize = 18;
constexpr int kPopupMargin = 6;
constexpr int kRowMargin = 12;
constexpr int kRowSpacing = 10;

// The pop-up window under the button: closes on a press outside it, moves focus with the arrow keys.
class MenuPopup : public QFrame {
public:
    explicit MenuPopup(QWidget* button)
        : QFrame(button, Qt::Popup | Qt::FramelessWindowHint)
        , m_button(button) {
        setObjectName(QStringLiteral("fvMenuPopup"));
        // open() makes a new pop-up each time, so a closed one is not kept for reuse.
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // A press on the button that opened us only closes the pop-up; replaying it would reopen it.
        const QRect buttonArea(m_button->mapToGlobal(QPoint(0, 0)), m_button->size());
        if (buttonArea.contains(event->globalPosition().toPoint())) setAttribute(Qt::WA_NoMouseReplay);
        // The base class closes a pop-up when the press falls outside it, so the replay attribute
        // has to be set before this call.
        QFrame::mousePressEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Headers are labels that take no focus, so moving along the focus chain skips them and
        // lands on option rows.
        if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
            focusNextPrevChild(event->key() == Qt::Key_Down);
            return;
        }
        // Other keys must reach the base class, which closes a pop-up on Escape.
        QFrame::keyPressEvent(event);
    }

private:
    // Also the pop-up's parent: deleting the button deletes the pop-up, so a plain pointer is
    // enough.
    QWidget* m_button;
};

// The label is fixed to the glyph's size so that a layout gives spare width to the title instead,
// and so that width sums can count on the exact size.
QLabel* glyphLabel(const QString& ligature, int size, const QColor& color, const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(FvTheme::glyph(ligature, size, color));
    label->setFixedSize(size, size);
    return label;
}

// Where a pop-up of this size opens: under the button and from its left edge where it fits in the
// window and on the screen, otherwise above it or from its right edge, and never past the screen's
// usable area.
QPoint popupPlace(const QWidget& button, const QSize& popup) {
    // QRect's right() and bottom() name the last pixel inside, one less than left + width or top +
    // height, hence the + 1 in the sums below.
    const QRect area = button.screen()->availableGeometry();
    const QRect around(button.mapToGlobal(QPoint(0, 0)), button.size());
    const int rightEdge = qMin(area.right(), button.window()->geometry().right());
    int x = around.left();
    // For a button from 900 to 1019, a pop-up 200 wide and a right edge of 1023, 900 + 200 passes
    // 1024, so x becomes 1020 - 200 = 820 and the right edges line up.
    if (x + popup.width() > rightEdge + 1) x = around.right() + 1 - popup.width();
    int y = around.bottom() + 1 + kPopupGap;
    if (y + popup.height() > area.bottom() + 1) {
        // A button with its top at 700 and a pop-up 300 tall give 700 - 6 - 300 = 394. If that
        // lies above the usable area, y stays below the button and the clamp further down moves it
        // up.
        const int above = around.top() - kPopupGap - popup.height();
        if (above >= area.top()) y = above;
    }
    // The inner qMax keeps the upper bound from falling under the lower one when the pop-up is
    // larger than the area; it is then pinned to the left or top edge.
    x = qBound(area.left(), x, qMax(area.left(), area.right() + 1 - popup.width()));
    y = qBound(area.top(), y, qMax(area.top(), area.bottom() + 1 - popup.height()));
    return {x, y};
}

} // namespace

FvCompactMenu::FvCompactMenu(const QString& title, const QString& icon, QList<FvMenuOption> options,
                             std::optional<QString> selected, SelectedHandler onSelected, bool iconOnly,
                             QWidget* parent)
    : QPushButton(parent)
    , m_options(std::move(options))
    , m_selected(std::move(selected))
    , m_onSelected(std::move(onSelected))
    , m_title(new FvElidedLabel(title, this)) {
    fvMarkOpensPopup(this);
    const FvPalette& palette = FvTheme::palette();
    setMinimumHeight(kButtonMinHeight);
    // Inside a dialog, Enter belongs to the dialog's own button, not to this menu.
    setAutoDefault(false);
    auto* row = new QHBoxLayout(this);
    const int padding = iconOnly ? 10 : 12;
    row->setContentsMargins(padding, 0, padding, 0);
    row->setSpacing(8);
    row->addWidget(glyphLabel(icon, kButtonIconSize, palette.muted, QStringLiteral("icon"), this));
    m_title->setObjectName(QStringLiteral("title"));
    row->addWidget(m_title, 1);
    QLabel* arrow =
        glyphLabel(QStringLiteral("arrow_drop_down"), kRowIconSize, palette.muted, QStringLiteral("arrow"), this);
    row->addWidget(arrow);
    // A hidden label takes no room in the layout, so an icon-only button shrinks to 10 + 17 + 10 =
    // 37 pixels wide, while setTitle() can still write to the label.
    m_title->setVisible(!iconOnly);
    arrow->setVisible(!iconOnly);
    // The labels only draw; presses belong to the button.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTitle(title);
    connect(this, &QPushButton::clicked, this, &FvCompactMenu::open);
}

// The QPushButton's own text stays empty, so the accessible name has to be set here. The layout's
// size hint depends on the title, so the parent layout is told to ask again.
void FvCompactMenu::setTitle(const QString& title) {
    m_title->setFullText(title);
    setToolTip(plainToolTip(title));
    setAccessibleName(title);
    updateGeometry();
}

// Replaces the stored list only. A pop-up already open keeps its rows, each of which holds its own
// copy of its identifier.
void FvCompactMenu::setOptions(QList<FvMenuOption> options) {
    m_options = std::move(options);
}

void FvCompactMenu::setSelected(std::optional<QString> selected) {
    m_selected = std::move(selected);
}

// QPushButton would measure its own text and icon, which are unset here, so both size hints come
// from the inner layout, with the button's minimum height as a floor.
QSize FvCompactMenu::sizeHint() const {
    return layout()->sizeHint().expandedTo(QSize(0, kButtonMinHeight));
}

QSize FvCompactMenu::minimumSizeHint() const {
    return layout()->minimumSize().expandedTo(QSize(0, kButtonMinHeight));
}

void FvCompactMenu::open() {
    // A closed pop-up may exist until its deferred deletion runs, so the pointer alone does not
    // tell whether one is open.
    if (m_options.isEmpty() || (m_popup && m_popup->isVisible())) return;
    auto* popup = new MenuPopup(this);
    m_popup = popup;
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(kPopupMargin, kPopupMargin, kPopupMargin, kPopupMargin);
    column->setSpacing(0);
    QWidget* focusRow = nullptr;
    for (const FvMenuOption& option : std::as_const(m_options)) {
        QWidget* row = optionRow(option, popup);
        column->addWidget(row);
        // Focus goes to the first row that can be chosen unless a later one is the selected
        // option, which replaces it. With headers only, it stays null and no row is focused.
        if (!option.isHeader() && (!focusRow || option.id() == m_selected)) focusRow = row;
    }

    const int widest = qMax(this->width(), naturalPopupWidth());
    // The screen's width is applied last, so it wins even over the 200 pixel minimum on a very
    // narrow screen.
    const int width = qMin(qBound(kPopupMinWidth, widest, kPopupMaxWidth), screen()->availableGeometry().width());
    popup->resize(width, popup->sizeHint().height());
    // The place depends on the final size, so the resize has to come first.
    popup->move(popupPlace(*this, popup->size()));
    // The fade runs inside the window, so it works on platforms without window opacity.
    auto* fade = new QGraphicsOpacityEffect(popup);
    fade->setOpacity(0.0);
    popup->setGraphicsEffect(fade);
    popup->show();
    if (focusRow) focusRow->setFocus(Qt::PopupFocusReason);

    auto* opening = new QPropertyAnimation(fade, "opacity", popup);
    opening->setDuration(kOpeningMs);
    opening->setStartValue(0.0);
    opening->setEndValue(1.0);
    opening->setEasingCurve(QEasingCurve::OutCubic);
    // An effect left in place would redraw the whole pop-up off screen on every change.
    connect(opening, &QPropertyAnimation::finished, popup, [popup] { popup->setGraphicsEffect(nullptr); });
    opening->start(QAbstractAnimation::DeleteWhenStopped);
}

int FvCompactMenu::naturalPopupWidth() const {
    // The popup's margins, a row's margins, and room for an icon and the check mark with their gaps.
    constexpr int kAroundTitle = 2 * kPopupMargin + 2 * kRowMargin + 2 * (kRowIconSize + kRowSpacing);
    int widest = 0;
    for (const FvMenuOption& option : m_options)
        widest = qMax(widest, fontMetrics().horizontalAdvance(option.title()));
    // The constant comes to 12 + 24 + 56 = 92, counting an icon and a check mark for each title
    // whether shown or not. A widest title of 150 pixels gives 242.
    return widest + kAroundTitle;
}

QWidget* FvCompactMenu::optionRow(const FvMenuOption& option, QWidget* parent) {
    const FvPalette& palette = FvTheme::palette();
    if (option.isHeader()) {
        auto* header = new FvElidedLabel(option.title(), parent);
        header->setProperty("role", QStringLiteral("menuHeader"));
        header->setFixedHeight(kHeaderHeight);
        header->setContentsMargins(kRowMargin, 0, kRowMargin, 0);
        return header;
    }

    // Headers have returned above, so the identifier is present. The copy lets the click handler
    // outlive a change of the option list.
    const QString id = *option.id();
    // With nothing selected, m_selected is empty and matches no row, not even one whose identifier
    // is the empty text.
    const bool selected = option.id() == m_selected;
    auto* row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("option:") + id);
    row->setAccessibleName(option.title());
    row->setProperty("role", QStringLiteral("menuRow"));
    row->setProperty("selected", selected);
    row->setFixedHeight(kRowHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(kRowMargin, 0, kRowMargin, 0);
    line->setSpacing(kRowSpacing);
    if (!option.icon().isEmpty())
        line->addWidget(glyphLabel(option.icon(), kRowIconSize, selected ? palette.accent : palette.muted,
                                   QStringLiteral("icon"), row));
    auto* title = new FvElidedLabel(option.title(), row);
    title->setObjectName(QStringLiteral("title"));
    if (selected) title->setProperty("role", QStringLiteral("accent"));
    line->addWidget(title, 1);
    if (selected)
        line->addWidget(
            glyphLabel(QStringLiteral("check"), kRowIconSize, palette.accent, QStringLiteral("check"), row));
    // This must follow the adding of the labels, since it reaches only children that exist; a
    // label left out would take clicks meant for the row.
    for (QWidget* child : row->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(row, &QPushButton::clicked, this, [this, id] { choose(id); });
    return row;
}

void FvCompactMenu::choose(const QString& id) {
    // The handler may redraw by replacing this menu, so nothing of ours is touched after it runs.
    const SelectedHandler handler = m_onSelected;
    // The pop-up is hidden before the handler runs, but its deletion waits for the event loop, so
    // the row whose click led here is not destroyed by the close itself.
    if (m_popup) m_popup->close();
    if (handler) handler(id);
}
