/*
 * Serves a folder over HTTPS: the options are checked, the certificate and key loaded, the folder
 * mounted and the port bound, in that order, before the blocking listen call. A failure in any of
 * these steps throws a MessageFailure.
 */
#include "release/tool/serve_command.h"

#include "release/tool/options.h"

#include <QDir>
#include <httplib.h>
#include <iostream>

namespace {
std::pair<std::string, int> parseListen(const QString& text) {
    const qsizetype colon = text.lastIndexOf(u':');
    bool ok = false;
    // Splitting at the last colon keeps those inside the host: "::1:8443" gives "::1" and 8443. An
    // empty host is refused, while port 0 passes.
    const int port = colon > 0 ? text.mid(colon + 1).toInt(&ok) : -1;
    if (!ok || port < 0 || port > 65535) throw MessageFailure(QStringLiteral("--listen espera HOST:PORTA"));
    return {text.left(colon).toStdString(), port};
}
} // namespace

int runServe(const QStringList& arguments) {
    const Options options(arguments, {"listen", "site", "tls-cert", "tls-key"});
    const auto [host, requestedPort] = parseListen(options.required("listen"));
    const QString site = options.required("site");
    if (!QDir(site).exists()) throw MessageFailure(QStringLiteral("a pasta %1 não existe").arg(site));

    httplib::SSLServer server(options.required("tls-cert").toStdString().c_str(),
                              options.required("tls-key").toStdString().c_str());
    if (!server.is_valid()) throw MessageFailure(QStringLiteral("certificado ou chave TLS inválidos"));
    // Static files only; the mount refuses paths that climb out of the folder.
    if (!server.set_mount_point("/", site.toStdString())) throw MessageFailure(QStringLiteral("pasta inválida"));
    // Binding is separate from listening so that the port the system chose can be printed before
    // the call that blocks.
    const int port = requestedPort == 0 ? server.bind_to_any_port(host)
                                        : (server.bind_to_port(host, requestedPort) ? requestedPort : -1);
    if (port <= 0)
        throw MessageFailure(QStringLiteral("não foi possível escutar em %1").arg(options.required("listen")));
    std::cout << "listening on " << host << ":" << port << std::endl;
    return server.listen_after_bind() ? 0 : 1;
}
