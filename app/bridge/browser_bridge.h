#pragma once
// The browser bridge: while switched on, a local socket that only this user's programs reach,
// through which paired browsers ask for the logins of the page they show, fill one, save a new
// one and generate a password. It serves from the session (and the workspace the screen opened,
// for shared entries and saving) and asks the person through Prompts; it never calls the server
// itself. Lock, sign-out and its own end close every connection.

#include "bridge/paired_browsers.h"
#include "vault/site_matcher.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <sys/types.h>

class BridgeConnection;
class Prompts;
class QLocalServer;
class VaultSession;
class Workspace;

class BrowserBridge : public QObject {
    Q_OBJECT
public:
    // The session and prompts must outlive the bridge. It listens at once when it was left on.
    BrowserBridge(VaultSession& session, Prompts& prompts, QObject* parent = nullptr);
    ~BrowserBridge() override;

    // The switch of "Integração com o navegador", kept in this device's preferences (off at first).
    bool isEnabled() const;
    // Switching on opens the socket; off closes it and every connection. False when the socket
    // could not be opened or the choice not kept (the switch then stays as it was).
    [[nodiscard]] bool setEnabled(bool enabled);
    const QString& socketPath() const { return m_socketPath; }

    // The browsers the person connected, {"public_key", "name", "connected_at"}.
    Json connectedBrowsers() const { return m_browsers.list(); }
    // "Desconectar": forgets the browser and closes its connections.
    void disconnectBrowser(const QString& publicKey);

    // The open vault's workspace: its shared entries are offered too and saves land through it.
    void setWorkspace(Workspace* workspace);

    // A peer must run as this user id (the app's own unless changed by a test).
    void setAllowedPeer(uid_t userId) { m_allowedPeer = userId; }
    int connectionCount() const;

    // What asking the person to connect a browser came to.
    enum class Pairing { Accepted, Refused, Locked, Busy };
    QCoro::Task<Pairing> pair(QString publicKey, QString name, QString code);
    bool isPaired(const QString& publicKey) const { return m_browsers.contains(publicKey); }
    // The answer to one opened request of a paired browser: {"id", "ok", …}.
    QCoro::Task<Json> answer(Json request);

signals:
    // A browser asks for the app to come to the front, to be unlocked.
    void showRequested();
    // A browser was connected or disconnected.
    void browsersChanged();

private:
    bool listen();
    void close();
    void closeConnections();
    void acceptConnections();

    Json status() const;
    Json logins(const Json& request);
    Json fill(const Json& request);
    QCoro::Task<Json> save(Json request);
    Json generate() const;
    // The matcher over the entries as they are now.
    const SiteMatcher& matcher();

    VaultSession& m_session;
    Prompts& m_prompts;
    PairedBrowsers m_browsers;
    QString m_socketPath;
    QLocalServer* m_server = nullptr;
    QPointer<Workspace> m_workspace;
    uid_t m_allowedPeer;
    bool m_asking = false; // a question of the bridge is on screen
    SiteMatcher m_matcher;
    bool m_matcherStale = true;
    QHash<QString, qint64> m_lastUse; // when each entry was last filled, by item id; this run only
};
