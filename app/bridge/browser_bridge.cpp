/*
 * Owns the listening socket, the connections made from it and the list of paired browsers. Each
 * accepted socket becomes a BridgeConnection child of the bridge, which calls back into isPaired,
 * pair and answer; the bridge finds its connections again among its direct children instead of
 * keeping a list. Locking the session closes them but leaves the server listening. All connections
 * share m_asking, which admits one question at a time, and one matcher, which changes to the
 * entries only mark as stale.
 */
#include "bridge/browser_bridge.h"

#include "bridge/bridge_address.h"
#include "bridge/bridge_connection.h"
#include "bridge/peer_credentials.h"
#include "core/device_preferences.h"
#include "core/wall_clock.h"
#include "session/prompts.h"
#include "session/vault_session.h"
#include "session/workspace.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

BrowserBridge::BrowserBridge(VaultSession& session, Prompts& prompts, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_prompts(prompts)
    , m_browsers(session.settings().supportDirectory)
    , m_socketPath(bridgeSocketPath(session.settings().appIdentifier))
    , m_allowedPeer(::getuid()) {
    // Lock and sign-out (which locks) end every connection: a browser learns of it by reconnecting.
    connect(&session, &VaultSession::locked, this, &BrowserBridge::closeConnections);
    connect(&session, &VaultSession::changed, this, [this] { m_matcherStale = true; });
    if (isEnabled()) listen();
}

// Closes while the members still exist, so the children that QObject deletes afterwards are
// already closed.
BrowserBridge::~BrowserBridge() {
    close();
}

bool BrowserBridge::isEnabled() const {
    return DevicePreferences(m_session.settings().supportDirectory).browserBridgeEnabled();
}

bool BrowserBridge::setEnabled(bool enabled) {
    // The socket opens before the choice is stored, so a failure to listen leaves the preference
    // untouched.
    if (enabled && !m_server && !listen()) return false;
    if (!DevicePreferences(m_session.settings().supportDirectory).setBrowserBridgeEnabled(enabled)) {
        if (enabled) close();
        return false;
    }
    // Reached only once the choice is stored: when switching off cannot be stored, the socket
    // stays open, in line with the preference.
    if (!enabled) close();
    return true;
}

bool BrowserBridge::listen() {
    if (!prepareBridgeFolder(m_socketPath)) return false;
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by an app that ended without closing it would keep this one from listening.
    QLocalServer::removeServer(m_socketPath);
    // The server goes into m_server only once it listens, so a null m_server means there is no
    // open socket; setEnabled relies on that.
    if (!server->listen(m_socketPath)) {
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &BrowserBridge::acceptConnections);
    return true;
}

void BrowserBridge::close() {
    closeConnections();
    // Accepted sockets already belong to their connections, so this takes down only the server and
    // those still pending.
    delete m_server;
    m_server = nullptr;
}

void BrowserBridge::closeConnections() {
    // Connections that are already closed remain children until their deferred deletion, and close
    // does nothing to them. One that is still sending a refusal therefore gets to finish it.
    for (BridgeConnection* connection : findChildren<BridgeConnection*>(Qt::FindDirectChildrenOnly))
        connection->close();
}

int BrowserBridge::connectionCount() const {
    int open = 0;
    for (BridgeConnection* connection : findChildren<BridgeConnection*>(Qt::FindDirectChildrenOnly))
        open += connection->isOpen() ? 1 : 0;
    return open;
}

void BrowserBridge::acceptConnections() {
    // One signal may stand for several waiting sockets, so the loop runs until none is left.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // The socket's folder already keeps other users out; the kernel's word on the peer makes
        // sure of it whatever the folder's mode became.
        if (peerUserId(socket->socketDescriptor()) != m_allowedPeer) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Not leaked: the bridge is its parent, and the connection deletes itself after closing.
        new BridgeConnection(socket, *this, m_session.crypto());
    }
}

void BrowserBridge::disconnectBrowser(const QString& publicKey) {
    if (!m_browsers.remove(publicKey)) return;
    // A browser profile may hold several connections at once, so the loop goes on after a match.
    for (BridgeConnection* connection : findChildren<BridgeConnection*>(Qt::FindDirectChildrenOnly))
        if (connection->browserPublicKey() == publicKey) connection->close();
    emit browsersChanged();
}

void BrowserBridge::setWorkspace(Workspace* workspace) {
    // The old workspace must stop marking the matcher stale. The pointer is already null if that
    // workspace was deleted.
    if (m_workspace) m_workspace->disconnect(this);
    m_workspace = workspace;
    m_matcherStale = true;
    if (workspace) connect(workspace, &Workspace::changed, this, [this] { m_matcherStale = true; });
}

// The strings are taken by value because the connection that supplied them may be gone before the
// person answers.
QCoro::Task<BrowserBridge::Pairing> BrowserBridge::pair(QString publicKey, QString name, QString code) {
    if (!m_session.state().hasVaultKey()) co_return Pairing::Locked;
    if (m_asking) co_return Pairing::Busy;
    QPointer self{this};
    const quint64 lockEpoch = m_session.state().lockEpoch;
    m_asking = true;
    VaultSession::DialogShown shown(m_session);
    const bool accepted = co_await m_prompts.connectBrowser(name, code);
    if (!self) co_return Pairing::Refused;
    m_asking = false;
    // Checked before anything is stored, so a yes given across a lock pairs nothing.
    if (m_session.state().lockEpoch != lockEpoch) co_return Pairing::Locked;
    // A yes that cannot be stored counts as refused, since the browser would not be known next
    // time.
    if (!accepted || !m_browsers.add(publicKey, name, systemWallClock())) co_return Pairing::Refused;
    emit browsersChanged();
    co_return Pairing::Accepted;
}
