/*
 * Lets the person choose how long a copied secret stays on the clipboard. Each delay travels
 * through the menu as a text id, which chooseClearDelay() turns back into seconds. A choice is
 * saved first, and only if that works does it reach m_clearDelay and the running clipboard.
 * redraw() then shows the delay in force, with an error line if saving failed.
 */
#include "screens/settings/preferences_dialog.h"

#include "ui/compact_menu.h"
#include "ui/dialog_layout.h"
#include "ui/secret_clipboard.h"
#include "ui/text_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 420;

// The id is the plain number of seconds, such as "90"; chooseClearDelay() parses it back, so the
// two must keep the same format.
QString delayId(std::chrono::seconds delay) {
    return QString::number(delay.count());
}

QString delayTitle(std::chrono::seconds delay) {
    const auto seconds = delay.count();
    // Zero has to be tested first, because 0 % 60 is also 0 and would read "Após 0 minutos". After
    // that, 60 gives "Após 1 minuto", 120 "Após 2 minutos" and 90 "Após 90 segundos".
    if (seconds == 0) return QStringLiteral("Só ao bloquear");
    if (seconds % 60 == 0)
        return seconds == 60 ? QStringLiteral("Após 1 minuto") : QStringLiteral("Após %1 minutos").arg(seconds / 60);
    return QStringLiteral("Após %1 segundos").arg(seconds);
}

QList<FvMenuOption> delayOptions() {
    QList<FvMenuOption> options;
    for (std::chrono::seconds delay : DevicePreferences::kClipboardClearChoices)
        options.append({delayId(delay), delayTitle(delay)});
    return options;
}

} // namespace

// m_clearDelay is read from the member, since the argument has already been moved from. This
// relies on m_preferences being declared before it in the class.
PreferencesDialog::PreferencesDialog(DevicePreferences preferences, SecretClipboard& clipboard, QWidget* parent)
    : FvDismissibleDialog(QStringLiteral("Preferências"), kWidth, parent)
    , m_preferences(std::move(preferences))
    , m_clipboard(clipboard)
    , m_clearDelay(m_preferences.clipboardClearDelay()) {
    setObjectName(QStringLiteral("preferencesDialog"));
    QVBoxLayout* layout = body();

    QLabel* heading =
        wrappedLabel(QStringLiteral("clipboardTitle"), QStringLiteral("Limpar a área de transferência"), this);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(heading);
    QLabel* description = wrappedLabel(
        QStringLiteral("clipboardDescription"),
        QStringLiteral("Senhas, códigos e campos protegidos que você copiar saem da área de transferência após "
                       "este tempo e ao bloquear o cofre ou fechar o Ferrovane, se ainda estiverem lá. Com "
                       "“Só ao bloquear”, saem apenas ao bloquear ou fechar."),
        this);
    description->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(description);

    m_clearMenu = new FvCompactMenu(
        delayTitle(m_clearDelay), QStringLiteral("timer"), delayOptions(), delayId(m_clearDelay),
        [this](const QString& id) { chooseClearDelay(id); }, false, this);
    m_clearMenu->setObjectName(QStringLiteral("clipboardClearMenu"));
    layout->addWidget(m_clearMenu);

    m_errorLine =
        wrappedLabel(QStringLiteral("errorLine"), QStringLiteral("Não foi possível salvar a preferência."), this);
    m_errorLine->setProperty("role", QStringLiteral("error"));
    layout->addWidget(m_errorLine);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* close =
        textButton(QStringLiteral("closeButton"), QStringLiteral("Fechar"), QStringLiteral("filled"), this);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    redraw();
}

// If 30 seconds is in force and saving 60 fails, m_clearDelay and the clipboard both stay at 30,
// and redraw() puts the menu back to it.
void PreferencesDialog::chooseClearDelay(const QString& id) {
    const std::chrono::seconds delay(id.toLongLong());
    m_saveFailed = !m_preferences.setClipboardClearDelay(delay);
    if (!m_saveFailed) {
        m_clearDelay = delay;
        m_clipboard.setClearDelay(delay);
    }
    redraw();
}

void PreferencesDialog::redraw() {
    m_clearMenu->setTitle(delayTitle(m_clearDelay));
    m_clearMenu->setSelected(delayId(m_clearDelay));
    m_errorLine->setVisible(m_saveFailed);
    // The error line takes room of its own: the dialog grows rather than squeezing the text.
    if (isVisible()) adjustSize();
}
