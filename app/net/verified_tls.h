#pragma once
// The TLS settings of every HTTPS request made here: the system's trusted roots and, for a local
// reference server in development, one more CA certificate. The peer is always verified.

#include <QSslConfiguration>
#include <QString>

QSslConfiguration verifiedTls(const QString& extraCaFile);
