#include "ui/fingerprint_label.h"

#include "ui/theme.h"

#include <QFontDatabase>

FvFingerprintLabel::FvFingerprintLabel(const QString& fingerprint, QWidget* parent)
    : QLabel(fingerprint, parent) {
    setObjectName(QStringLiteral("fingerprint"));
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
    // Breaks only between groups when the dialog is narrow.
    setWordWrap(true);
    // In its own style sheet: the app's sheet names the text face for every widget, and a sheet
    // wins over setFont. Equal-width characters keep the groups aligned for comparing aloud.
    setStyleSheet(QStringLiteral("color: %1; font-family: '%2'; font-size: 18pt;")
                      .arg(FvTheme::palette().accent.lighter(140).name(),
                           QFontDatabase::systemFont(QFontDatabase::FixedFont).family()));
    setAccessibleName(spoken(fingerprint));
    setAccessibleDescription(QStringLiteral("Código de comparação"));
}

QString FvFingerprintLabel::spoken(const QString& fingerprint) {
    QStringList groups;
    for (const QString& group : fingerprint.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QStringList characters;
        for (const QChar character : group) characters << QString(character);
        groups << characters.join(QLatin1Char(' '));
    }
    return groups.join(QStringLiteral(", "));
}
