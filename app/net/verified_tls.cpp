#include "net/verified_tls.h"

#include <QSslCertificate>

QSslConfiguration verifiedTls(const QString& extraCaFile) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!extraCaFile.isEmpty()) {
        // Naming the trusted roots replaces the system's on-demand list, so name those too.
        tls.setCaCertificates(QSslConfiguration::systemCaCertificates() +
                              QSslCertificate::fromPath(extraCaFile, QSsl::Pem));
    }
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return tls;
}
