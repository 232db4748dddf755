#include "ui/plain_tool_tip.h"

QString plainToolTip(const QString& text) {
    // An empty tool tip shows nothing; an empty paragraph would show an empty box.
    if (text.isEmpty()) return text;
    // A tool tip cannot be told to take text as plain, so it gets rich text that reads as the
    // escaped text; "pre" keeps the spaces and line breaks a plain one would keep.
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
