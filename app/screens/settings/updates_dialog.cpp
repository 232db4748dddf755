/*
 * Shows the update status as a card over a darkened window, and lets the person change automatic
 * updating or start a check. The constructor reads the status map once and puts a package manager
 * note, a cannot-update note or the switch row in the middle of the card. changeAutomatic() and
 * checkNow() follow the same path: they set m_busy, redraw, await the shell, and stop if the
 * dialog has gone by then. Otherwise they record the outcome for redraw() or close the dialog. The
 * event handlers keep the scrim as large as the window and close the dialog on a click beside the
 * card.
 */
#include "screens/settings/updates_dialog.h"

#include "core/failures.h"
#include "screens/settings/desktop_updates.h"
#include "ui/dialog_layout.h"
#include "ui/switch.h"
#include "ui/text_button.h"
#include "ui/theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kSaveFailed = QStringLiteral("Não foi possível salvar a preferência.");
const QString kCheckFailed =
    QStringLiteral("Não foi possível verificar agora. Tente novamente quando estiver conectado.");
// The scrim darkens the window behind the card.
constexpr int kScrimAlpha = 150;

// A member of the status that is a text, if it is one.
std::optional<QString> textOf(const QVariantMap& status, const char* key) {
    // A missing key gives an invalid value and so no text, and a number is not converted. An empty
    // text still counts as present, so the callers' defaults do not replace it.
    const QVariant value = status.value(QLatin1String(key));
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

// Only a real boolean counts: a missing key, the number 1 or the text "true" all give false.
bool isTrue(const QVariantMap& status, const char* key) {
    const QVariant value = status.value(QLatin1String(key));
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace

// The package note takes precedence: when the status sets both flags, m_cannotUpdate is false.
// Otherwise that member chooses the second note and also disables the check button. window must
// not be null, as it is used at once.
UpdatesDialog::UpdatesDialog(const QVariantMap& status, const DesktopUpdates& updates, QWidget* window)
    : QDialog(window)
    , m_updates(updates)
    , m_automatic(isTrue(status, "automatic"))
    , m_cannotUpdate(!isTrue(status, "systemPackage") && isTrue(status, "cannotUpdate")) {
    setObjectName(QStringLiteral("updatesDialog"));
    // Drawn inside the window over a scrim, so that a click beside the card can close it.
    setWindowFlags(Qt::Widget);
    setAttribute(Qt::WA_NoSystemBackground);
    setStyleSheet(QStringLiteral("UpdatesDialog { background: transparent; }"));
    setAccessibleName(QStringLiteral("Atualizações do Ferrovane"));
    // A child widget does not follow its parent's size by itself, so the dialog watches the window
    // for resizes.
    window->installEventFilter(this);
    // rect() rather than geometry(), because a child is placed in its parent's coordinates: for a
    // window of 1000 by 700 this starts at 0,0 wherever the window is on the desktop.
    setGeometry(window->rect());

    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("updatesCard"));
    m_card->setFixedWidth(kWidth);
    const FvPalette& p = FvTheme::palette();
    m_card->setStyleSheet(
        QStringLiteral("QFrame#updatesCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
            .arg(p.surface.name(), p.outline.name()));
    auto* outer = new QVBoxLayout(this);
    // The alignment keeps the card at its own size in the middle; without it the layout would
    // stretch the card's height to fill the window.
    outer->addWidget(m_card, 0, Qt::AlignCenter);

    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(14);

    QLabel* title = wrappedLabel(QStringLiteral("title"), QStringLiteral("Atualizações do Ferrovane"), m_card);
    FvTheme::setTextStyle(*title, 17, QFont::Bold);
    layout->addWidget(title);
    const QString version = QStringLiteral("Versão ") + textOf(status, "version").value_or(QString()) +
                            QStringLiteral(" · build ") + textOf(status, "build").value_or(QString());
    QLabel* versionLine = wrappedLabel(QStringLiteral("versionLine"), version, m_card);
    versionLine->setProperty("role", QStringLiteral("muted"));
    versionLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(versionLine);

    if (isTrue(status, "systemPackage")) {
        // A copy installed by the system's package manager is updated by it, not by the app.
        layout->addWidget(
            wrappedLabel(QStringLiteral("systemPackageNote"),
                         QStringLiteral("Esta instalação recebe atualizações pelo gerenciador de pacotes do "
                                        "sistema."),
                         m_card));
    } else if (m_cannotUpdate) {
        // Said at once, rather than after a check that could only fail.
        layout->addWidget(
            wrappedLabel(QStringLiteral("cannotUpdateNote"),
                         QStringLiteral("Esta cópia do Ferrovane não se atualiza sozinha: ela não traz a chave que "
                                        "confirma as versões novas. Instale as próximas versões pelo site ou pelo "
                                        "gerenciador de pacotes."),
                         m_card));
    } else {
        // Only this branch creates m_switch, which stays null when a note is shown.
        layout->addWidget(buildSwitchRow(status));
    }

    m_noticeLine = wrappedLabel(QStringLiteral("notice"), QString(), m_card);
    m_noticeLine->setProperty("role", QStringLiteral("error"));
    layout->addWidget(m_noticeLine);

    QLabel* preserved =
        wrappedLabel(QStringLiteral("preservedNote"),
                     QStringLiteral("As atualizações preservam seu acesso salvo e a cópia offline do cofre."), m_card);
    preserved->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(preserved);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* close = textButton(QStringLiteral("closeButton"), QStringLiteral("Fechar"), QString(), m_card);
    m_checkButton =
        textButton(QStringLiteral("checkButton"), QStringLiteral("Verificar agora"), QStringLiteral("filled"), m_card);
    m_checkButton->setDefault(true);
    buttons->addWidget(close);
    buttons->addWidget(m_checkButton);
    layout->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The returned task is dropped. QCoro starts it at once and lets it run on without an owner,
    // so checkNow() itself has to notice that the dialog has gone.
    connect(m_checkButton, &QPushButton::clicked, this, [this] { checkNow(); });
    redraw();
}

// Needs m_card as the row's parent, and sets m_switch, so it has to run after the card is made and
// before the first redraw().
QWidget* UpdatesDialog::buildSwitchRow(const QVariantMap& status) {
    auto* row = new QWidget(m_card);
    row->setObjectName(QStringLiteral("automaticRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    const QString title = textOf(status, "automaticTitle").value_or(QStringLiteral("Atualizar automaticamente"));
    QLabel* titleLine = wrappedLabel(QStringLiteral("automaticTitle"), title, row);
    titleLine->setStyleSheet(QStringLiteral("font-weight: 600;"));
    QLabel* description = wrappedLabel(
        QStringLiteral("automaticDescription"),
        textOf(status, "automaticDescription")
            .value_or(QStringLiteral("Baixar versões verificadas e instalar quando o aplicativo puder fechar.")),
        row);
    description->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(titleLine);
    texts->addWidget(description);
    layout->addLayout(texts, 1);
    m_switch = new FvSwitch(row);
    m_switch->setObjectName(QStringLiteral("automaticSwitch"));
    m_switch->setAccessibleName(title);
    layout->addWidget(m_switch, 0, Qt::AlignVCenter);
    // The switch shows the saved preference: a click asks for the other one and redraws the old one
    // until the shell has saved it.
    connect(m_switch, &FvSwitch::clicked, this, [this] { changeAutomatic(!m_automatic); });
    return row;
}

void UpdatesDialog::redraw() {
    if (m_switch) {
        // setChecked() does not emit clicked, so redrawing the switch starts no new request.
        m_switch->setChecked(m_automatic);
        m_switch->setEnabled(!m_busy);
    }
    m_checkButton->setEnabled(!m_busy && !m_cannotUpdate);
    m_noticeLine->setText(m_notice.value_or(QString()));
    m_noticeLine->setVisible(m_notice.has_value());
}

// With m_automatic false, a click asks for true, and the first redraw() shows the switch off and
// disabled while the shell saves. On success m_automatic becomes true and the switch turns on; on
// failure it stays off and the notice appears.
QCoro::Task<void> UpdatesDialog::changeAutomatic(bool on) {
    QPointer<UpdatesDialog> self{this};
    m_busy = true;
    m_notice.reset();
    redraw();
    bool saved = true;
    try {
        co_await m_updates.setAutomatic(on);
    } catch (const Failure&) {
        saved = false;
    }
    // self is tested first because the dialog may have been destroyed during the wait, and
    // isVisible() would then be called on a dead object. One that is merely closed needs no more
    // drawing.
    if (!self || !isVisible()) co_return;
    if (saved)
        m_automatic = on;
    else
        m_notice = kSaveFailed;
    m_busy = false;
    redraw();
}

QCoro::Task<void> UpdatesDialog::checkNow() {
    QPointer<UpdatesDialog> self{this};
    // Disables the switch and the check button through redraw(), so that a second request cannot
    // start from them while this one waits.
    m_busy = true;
    m_notice.reset();
    redraw();
    bool started = true;
    try {
        co_await m_updates.check();
    } catch (const Failure&) {
        started = false;
    }
    if (!self || !isVisible()) co_return;
    if (started) {
        // The shell's own windows take over from here.
        accept();
        // m_busy stays set on this path because the dialog is finished and its controls are not
        // used again.
        co_return;
    }
    m_busy = false;
    m_notice = kCheckFailed;
    redraw();
}

bool UpdatesDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // The event is only observed: the base class's answer is returned, so the window still handles
    // its own resize.
    return QDialog::eventFilter(watched, event);
}

void UpdatesDialog::mousePressEvent(QMouseEvent* event) {
    // Presses on the card that its widgets ignore also arrive here, passed up by Qt, so the
    // position has to be checked. Both sides are in the dialog's coordinates.
    if (!m_card->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

void UpdatesDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An alpha of 150 out of 255 darkens by about 59%, leaving the window visible behind the card.
    painter.fillRect(rect(), QColor(0, 0, 0, kScrimAlpha));
}

void UpdatesDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // As a child of the window, the dialog has to be put above its siblings.
    raise();
    // Has no effect when m_cannotUpdate has disabled the button, since a disabled widget does not
    // take the focus.
    m_checkButton->setFocus();
}
