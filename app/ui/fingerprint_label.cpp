/*
 * Shows the code as selectable text and gives assistive technology a spelled-out version as its
 * name.
 */
#include "ui/fingerprint_label.h"

#include "ui/monospace.h"
#include "ui/theme.h"

FvFingerprintLabel::FvFingerprintLabel(const QString& fingerprint, QWidget* parent)
    : QLabel(fingerprint, parent) {
    setObjectName(QStringLiteral("fingerprint"));
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Must follow the interaction flags: setting those makes QLabel choose a focus policy itself,
    // which would leave the code out of reach of the Tab key.
    setFocusPolicy(Qt::StrongFocus);
    // Breaks only between groups when the dialog is narrow.
    setWordWrap(true);
    // Equal-width characters keep the groups aligned for comparing aloud.
    setMonospaceText(*this, 18, FvTheme::palette().accent.lighter(140));
    setAccessibleName(spoken(fingerprint));
    setAccessibleDescription(QStringLiteral("Código de comparação"));
}

QString FvFingerprintLabel::spoken(const QString& fingerprint) {
    QStringList groups;
    // Skipping empty parts keeps a doubled space from adding an empty group and a stray comma.
    for (const QString& group : fingerprint.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QStringList characters;
        for (const QChar character : group) characters << QString(character);
        groups << characters.join(QLatin1Char(' '));
    }
    return groups.join(QStringLiteral(", "));
}
