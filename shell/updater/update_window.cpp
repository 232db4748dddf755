/*
 * Shows one page at a time in a single dialog whose widgets are built once in the constructor. A
 * page begins with showPage, which sets the two texts and hides everything else, and then reveals
 * the widgets it needs. The buttons on view therefore stand for the current step, and the cancel
 * button's state also decides whether closing the window counts as a cancel. The person's choices
 * leave as signals; results come back as further calls to the show methods.
 */
#include "shell/updater/update_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 460;
// The progress bar counts kibibytes, so archives of any size fit its int range.
constexpr qint64 kProgressUnit = 1024;
} // namespace

UpdateWindow::UpdateWindow(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("updateWindow"));
    setWindowTitle(QStringLiteral("Atualização do Ferrovane"));
    setFixedWidth(kWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(12);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("heading"));
    QFont headingFont = m_heading->font();
    headingFont.setPointSize(16);
    headingFont.setWeight(QFont::Bold);
    m_heading->setFont(headingFont);
    m_heading->setWordWrap(true);
    layout->addWidget(m_heading);
    m_body = new QLabel(this);
    m_body->setObjectName(QStringLiteral("body"));
    m_body->setWordWrap(true);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_body);

    m_notes = new QTextBrowser(this);
    m_notes->setObjectName(QStringLiteral("notes"));
    m_notes->setAccessibleName(QStringLiteral("Novidades"));
    m_notes->setOpenLinks(false);
    m_notes->setMinimumHeight(140);
    layout->addWidget(m_notes);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    layout->addWidget(m_progress);
    m_progressText = new QLabel(this);
    m_progressText->setObjectName(QStringLiteral("progressText"));
    m_progressText->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(m_progressText);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = button(QStringLiteral("cancelButton"), QStringLiteral("Cancelar"));
    m_later = button(QStringLiteral("laterButton"), QStringLiteral("Agora não"));
    m_install = button(QStringLiteral("installButton"), QStringLiteral("Instalar atualização"));
    m_install->setProperty("variant", QStringLiteral("filled"));
    m_ok = button(QStringLiteral("okButton"), QStringLiteral("OK"));
    m_ok->setProperty("variant", QStringLiteral("filled"));
    for (QPushButton* b : {m_cancel, m_later, m_install, m_ok})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &UpdateWindow::cancelRequested);
    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_install, &QPushButton::clicked, this, &UpdateWindow::installRequested);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    // Closing the window while something runs is a cancel, as the button is.
    connect(this, &QDialog::rejected, this, [this] {
        // By the time rejected is emitted the dialog is hidden, so isVisible would be false for
        // its children; isHidden tells only whether the button itself was hidden. The later button
        // also rejects, but its page has cancel hidden, so nothing is emitted.
        if (!m_cancel->isHidden()) emit cancelRequested();
    });
}

QPushButton* UpdateWindow::button(const QString& objectName, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(objectName);
    b->setAccessibleName(text);
    // Otherwise Enter pressed elsewhere in the dialog could click one of these buttons.
    b->setAutoDefault(false);
    return b;
}

QString UpdateWindow::heading() const {
    return m_heading->text();
}

QString UpdateWindow::body() const {
    return m_body->text();
}

// The common start of every page: whatever a page needs beyond heading and body must be shown
// after this call, which hides it. Each call also raises and activates the window.
void UpdateWindow::showPage(const QString& heading, const QString& body) {
    m_heading->setText(heading);
    m_body->setText(body);
    m_body->setVisible(!body.isEmpty());
    for (QWidget* w : {static_cast<QWidget*>(m_notes), static_cast<QWidget*>(m_progress),
                       static_cast<QWidget*>(m_progressText), static_cast<QWidget*>(m_cancel),
                       static_cast<QWidget*>(m_later), static_cast<QWidget*>(m_install), static_cast<QWidget*>(m_ok)})
        w->hide();
    show();
    raise();
    activateWindow();
}

void UpdateWindow::showChecking() {
    showPage(QStringLiteral("Procurando atualizações…"),
             QStringLiteral("Consultando as versões publicadas do Ferrovane."));
    // A range of 0 to 0 makes QProgressBar a busy indicator, as the length of a check is unknown.
    m_progress->setRange(0, 0);
    m_progress->show();
    m_cancel->show();
}

void UpdateWindow::showUpToDate(const QString& version, const QString& build) {
    showPage(QStringLiteral("O Ferrovane está atualizado"),
             QStringLiteral("Você já tem a versão mais recente: %1 (build %2).").arg(version, build));
    m_ok->show();
    m_ok->setFocus();
}

void UpdateWindow::showFound(const QString& version, const QString& build, const QString& runningVersion,
                             const QString& runningBuild, const QString& notes, bool canInstall, const QString& note) {
    // The four-argument arg replaces all places in one pass, so a percent sign and digit inside a
    // version text is not replaced in turn.
    QString body = QStringLiteral("O Ferrovane %1 (build %2) está disponível. Você tem a versão %3 (build %4).")
                       .arg(version, build, runningVersion, runningBuild);
    if (!note.isEmpty()) body += QStringLiteral("\n\n") + note;
    showPage(QStringLiteral("Nova versão disponível"), body);
    // Plain text, so markup in the notes is shown as written and not interpreted.
    m_notes->setPlainText(notes);
    m_notes->setVisible(!notes.isEmpty());
    if (canInstall) {
        m_later->show();
        m_install->show();
        m_install->setFocus();
    } else {
        m_ok->show();
        m_ok->setFocus();
    }
}

void UpdateWindow::showDownloading(qint64 received, qint64 total) {
    // Called for each piece received, so the page is set up just once, told by its heading;
    // showPage each time would keep raising the window and asking for the focus. The text here
    // must match the one passed to showPage.
    if (m_heading->text() != QLatin1String("Baixando a atualização…")) {
        showPage(QStringLiteral("Baixando a atualização…"), QString());
        m_progress->show();
        m_progressText->show();
        m_cancel->show();
    }
    // For 10485760 bytes the range is 0 to 10240, and 5242880 received sets 5120, half way.
    m_progress->setRange(0, static_cast<int>(total / kProgressUnit));
    m_progress->setValue(static_cast<int>(received / kProgressUnit));
    const QLocale locale;
    m_progressText->setText(
        QStringLiteral("%1 de %2").arg(locale.formattedDataSize(received), locale.formattedDataSize(total)));
}

// Cancel stays hidden here: the transfer is over, so the fetcher has nothing left to abort, and
// closing the window sends no cancel.
void UpdateWindow::showVerifying() {
    showPage(QStringLiteral("Verificando a atualização…"),
             QStringLiteral("Conferindo a assinatura e instalando a nova versão ao lado desta."));
    m_progress->setRange(0, 0);
    m_progress->show();
}

// The updater keeps its waiting step after this page, so a later request by the person shows this
// same page again if it was closed.
void UpdateWindow::showReady(const QString& version) {
    showPage(QStringLiteral("Atualização pronta"),
             QStringLiteral("O Ferrovane %1 foi verificado e instalado. O aplicativo reinicia na nova versão assim "
                            "que puder fechar: quando nenhuma operação, janela ou gravação estiver em andamento, "
                            "depois de bloquear o cofre.")
                 .arg(version));
    m_ok->show();
    m_ok->setFocus();
}

void UpdateWindow::showFailure(const QString& text) {
    showPage(QStringLiteral("Não foi possível atualizar"), text);
    m_ok->show();
    m_ok->setFocus();
}
