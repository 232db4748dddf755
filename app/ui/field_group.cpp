/*
 * Stacks a heading and the given widgets in a padded column, in list order; adding them to the
 * layout makes the box their parent.
 */
#include "ui/field_group.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kPadding = 14;
constexpr int kTitleGap = 14;
constexpr int kChildSpacing = 8;
} // namespace

FvFieldGroup::FvFieldGroup(const QString& title, const QList<QWidget*>& children, QWidget* parent)
    : QFrame(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kChildSpacing);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title"));
    heading->setProperty("role", QStringLiteral("groupTitle"));
    column->addWidget(heading);
    // The layout adds its own spacing of 8 here, so 14 - 8 = 6 more gives the title gap.
    column->addSpacing(kTitleGap - kChildSpacing);
    for (QWidget* child : children)
        column->addWidget(child);
}
