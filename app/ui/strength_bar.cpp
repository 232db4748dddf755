/*
 * Shows how strong a typed password is, as coloured segments with a word and a hint. follow ties
 * the bar to a field; from then on each text change goes to showStrengthOf, which hides the bar
 * for an empty field or has the password scored and passes the result to draw.
 */
#include "ui/strength_bar.h"

#include "ui/theme.h"
#include "vault/password_strength.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
constexpr int kSegments = 5;

// Scores 0 and 1 share the error colour, 2 has its own, and 3 and above take the accent.
QColor colourOf(int score) {
    const FvPalette& palette = FvTheme::palette();
    if (score <= 1) return palette.error;
    if (score == 2) return palette.favorite;
    return palette.accent;
}
} // namespace

FvStrengthBar::FvStrengthBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("strengthBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(3);
    for (int i = 0; i < kSegments; ++i) {
        auto* segment = new QFrame(this);
        segment->setFixedHeight(4);
        line->addWidget(segment, 1);
        m_segments.append(segment);
    }
    m_word = new QLabel(this);
    m_word->setObjectName(QStringLiteral("strengthWord"));
    m_word->setTextFormat(Qt::PlainText);
    FvTheme::setTextStyle(*m_word, 11, QFont::DemiBold);
    line->addSpacing(6);
    line->addWidget(m_word);
    column->addLayout(line);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("strengthHint"));
    m_hint->setProperty("role", QStringLiteral("caption"));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);
    // Hidden until there is a password to judge.
    setVisible(false);
}

void FvStrengthBar::follow(QLineEdit* input) {
    connect(input, &QLineEdit::textChanged, this, &FvStrengthBar::showStrengthOf);
    // textChanged reports only later changes, so text already in the field is drawn here.
    showStrengthOf(input->text());
}

void FvStrengthBar::showStrengthOf(const QString& password) {
    if (password.isEmpty()) {
        setVisible(false);
        return;
    }
    // Drawn before it is shown, so the bar does not reappear with the previous password's result.
    draw(PasswordStrength::of(password));
    setVisible(true);
}

void FvStrengthBar::draw(const PasswordStrength& strength) {
    const QColor filled = colourOf(strength.score);
    const QColor empty = FvTheme::palette().outline;
    // The comparison includes the score itself, so score 0 still fills one segment, 2 fills three
    // and 4 fills all five.
    for (int i = 0; i < kSegments; ++i)
        m_segments[i]->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 2px;").arg((i <= strength.score ? filled : empty).name()));
    m_word->setText(strength.word());
    m_word->setStyleSheet(QStringLiteral("color: %1;").arg(filled.name()));
    m_hint->setText(strength.hint);
    // A hidden hint takes no room in the column.
    m_hint->setVisible(!strength.hint.isEmpty());
    // Colours mean nothing to a screen reader, so the bar's accessible name carries the word.
    setAccessibleName(QStringLiteral("Força da senha: ") + strength.word());
}

// Returns what was last drawn. Emptying the field hides the bar but leaves this text and the hint
// as they were.
QString FvStrengthBar::word() const {
    return m_word->text();
}

QString FvStrengthBar::hint() const {
    return m_hint->text();
}
