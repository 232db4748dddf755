/*
 * Draws one labelled value with its buttons. The value and the masked, revealed and copied states
 * live in members, and each change to them that shows ends in redraw, which rewrites the text and
 * the icons. Copying reads the member and not the label, so the mask has no effect on what is
 * copied.
 */
#include "ui/secret_value.h"

#include "ui/monospace.h"
#include "ui/secret_clipboard.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kIconSize = 20;

// Twelve bullets whatever the value's length, so the mask tells nothing about it.
const QString kMask = QStringLiteral("••••••••••••");

QToolButton* iconButton(const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setProperty("variant", QStringLiteral("icon"));
    button->setIconSize(QSize(kIconSize, kIconSize));
    return button;
}

// These buttons carry no text, so the tip is also the name a screen reader gets.
void setIconAndTip(QToolButton* button, const QString& ligature, const QString& tip) {
    button->setIcon(QIcon(FvTheme::glyph(ligature, kIconSize, FvTheme::palette().muted)));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
}

} // namespace

// The secret flag decides the mask, the typeface and the reveal button for good. It also sets how
// the value is copied at first, which setCopiedAsSecret can change later without masking the row.
SecretValue::SecretValue(const QString& label, const QString& value, bool secret, SecretClipboard& clipboard,
                         QWidget* parent)
    : QWidget(parent)
    , m_value(value)
    , m_secret(secret)
    , m_copiedAsSecret(secret)
    , m_clipboard(clipboard)
    , m_label(new QLabel(label, this))
    , m_text(new QLabel(this))
    , m_copy(iconButton(QStringLiteral("copy"), this)) {
    // The separating line under the row comes from the style sheet, which needs a styled background.
    setAttribute(Qt::WA_StyledBackground);
    m_label->setObjectName(QStringLiteral("label"));
    // Labels can be a custom field's name, typed by whoever shared the entry: never markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setProperty("role", QStringLiteral("caption"));
    m_text->setObjectName(QStringLiteral("value"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setWordWrap(true);
    // A revealed secret is read character by character, where "l", "I" and "1" must differ.
    if (m_secret) setMonospaceText(*m_text, 11);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(2);
    column->addWidget(m_label);
    m_line = new QHBoxLayout;
    m_line->setSpacing(4);
    // The stretch gives the text all the spare width and keeps the buttons at the right edge.
    m_line->addWidget(m_text, 1);
    if (m_secret) {
        m_reveal = iconButton(QStringLiteral("reveal"), this);
        m_line->addWidget(m_reveal);
        connect(m_reveal, &QToolButton::clicked, this, &SecretValue::toggleRevealed);
    }
    m_line->addWidget(m_copy);
    column->addLayout(m_line);
    connect(m_copy, &QToolButton::clicked, this, &SecretValue::copy);
    // Comes last because redraw uses the text label and the buttons made above.
    redraw();
}

void SecretValue::setLabel(const QString& label) {
    m_label->setText(label);
}

// The revealed and copied states are left as they are, so a row whose value is replaced every
// second keeps its check mark.
void SecretValue::setValue(const QString& value) {
    m_value = value;
    redraw();
}

// Has a visible effect only on a masked secret. An empty ending brings back the twelve bullets.
void SecretValue::setMaskedEnding(const QString& ending) {
    m_maskedEnding = ending;
    redraw();
}

QToolButton* SecretValue::addButton(const QString& name, const QString& ligature, const QString& tip) {
    QToolButton* button = iconButton(name, this);
    setIconAndTip(button, ligature, tip);
    // Inserting at the copy button's index pushes that button one place to the right. Several
    // added buttons therefore stand in the order of the calls, with copy still last.
    m_line->insertWidget(m_line->indexOf(m_copy), button);
    return button;
}

void SecretValue::toggleRevealed() {
    m_revealed = !m_revealed;
    redraw();
}

void SecretValue::copy() {
    // The choice follows m_copiedAsSecret and not m_secret, so a value shown in full can still be
    // taken off the clipboard later.
    if (m_copiedAsSecret)
        m_clipboard.copySecret(m_value);
    else
        m_clipboard.copyText(m_value);
    m_copied = true;
    redraw();
}

void SecretValue::redraw() {
    const bool masked = m_secret && !m_revealed;
    // A masked secret ending in 1234 reads "•••• 1234", and without an ending it shows kMask. The
    // real value is not put in the label while masked, so selecting the text yields only what is
    // seen.
    m_text->setText(!masked                   ? m_value
                    : m_maskedEnding.isEmpty() ? kMask
                                               : QStringLiteral("•••• ") + m_maskedEnding);
    // Only secret rows have this button. Its icon and tip name what a click will do, not the
    // present state.
    if (m_reveal) {
        setIconAndTip(m_reveal, masked ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                      masked ? QStringLiteral("Mostrar") : QStringLiteral("Ocultar"));
    }
    setIconAndTip(m_copy, m_copied ? QStringLiteral("check") : QStringLiteral("content_copy"),
                  m_copied ? QStringLiteral("Copiado") : QStringLiteral("Copiar"));
}
