/*
 * Drives the shared widgets through real clicks, keys and accessibility actions, then reads back
 * what a person or a screen reader would get. Child widgets are found by object name ("title",
 * "check", "value", "copy"), so those names are part of what the widgets must keep. The menu tests
 * go through MenuFixture, which opens the pop-up and records the identifiers reported to its
 * callback. The secret rows write to the real application clipboard, and where clearing matters
 * their SecretClipboard runs on a virtual timer, so a delay passes without waiting. Everything
 * needs a running QApplication, and the ring test also needs a window that can become active.
 */
#include "fixtures/equal_advances.h"
#include "fixtures/qt_printers.h"
#include "fixtures/shown_as_typed.h"
#include "fixtures/virtual_idle_timer.h"
#include "ui/compact_menu.h"
#include "ui/elided_label.h"
#include "ui/plain_tool_tip.h"
#include "ui/row_list.h"
#include "ui/secret_clipboard.h"
#include "ui/secret_value.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A menu as a caller builds it, recording every choice it reports.
struct MenuFixture {
    // The callback captures this and writes to chosen, so a fixture has to stay where it was
    // built; a copied or moved one would report into the old object.
    MenuFixture(QList<FvMenuOption> options, std::optional<QString> selected, bool iconOnly = false)
        : menu(
              QStringLiteral("Pasta"), QStringLiteral("folder"), std::move(options), std::move(selected),
              [this](const QString& id) { chosen.push_back(id); }, iconOnly) {
        menu.resize(240, 44);
        menu.show();
    }
    // Returns whatever popup() holds after the click, which is null for a menu with no options, so
    // callers check it before using it.
    QWidget* open() {
        QTest::mouseClick(&menu, Qt::LeftButton);
        return menu.popup();
    }
    // Rows are named "option:" plus their identifier, so the row with the empty identifier is
    // found as plain "option:". Call open() first: popup() is dereferenced without a check.
    QPushButton* row(const QString& id) const { return menu.popup()->findChild<QPushButton*>("option:" + id); }

    // Declared before menu so that it is built first and destroyed last, and the callback has a
    // live vector for as long as the menu exists.
    std::vector<QString> chosen;
    FvCompactMenu menu;
};

// One header and two choices, the first with an empty identifier. Tests that count rows expect
// two, because the header is a label and not a button.
QList<FvMenuOption> folderOptions() {
    return {FvMenuOption::header(QStringLiteral("Pastas")),
            FvMenuOption(QString(), QStringLiteral("Sem pasta"), QStringLiteral("folder_off")),
            FvMenuOption(QStringLiteral("f1"), QStringLiteral("Trabalho"), QStringLiteral("folder"))};
}

TEST(FvCompactMenu, SelectionMatchingNothingHighlightsNoRow) {
    // "gone" is the identifier of no option, as when a selected folder has since been deleted. It
    // must not fall back to marking the first row or the one with the empty identifier.
    MenuFixture fixture(folderOptions(), QStringLiteral("gone"));
    QWidget* popup = fixture.open();
    ASSERT_TRUE(popup && popup->isVisible());
    const auto rows = popup->findChildren<QPushButton*>();
    ASSERT_EQ(rows.size(), 2);
    for (QPushButton* row : rows)
        EXPECT_FALSE(row->property("selected").toBool()) << row->objectName().toStdString();
    EXPECT_FALSE(popup->findChild<QLabel*>("check"));
}

TEST(FvCompactMenu, SelectedRowIsMarkedAndChoosingReportsTheIdAndCloses) {
    MenuFixture fixture(folderOptions(), QStringLiteral("f1"));
    QWidget* popup = fixture.open();
    ASSERT_TRUE(popup);
    // The pop-up starts 6 pixels under the button: with the button's top at 100 and its height 44,
    // the pop-up's top is at 150.
    EXPECT_EQ(popup->y(), fixture.menu.mapToGlobal(QPoint(0, fixture.menu.height())).y() + 6);
    EXPECT_GE(popup->width(), 200);
    EXPECT_LE(popup->width(), 360);
    EXPECT_TRUE(fixture.row("f1")->property("selected").toBool());
    EXPECT_TRUE(fixture.row("f1")->findChild<QLabel*>("check"));
    EXPECT_FALSE(fixture.row("")->findChild<QLabel*>("check"));

    // The empty identifier is an ordinary choice, not a header.
    QTest::mouseClick(fixture.row(""), Qt::LeftButton);
    // The braces make a vector holding one empty string, not an empty vector, so this proves that
    // the choice was reported, and exactly once.
    EXPECT_EQ(fixture.chosen, std::vector<QString>{QString()});
    EXPECT_FALSE(popup->isVisible());
}

TEST(FvCompactMenu, HeadersAreNeverChosenAndClosingChoosesNothing) {
    MenuFixture fixture(folderOptions(), std::nullopt);
    QWidget* popup = fixture.open();
    ASSERT_TRUE(popup);
    // The header is a bare label directly in the pop-up, while the other labels sit inside row
    // buttons; the lookup without a name relies on reaching the header first.
    auto* header = popup->findChild<QLabel*>();
    ASSERT_TRUE(header);
    // Neither a click nor Return on a header may count as a choice, and neither may close the
    // pop-up.
    QTest::mouseClick(header, Qt::LeftButton);
    QTest::keyClick(header, Qt::Key_Return);
    EXPECT_TRUE(popup->isVisible());
    popup->close();
    EXPECT_TRUE(fixture.chosen.empty());
}

TEST(FvCompactMenu, ThePopUpStaysOnTheScreenAndShowsWholeTitlesNearItsEdges) {
    QList<FvMenuOption> options = folderOptions();
    // A long title makes the pop-up wide, so squeezing it at a screen edge would show as a cut
    // title in the check below.
    options.append(FvMenuOption(QStringLiteral("f2"), QStringLiteral("Convites recebidos de outras pessoas"),
                                QStringLiteral("mail")));
    // The available area leaves out panels and docks and need not start at 0,0, which is why each
    // place is added to its top-left corner.
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    // The places put a 60 by 44 button flush with an edge. In an area 1920 wide the right-edge
    // button starts at 1860 and ends where the area does. At height - 44 nothing is left below the
    // button, so the pop-up has to open above it.
    const struct {
        const char* where;
        QPoint place; // of the button's top-left corner, from the screen's
        bool opensAbove;
    } cases[] = {
        {"top-left", {0, 0}, false},
        {"right edge", {area.width() - 60, 100}, false},
        {"bottom edge", {100, area.height() - 44}, true},
        {"bottom-right corner", {area.width() - 60, area.height() - 44}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        MenuFixture fixture(options, std::nullopt, true);
        // Replaces the fixture's width of 240. These two numbers must match the 60 and 44
        // subtracted in the cases, or the button would no longer touch the edges.
        fixture.menu.resize(60, 44);
        fixture.menu.move(area.topLeft() + c.place);
        QWidget* popup = fixture.open();
        ASSERT_TRUE(popup);
        EXPECT_TRUE(area.contains(popup->geometry())) << popup->geometry().x() << "," << popup->geometry().y();
        EXPECT_EQ(popup->y() < fixture.menu.y(), c.opensAbove);
        // text() is what the label shows and fullText() what it was given, so they are equal only
        // when nothing was cut.
        for (const FvElidedLabel* title : popup->findChildren<FvElidedLabel*>("title"))
            EXPECT_EQ(title->text(), title->fullText());
        popup->close();
    }
}

// Here the window's edge decides, not the screen's: even a pop-up 360 wide would end at 20 + 330 +
// 360 = 710 from the left of the available area, which fits on ordinary screens.
TEST(FvCompactMenu, NearTheWindowsRightEdgeThePopUpOpensFromTheButtonsRightEdge) {
    QWidget window;
    window.setGeometry(QApplication::primaryScreen()->availableGeometry().topLeft().x() + 20,
                       QApplication::primaryScreen()->availableGeometry().topLeft().y() + 20, 400, 300);
    // Declared after window, its parent, so it is destroyed first and detaches itself; in the
    // other order the parent would try to delete an object on the stack.
    FvCompactMenu menu(QStringLiteral("Opções do cofre"), QStringLiteral("more_horiz"), folderOptions(), std::nullopt,
                       [](const QString&) {}, true, &window);
    // The button covers x 330 to 389 of a window 400 wide. A pop-up at least 200 wide that started
    // at 330 would run past the window's right edge.
    menu.setGeometry(330, 10, 60, 44);
    window.show();
    QTest::mouseClick(&menu, Qt::LeftButton);
    ASSERT_TRUE(menu.popup());
    // QRect::right() is x + width - 1, the last pixel inside, so the button's side is taken at
    // width() - 1 as well.
    EXPECT_EQ(menu.popup()->geometry().right(), menu.mapToGlobal(QPoint(menu.width() - 1, 0)).x());
    menu.popup()->close();
}

TEST(FvCompactMenu, EmptyMenuOpensNothing) {
    MenuFixture fixture({}, std::nullopt);
    // No pop-up is handed back, and the next check makes sure that no other one was left holding
    // the input.
    EXPECT_FALSE(fixture.open());
    EXPECT_FALSE(QApplication::activePopupWidget());
}

TEST(FvCompactMenu, IconOnlyShowsTheIconAloneAndKeepsTheTitleAsTooltip) {
    MenuFixture fixture(folderOptions(), std::nullopt, true);
    // The title and arrow labels still exist in this mode and are only hidden, so the lookups
    // below find them. With no text on the button, the tooltip and the accessible name have to
    // carry the title.
    EXPECT_TRUE(fixture.menu.findChild<QLabel*>("icon")->isVisible());
    EXPECT_FALSE(fixture.menu.findChild<QLabel*>("title")->isVisible());
    EXPECT_FALSE(fixture.menu.findChild<QLabel*>("arrow")->isVisible());
    EXPECT_EQ(shownToolTip(fixture.menu.toolTip()), QStringLiteral("Pasta"));
    EXPECT_EQ(fixture.menu.accessibleName(), QStringLiteral("Pasta"));
}

// What a screen reader reaches: the pop-up under the button in the accessibility tree, its options
// pressable by name, and the button opening it by its own action.
TEST(FvCompactMenu, ThePopUpIsTheButtonsAccessibleChildAndOpensAndChoosesThroughActions) {
    MenuFixture fixture(folderOptions(), std::nullopt);
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(&fixture.menu);
    ASSERT_TRUE(button);
    // Counted while closed, so the number is also the index the pop-up must take once it joins as
    // the last child.
    const int closedChildren = button->childCount();
    EXPECT_FALSE(button->state().expanded);

    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(fixture.menu.popup() && fixture.menu.popup()->isVisible());
    ASSERT_EQ(button->childCount(), closedChildren + 1);
    EXPECT_TRUE(button->state().expanded);
    QAccessibleInterface* popup = button->child(closedChildren);
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->role(), QAccessible::PopupMenu);
    EXPECT_EQ(popup->text(QAccessible::Name), QStringLiteral("Pasta"));
    // The link has to agree in both directions: the button lists the pop-up as a child, and the
    // pop-up names the button as its parent at that same index.
    EXPECT_EQ(popup->parent()->object(), &fixture.menu);
    EXPECT_EQ(button->indexOfChild(popup), closedChildren);

    // Looked up by accessible name, as a screen reader would do, because the header is among the
    // pop-up's children and fixed positions would depend on it.
    QAccessibleInterface* option = nullptr;
    for (int i = 0; i < popup->childCount(); ++i)
        if (popup->child(i)->text(QAccessible::Name) == QStringLiteral("Trabalho")) option = popup->child(i);
    ASSERT_TRUE(option);
    option->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); // an animated click
    // An animated click fires from a timer after the button has been drawn pressed, so the choice
    // arrives only once the event loop has run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fixture.chosen.empty(); }));
    EXPECT_EQ(fixture.chosen, std::vector<QString>{QStringLiteral("f1")});
    // Choosing closes the pop-up, which must also leave the accessibility tree, or a reader could
    // still walk into it.
    EXPECT_EQ(button->childCount(), closedChildren);
}

TEST(FvRowList, ARowsAccessibleActionOpensItAndSelectsNothing) {
    QStringListModel model({QStringLiteral("Banco"), QStringLiteral("Correio")});
    QWidget window;
    QListView* list = fvRowList(QStringLiteral("rows"), QStringLiteral("Acessos"), &model, &window);
    window.show();
    QSignalSpy opened(list, &QListView::activated);
    QAccessibleTableInterface* rows = QAccessible::queryAccessibleInterface(list)->tableInterface();
    ASSERT_TRUE(rows);
    // Row 1, column 0 is "Correio". The second row is used so that an action that always opened
    // the first row would fail.
    QAccessibleInterface* row = rows->cellAt(1, 0);
    ASSERT_TRUE(row && row->actionInterface());
    // The action is taken by position rather than by name, so the test does not depend on what the
    // platform calls it.
    const QStringList actions = row->actionInterface()->actionNames();
    ASSERT_FALSE(actions.isEmpty());

    row->actionInterface()->doAction(actions.first());
    ASSERT_EQ(opened.size(), 1);
    // The spy keeps each emission's arguments as variants: the first emission, its first argument,
    // read as a model index.
    EXPECT_EQ(opened.first().first().toModelIndex().row(), 1);
    EXPECT_FALSE(list->selectionModel()->hasSelection()) << "a row is opened, never left selected";

    // Neither the pointer nor the keys select a row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model.index(0, 0)).center());
    // Down moves the current row in a list view and would normally select it as well; here the
    // selection has to stay empty.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_FALSE(list->selectionModel()->hasSelection());
}

TEST(FvElidedLabel, GivenTheWidthItAsksForShowsTheWholeTextAndCutsOnlyBelowIt) {
    // Texts whose width falls between two pixels are the ones a rounded-down request would cut.
    for (const QString& text : {QStringLiteral("Tipo"), QStringLiteral("Nota segura"), QStringLiteral("Identidade"),
                                QStringLiteral("Cartão de crédito")}) {
        FvElidedLabel label(text);
        label.resize(label.sizeHint());
        // A hidden widget receives its resize event only when it is shown, so the label is shown
        // before its text is read.
        label.show();
        EXPECT_EQ(label.text(), text);
        // Half the requested width cannot hold the text, so the shown text must end in the
        // ellipsis character U+2026, while the accessible name stays whole.
        label.resize(label.sizeHint().width() / 2, label.height());
        EXPECT_TRUE(label.text().endsWith(QChar(0x2026))) << label.text().toStdString();
        EXPECT_EQ(label.accessibleName(), text);
    }
}

TEST(FvTheme, TheControlTheKeyboardIsOnHasAVisibleRingAndKeepsItsSize) {
    QWidget window;
    window.setStyleSheet(FvTheme::styleSheet(FvTheme::base()));
    auto* layout = new QHBoxLayout(&window);
    auto* plain = new QPushButton(QStringLiteral("Cancelar"), &window);
    auto* filled = new QPushButton(QStringLiteral("Salvar"), &window);
    // Set before the window is shown, because style sheet rules that match on a property are
    // worked out when the widget is polished; a later change would need a new polish.
    filled->setProperty("variant", QStringLiteral("filled"));
    auto* other = new QPushButton(QStringLiteral("Outro"), &window);
    for (QPushButton* button : {plain, filled, other})
        layout->addWidget(button);
    window.show();
    window.activateWindow();
    // hasFocus() is true only in the active window, so without this wait the focus checks below
    // could fail at random.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (QPushButton* button : {plain, filled}) {
        SCOPED_TRACE(button->text().toStdString());
        // Focus is parked on a third button first, so the image taken next shows the button
        // without its ring, whichever button had focus before.
        other->setFocus();
        const QSize size = button->size();
        const QImage before = button->grab().toImage();
        button->setFocus();
        ASSERT_TRUE(button->hasFocus());
        EXPECT_NE(button->grab().toImage(), before);
        // A ring that added to the border would change the size and shift the neighbouring buttons
        // each time focus moved.
        EXPECT_EQ(button->size(), size);
    }
}

TEST(FvTheme, AFieldsIconsSitInsideItAndCentredInEveryTheme) {
    const FvMetrics base = FvTheme::base();
    // Covers the base metrics and both workspace variants, since the field's height and padding
    // come from the style sheet built from them.
    for (const FvMetrics& metrics : {base, FvTheme::workspace(base, false), FvTheme::workspace(base, true)}) {
        QLineEdit field;
        field.setStyleSheet(FvTheme::styleSheet(metrics));
        field.setProperty("role", QStringLiteral("search"));
        field.addAction(QIcon(FvTheme::glyph(QStringLiteral("search"), 18, Qt::gray)), QLineEdit::LeadingPosition);
        field.addAction(QIcon(FvTheme::glyph(QStringLiteral("close"), 18, Qt::gray)), QLineEdit::TrailingPosition);
        field.resize(400, field.sizeHint().height());
        field.show();
        const QList<QToolButton*> icons = field.findChildren<QToolButton*>();
        // QLineEdit makes one tool button for each added action, so the leading and trailing icons
        // give two.
        ASSERT_EQ(icons.size(), 2);
        for (const QToolButton* icon : icons) {
            const QRect place = icon->geometry();
            const std::string shown = QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                          .arg(place.x())
                                          .arg(place.y())
                                          .arg(place.width())
                                          .arg(place.height())
                                          .arg(field.width())
                                          .arg(field.height())
                                          .toStdString();
            EXPECT_TRUE(field.rect().contains(place)) << shown;
            // One pixel of slack allows for integer centres: in a field 45 high the centre is 22,
            // while an icon 18 high at y 13 has its centre at 21.
            EXPECT_LE(std::abs(place.center().y() - field.rect().center().y()), 1) << shown;
        }
    }
}

// Reads the text on screen, which for a masked row is the bullets and not the value it holds.
QString shownValue(const SecretValue& row) {
    return row.findChild<QLabel*>("value")->text();
}
// Null when the row has no such button, which the tests use to check that a plain value offers no
// reveal.
QToolButton* button(const SecretValue& row, const char* name) {
    return row.findChild<QToolButton*>(name);
}

TEST(SecretValue, MaskedRowShowsTwelveBulletsAndCopiesTheRealValueAsASecret) {
    const QString mask = QStringLiteral("••••••••••••");
    // Forty characters against the single one in shortRow: both must show the same twelve bullets,
    // so the mask does not give away the length.
    const QString longValue = QStringLiteral("x").repeated(40);
    auto timer = std::make_unique<VirtualIdleTimer>();
    // Taken before the timer is moved into the clipboard. Only the pointer moves, so the reference
    // stays valid while the clipboard lives.
    VirtualIdleTimer& time = *timer;
    SecretClipboard clipboard(std::move(timer));
    SecretValue shortRow(QStringLiteral("Senha"), QStringLiteral("k"), true, clipboard);
    SecretValue longRow(QStringLiteral("Senha"), longValue, true, clipboard);
    longRow.show();
    EXPECT_EQ(shownValue(shortRow), mask);
    EXPECT_EQ(shownValue(longRow), mask);

    QToolButton* copy = button(longRow, "copy");
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Copiar"));
    copy->click();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text(), longValue);
    // This format asks clipboard managers to keep the value out of their history.
    EXPECT_EQ(copied->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Copiado"));
    EXPECT_EQ(copy->accessibleName(), QStringLiteral("Copiado"));
    EXPECT_EQ(shownValue(longRow), mask);
    // Advances exactly the configured delay, so the test still holds if the default changes.
    time.advance(clipboard.clearDelay());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");

    // A value that is no secret is copied as it is and stays.
    SecretValue userName(QStringLiteral("Usuário"), QStringLiteral("ana"), false, clipboard);
    button(userName, "copy")->click();
    time.advance(clipboard.clearDelay());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ana");
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));
}

TEST(SecretValue, RevealingOneRowLeavesTheOthersMasked) {
    // Nothing is copied here, so the clipboard can keep its own default timer.
    SecretClipboard clipboard;
    SecretValue first(QStringLiteral("Senha"), QStringLiteral("s3nha"), true, clipboard);
    SecretValue second(QStringLiteral("CVV"), QStringLiteral("123"), true, clipboard);
    SecretValue plain(QStringLiteral("Usuário"), QStringLiteral("ana"), false, clipboard);
    button(first, "reveal")->click();
    EXPECT_EQ(shownValue(first), QStringLiteral("s3nha"));
    EXPECT_TRUE(drawsEqualAdvances(*first.findChild<QLabel*>("value"))) << "\"l\", \"I\" and \"1\" must differ";
    EXPECT_EQ(button(first, "reveal")->toolTip(), QStringLiteral("Ocultar"));
    EXPECT_EQ(button(first, "reveal")->accessibleName(), QStringLiteral("Ocultar"));
    EXPECT_EQ(shownValue(second), QStringLiteral("••••••••••••"));
    EXPECT_EQ(button(second, "reveal")->toolTip(), QStringLiteral("Mostrar"));
    EXPECT_EQ(shownValue(plain), QStringLiteral("ana"));
    EXPECT_FALSE(button(plain, "reveal"));

    // The same button hides the value again, so a second click has to bring the mask back.
    button(first, "reveal")->click();
    EXPECT_EQ(shownValue(first), QStringLiteral("••••••••••••"));
}

// Names and addresses in the shared widgets come from entries and the server.
TEST(ShownAsTyped, LabelsAndToolTipsShowMarkupAsTyped) {
    FvElidedLabel elided(kMarkup);
    elided.resize(400, 30);
    expectShownAsTyped(&elided, "cut label");

    MenuFixture fixture(folderOptions(), std::nullopt);
    // Set after construction, so the tooltip has to follow a later change of title too.
    fixture.menu.setTitle(kMarkup);
    EXPECT_EQ(shownToolTip(fixture.menu.toolTip()), kMarkup) << "menu title";
    // An ampersand can begin an HTML entity, so it must survive as typed just like the markup, and
    // the empty text has to come back empty.
    const QString plainTexts[] = {kMarkup, QStringLiteral("a & b"), QStringLiteral("ana@example.com"), QString()};
    for (const QString& text : plainTexts)
        EXPECT_EQ(shownToolTip(plainToolTip(text)), text) << text.toStdString();
}

} // namespace
