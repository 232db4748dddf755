/*
 * Draws the workspace's side column, from which the person picks what to list, and reports each
 * pick as a signal. New content enters through setContent, which, if it differs from the last, has
 * rebuild() discard all the rows and create them again with row() and group(). The column does not
 * change the current scope itself: a click only emits the id, and the highlight moves when content
 * with the new scope arrives. Which groups are open is kept apart from the content, so it survives
 * a rebuild. The same destinations can also be had as a flat list of menu options, built without
 * any widgets.
 */
#include "screens/workspace/workspace_navigation.h"

#include "session/workspace_scopes.h"
#include "ui/elided_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString folderTitle(const Json& folder) {
    return jsonText(jsonMember(folder, "data"), "title");
}

} // namespace

// The width is fixed and the horizontal bar is off, so long titles have to be shortened by the
// rows, while many folders scroll vertically. rebuild() later fills the layout made here.
WorkspaceNavigation::WorkspaceNavigation(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("navigation"));
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    // Created without a parent because setWidget() below gives its ownership to the scroll area.
    m_holder = new QWidget;
    m_rows = new QVBoxLayout(m_holder);
    m_rows->setContentsMargins(8, 20, 8, 12);
    m_rows->setSpacing(2);
    scroll->setWidget(m_holder);
}

// Equal content is skipped, which spares the widgets and the scroll position. The m_built flag
// covers the first call: content equal to a default-made Content would otherwise leave the column
// empty.
void WorkspaceNavigation::setContent(Content content) {
    if (m_built && content == m_content) return;
    m_content = std::move(content);
    m_built = true;
    rebuild();
}

// With 3 passwords needing attention the result is "Saúde das senhas (3)"; with 0 it is the bare
// title.
QString WorkspaceNavigation::healthTitle(int needingAttention) {
    const QString title = QStringLiteral("Saúde das senhas");
    return needingAttention > 0 ? QStringLiteral("%1 (%2)").arg(title).arg(needingAttention) : title;
}

// Works from its arguments alone. The ids match those the rows emit, so a choice from the menu
// names the same scope as a click in the column. Invitations and identity are not scopes and are
// left out.
QList<FvMenuOption> WorkspaceNavigation::menuOptions(const Json& folders, const Json& collections,
                                                     int needingAttention) {
    QList<FvMenuOption> options = {
        FvMenuOption::header(QStringLiteral("COFRES")),
        {QStringLiteral("all"), QStringLiteral("Todos os acessos"), QStringLiteral("grid_view")},
        {QStringLiteral("favorites"), QStringLiteral("Favoritos"), QStringLiteral("star_outline")},
        {QStringLiteral("health"), healthTitle(needingAttention), QStringLiteral("health_and_safety")},
        {QStringLiteral("personal"), QStringLiteral("Meu cofre"), QStringLiteral("lock")},
        {QStringLiteral("shared"), QStringLiteral("Compartilhados"), QStringLiteral("people")},
        {QStringLiteral("unfiled"), QStringLiteral("Sem pasta"), QStringLiteral("folder")},
    };
    // A heading is added only when something will stand under it, so an account with no folders
    // and no collections sees just the first group and the trash.
    if (!folders.empty()) options.append(FvMenuOption::header(QStringLiteral("MINHAS PASTAS")));
    for (const Json& folder : folders)
        options.append({jsonText(folder, "id"), folderTitle(folder), QStringLiteral("folder")});
    if (!collections.empty()) options.append(FvMenuOption::header(QStringLiteral("COMPARTILHADOS")));
    for (const Json& collection : collections)
        options.append({jsonText(collection, "id"), collectionTitle(collection), QStringLiteral("folder_shared")});
    options.append({QStringLiteral("trash"), QStringLiteral("Lixeira"), QStringLiteral("delete")});
    return options;
}

// Builds one clickable line: icon, title and, for a count above zero, a number. An empty id marks
// a row that is not a scope: it is not highlighted and emits no scopeChosen, and the caller
// connects the click itself.
QWidget* WorkspaceNavigation::row(const QString& id, const QString& icon, const QString& title, QWidget* parent,
                                  int count) {
    const bool current = !id.isEmpty() && id == m_content.scope;
    const FvPalette& palette = FvTheme::palette();
    auto* button = new QPushButton(parent);
    // A row without an id is named by its title, which keeps the names distinct: "nav:trash" for
    // the trash, "nav:Convites recebidos" for the invitations.
    button->setObjectName(QStringLiteral("nav:") + (id.isEmpty() ? title : id));
    button->setAccessibleName(title);
    button->setProperty("role", QStringLiteral("navRow"));
    button->setProperty("current", current);
    auto* line = new QHBoxLayout(button);
    // Tight enough that "Convites recebidos" keeps its whole title beside a two-digit count.
    line->setContentsMargins(10, 0, 10, 0);
    line->setSpacing(6);
    auto* glyph = new QLabel(button);
    glyph->setPixmap(FvTheme::glyph(icon, 18, current ? palette.accent : palette.muted));
    line->addWidget(glyph);
    auto* label = new FvElidedLabel(title, button);
    if (current) label->setProperty("role", QStringLiteral("accent"));
    // The stretch gives the title all the spare width, which pushes the number to the right edge;
    // when space runs out it is the title that is shortened.
    line->addWidget(label, 1);
    if (count > 0) {
        auto* badge = new QLabel(QString::number(count), button);
        badge->setObjectName(QStringLiteral("count"));
        line->addWidget(badge);
    }
    // The icon, title and number cover the button, so they must let the mouse through for the
    // whole row to react as one. This has to come after the last child is added, or that child
    // would be missed.
    for (QWidget* child : button->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!id.isEmpty()) connect(button, &QPushButton::clicked, this, [this, id] { emit scopeChosen(id); });
    return button;
}

// Puts a caption that folds and unfolds above the given rows. The key identifies the group in
// m_expanded and must stay the same between rebuilds, or the person's choice would be forgotten.
QWidget* WorkspaceNavigation::group(const QString& key, const QString& caption, bool expandedAtFirst,
                                    QList<QWidget*> rows) {
    auto* box = new QWidget(m_holder);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(2);
    auto* header = new QToolButton(box);
    header->setObjectName(QStringLiteral("group:") + key);
    header->setText(caption);
    header->setAccessibleName(caption);
    header->setProperty("role", QStringLiteral("navGroup"));
    header->setCheckable(true);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FvTheme::setTextStyle(*header, 10, QFont::DemiBold);
    column->addWidget(header);
    auto* body = new QWidget(box);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(2);
    for (QWidget* row : rows) {
        // The rows arrive as children of m_holder. Under the body they hide together with it, and
        // they are deleted with the group at the next rebuild.
        row->setParent(body);
        bodyColumn->addWidget(row);
    }
    column->addWidget(body);
    // The pointers are captured by value because the connection below keeps a copy of this lambda
    // long after the function has returned.
    const auto show = [header, body](bool expanded) {
        header->setChecked(expanded);
        header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        body->setVisible(expanded);
    };
    // Until the person toggles a group, it follows its content (a first folder opens "Minhas pastas").
    show(m_expanded.value(key, expandedAtFirst));
    // Connected after the first show(), so setting the initial state is not recorded as the
    // person's choice. Inside the slot, show() sets the checked state the button already has,
    // which emits no second signal, so there is no loop.
    connect(header, &QToolButton::toggled, this, [this, key, show](bool expanded) {
        m_expanded[key] = expanded;
        show(expanded);
    });
    return box;
}

// Empties the layout and fills it again from m_content, top to bottom in the order seen on screen.
void WorkspaceNavigation::rebuild() {
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // Deleted later and not at once, because a rebuild can be set off by a click on one of
        // these very rows, whose signal is still being delivered. The closing stretch has no
        // widget, hence the test; the layout item itself belongs to us after takeAt().
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    m_rows->addWidget(
        row(QStringLiteral("all"), QStringLiteral("grid_view"), QStringLiteral("Todos os acessos"), m_holder));
    m_rows->addWidget(
        row(QStringLiteral("favorites"), QStringLiteral("star_outline"), QStringLiteral("Favoritos"), m_holder));
    m_rows->addWidget(row(QStringLiteral("health"), QStringLiteral("health_and_safety"),
                          QStringLiteral("Saúde das senhas"), m_holder, m_content.needingAttention));
    m_rows->addWidget(
        group(QStringLiteral("vaults"), QStringLiteral("Cofres"), true,
              {row(QStringLiteral("personal"), QStringLiteral("lock"), QStringLiteral("Meu cofre"), m_holder),
               row(QStringLiteral("shared"), QStringLiteral("people"), QStringLiteral("Compartilhados"), m_holder),
               row(QStringLiteral("unfiled"), QStringLiteral("folder"), QStringLiteral("Sem pasta"), m_holder)}));

    QList<QWidget*> folderRows;
    for (const Json& folder : m_content.folders)
        folderRows.append(row(jsonText(folder, "id"), QStringLiteral("folder"), folderTitle(folder), m_holder));
    // The button for a new folder is the group's last row and is left out offline.
    if (!m_content.offline) {
        auto* newFolder = new QPushButton(FvTheme::glyph(QStringLiteral("add"), 18, FvTheme::palette().accent),
                                          QStringLiteral("Nova pasta"), m_holder);
        newFolder->setObjectName(QStringLiteral("navNewFolder"));
        newFolder->setAccessibleName(QStringLiteral("Nova pasta"));
        connect(newFolder, &QPushButton::clicked, this, &WorkspaceNavigation::newFolderChosen);
        folderRows.append(newFolder);
    }
    // The group's starting state follows the folders and not the rows: with no folders it begins
    // closed, even though the button is in it.
    m_rows->addWidget(
        group(QStringLiteral("folders"), QStringLiteral("Minhas pastas"), !m_content.folders.empty(), folderRows));

    QList<QWidget*> collectionRows;
    for (const Json& collection : m_content.collections)
        collectionRows.append(
            row(jsonText(collection, "id"), QStringLiteral("folder_shared"), collectionTitle(collection), m_holder));
    // Without collections a muted line takes their place, so opening the group does not show an
    // empty space. This group begins closed in either case.
    if (collectionRows.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Nenhum compartilhamento"), m_holder);
        none->setProperty("role", QStringLiteral("muted"));
        none->setContentsMargins(10, 4, 10, 4);
        collectionRows.append(none);
    }
    m_rows->addWidget(group(QStringLiteral("collections"), QStringLiteral("Compartilhados"), false, collectionRows));

    auto* divider = new QFrame(m_holder);
    divider->setFrameShape(QFrame::HLine);
    divider->setProperty("role", QStringLiteral("divider"));
    m_rows->addWidget(divider);
    QWidget* inbox =
        row(QString(), QStringLiteral("inbox"), QStringLiteral("Convites recebidos"), m_holder, m_content.invitations);
    // The cast holds because row() creates a QPushButton. The empty id left the click unconnected,
    // so this is its only effect; the identity row below works the same way.
    connect(static_cast<QPushButton*>(inbox), &QPushButton::clicked, this, &WorkspaceNavigation::inboxChosen);
    m_rows->addWidget(inbox);
    m_rows->addWidget(row(QStringLiteral("trash"), QStringLiteral("delete"), QStringLiteral("Lixeira"), m_holder));
    QWidget* identity = row(QString(), QStringLiteral("badge"), QStringLiteral("Minha identidade"), m_holder);
    connect(static_cast<QPushButton*>(identity), &QPushButton::clicked, this, &WorkspaceNavigation::identityChosen);
    m_rows->addWidget(identity);
    // Takes up the height left over, so a short list stays at the top instead of spreading out.
    m_rows->addStretch(1);
}

void WorkspaceNavigation::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // A thin line on the right separates the column from the content.
    QPainter painter(this);
    painter.setPen(QPen(FvTheme::palette().outline, 0.5));
    painter.drawLine(QPointF(width() - 0.25, 0), QPointF(width() - 0.25, height()));
}
