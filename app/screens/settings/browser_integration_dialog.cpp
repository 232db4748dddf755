/*
 * Lets the person switch the browser bridge on or off, disconnect browsers, and install or remove
 * the browser manifests. The dialog keeps no copy of these states: it reads them again from the
 * bridge and the disk whenever it redraws. redraw() covers the switch, the installation line, its
 * button and the error, while redrawBrowsers() rebuilds the list of browsers when the bridge emits
 * browsersChanged. toggle() and installOrRemove() share m_error: both clear it, try the change,
 * and leave redraw() to show the result.
 */
#include "screens/settings/browser_integration_dialog.h"

#include "bridge/browser_bridge.h"
#include "bridge/browser_manifests.h"
#include "core/failures.h"
#include "ui/dialog_layout.h"
#include "ui/switch.h"
#include "ui/text_button.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 460;

// The host is installed beside the program that runs the app.
QString hostProgram() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ferrovane-browser-host"));
}

// Returns the candidate manifests that exist at this moment. One is enough to count as installed:
// with three candidates and one on disk, the list has one entry and the button offers removal.
QStringList installedManifests(const QString& appIdentifier) {
    QStringList installed;
    for (const QString& file : browserManifestFiles(appIdentifier))
        if (QFile::exists(file)) installed << file;
    return installed;
}

} // namespace

BrowserIntegrationDialog::BrowserIntegrationDialog(BrowserBridge& bridge, QString appIdentifier, QWidget* parent)
    : FvDismissibleDialog(QStringLiteral("Integração com o navegador"), kWidth, parent)
    , m_bridge(bridge)
    , m_appIdentifier(std::move(appIdentifier)) {
    setObjectName(QStringLiteral("browserIntegrationDialog"));
    QVBoxLayout* layout = body();

    auto* switchRow = new QHBoxLayout;
    QLabel* switchLabel =
        wrappedLabel(QStringLiteral("bridgeSwitchLabel"), QStringLiteral("Preencher acessos no navegador"), this);
    m_switch = new FvSwitch(this);
    m_switch->setObjectName(QStringLiteral("bridgeSwitch"));
    // The label is a separate widget, so the switch needs the same text as its own name for screen
    // readers.
    m_switch->setAccessibleName(switchLabel->text());
    switchRow->addWidget(switchLabel, 1);
    switchRow->addWidget(m_switch);
    layout->addLayout(switchRow);
    QLabel* explanation = wrappedLabel(
        QStringLiteral("bridgeExplanation"),
        QStringLiteral("Com a integração ligada, o navegador conectado pede ao Ferrovane os acessos da página que "
                       "você está vendo, sempre a seu pedido e só com o cofre desbloqueado. Cada navegador se conecta "
                       "uma vez, depois de você conferir o código que ele mostra."),
        this);
    explanation->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(explanation);

    QLabel* connectedTitle =
        wrappedLabel(QStringLiteral("connectedTitle"), QStringLiteral("NAVEGADORES CONECTADOS"), this);
    connectedTitle->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(connectedTitle);
    m_browserRows = new QVBoxLayout;
    m_browserRows->setSpacing(8);
    layout->addLayout(m_browserRows);

    m_installedLine = wrappedLabel(QStringLiteral("installedLine"), QString(), this);
    m_installedLine->setProperty("role", QStringLiteral("muted"));
    m_installedLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_installedLine);

    m_errorLine = wrappedLabel(QStringLiteral("errorLine"), QString(), this);
    m_errorLine->setProperty("role", QStringLiteral("error"));
    layout->addWidget(m_errorLine);

    auto* buttons = new QHBoxLayout;
    // Created without text because redraw() sets it according to what is installed.
    m_installButton = textButton(QStringLiteral("installButton"), QString(), QStringLiteral("outlined"), this);
    buttons->addWidget(m_installButton);
    buttons->addStretch(1);
    QPushButton* close =
        textButton(QStringLiteral("closeButton"), QStringLiteral("Fechar"), QStringLiteral("filled"), this);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // toggled also fires when code changes the switch, not only on a click; redraw() blocks
    // signals for that reason.
    connect(m_switch, &QAbstractButton::toggled, this, &BrowserIntegrationDialog::toggle);
    connect(m_installButton, &QPushButton::clicked, this, &BrowserIntegrationDialog::installOrRemove);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_bridge, &BrowserBridge::browsersChanged, this, &BrowserIntegrationDialog::redrawBrowsers);
    // Neither redraw calls the other, so both are needed to fill the dialog before it is first
    // shown.
    redrawBrowsers();
    redraw();
}

// The bridge is asked only when its state differs from the switch. If turning it on fails and
// isEnabled() is still false, redraw() moves the switch back to off and shows the message.
void BrowserIntegrationDialog::toggle(bool enabled) {
    m_error.clear();
    if (enabled != m_bridge.isEnabled() && !m_bridge.setEnabled(enabled))
        m_error = QStringLiteral("Não foi possível ligar a integração com o navegador.");
    redraw();
}

void BrowserIntegrationDialog::installOrRemove() {
    m_error.clear();
    try {
        // The direction is decided from the files on disk at the moment of the click, so a partial
        // installation is removed rather than completed.
        if (installedManifests(m_appIdentifier).isEmpty())
            (void)installBrowserManifests(m_appIdentifier, hostProgram());
        else
            (void)uninstallBrowserManifests(m_appIdentifier);
    } catch (const Failure& failure) {
        m_error = failure.text();
    }
    // Runs after a failure too, so that the line and the button show what is really on disk.
    redraw();
}

void BrowserIntegrationDialog::redrawBrowsers() {
    // takeAt() hands over the layout item but leaves its widget alone, so both have to be deleted.
    // It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = m_browserRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const Json browsers = m_bridge.connectedBrowsers();
    if (browsers.empty())
        m_browserRows->addWidget(
            wrappedLabel(QStringLiteral("noBrowser"), QStringLiteral("Nenhum navegador conectado."), this));
    const QLocale locale;
    for (const Json& browser : browsers) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("browserRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        // The value is in milliseconds since the epoch, not seconds, and is shown in local time:
        // 60000 is one minute after the epoch.
        const QDateTime connectedAt =
            QDateTime::fromMSecsSinceEpoch(browser["connected_at"].get<qint64>()).toLocalTime();
        line->addWidget(
            wrappedLabel(QStringLiteral("browserName"),
                         QStringLiteral("%1 · conectado em %2")
                             .arg(jsonText(browser, "name"), locale.toString(connectedAt, QLocale::ShortFormat)),
                         row),
            1);
        QPushButton* remove = textButton(QStringLiteral("disconnectButton"), QStringLiteral("Desconectar"),
                                         QStringLiteral("outlined"), row);
        line->addWidget(remove);
        // Copied into the lambda because the loop variable is gone by the time of the click. The
        // key, not the displayed name, tells the bridge which browser to disconnect.
        const QString key = jsonText(browser, "public_key");
        connect(remove, &QPushButton::clicked, this, [this, key] { m_bridge.disconnectBrowser(key); });
        m_browserRows->addWidget(row);
    }
    // The number of rows may have changed the height needed. While hidden there is nothing to
    // adjust, as during construction.
    if (isVisible()) adjustSize();
}

void BrowserIntegrationDialog::redraw() {
    // Without this, a failed switch-on would lose its message: setChecked(false) would emit
    // toggled, toggle(false) would clear m_error, and the error line below would end up empty.
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(m_bridge.isEnabled());
    const QStringList installed = installedManifests(m_appIdentifier);
    m_installedLine->setText(
        installed.isEmpty()
            ? QStringLiteral("O componente do navegador não está instalado nesta conta.")
            : QStringLiteral("Componente do navegador instalado em: %1").arg(installed.join(QStringLiteral(", "))));
    m_installButton->setText(installed.isEmpty() ? QStringLiteral("Instalar no navegador")
                                                 : QStringLiteral("Remover do navegador"));
    // Set again on each redraw, or a screen reader could announce "install" for a button that now
    // removes.
    m_installButton->setAccessibleName(m_installButton->text());
    m_errorLine->setText(m_error);
    // Hidden when there is no error, so that an empty line takes no room in the layout.
    m_errorLine->setVisible(!m_error.isEmpty());
    if (isVisible()) adjustSize();
}
