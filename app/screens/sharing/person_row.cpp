/*
 * Stacks two lines of text at the left and leaves the right of the same horizontal layout open for
 * widgets added later. Both strings are also kept as members, so that spoken() can join them at
 * any time.
 */
#include "screens/sharing/person_row.h"

#include "ui/elided_label.h"
#include "ui/plain_tool_tip.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

PersonRow::PersonRow(const QString& main, const QString& second, QWidget* parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
    , m_main(main)
    , m_second(second) {
    m_row->setContentsMargins(8, 6, 4, 6);
    m_row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Long addresses are cut with an ellipsis rather than pushing the actions out.
    auto* mainLine = new FvElidedLabel(main, this);
    mainLine->setObjectName(QStringLiteral("mainLine"));
    // Ignored makes the layout disregard the width the text would like, so a long address gets
    // just the space that is left.
    mainLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The tool tip holds the full text, as the line itself may be cut.
    mainLine->setToolTip(plainToolTip(main));
    FvTheme::setTextStyle(*mainLine, 13, QFont::DemiBold);
    auto* secondLine = new QLabel(second, this);
    secondLine->setObjectName(QStringLiteral("secondLine"));
    secondLine->setTextFormat(Qt::PlainText);
    secondLine->setProperty("role", QStringLiteral("muted"));
    FvTheme::setTextStyle(*secondLine, 11);
    texts->addWidget(mainLine);
    texts->addWidget(secondLine);
    // The stretch factor gives the texts the spare width, which pushes the actions to the right
    // edge.
    m_row->addLayout(texts, 1);
}

void PersonRow::addAction(QWidget* action) {
    m_row->addWidget(action, 0, Qt::AlignVCenter);
}

QString PersonRow::spoken() const {
    return m_main + QStringLiteral(", ") + m_second;
}
