#pragma once
// `keygen --key FILE`: makes a new release signing key in FILE (never over an existing one) and
// prints its public key in Base64, the value of the FV_UPDATE_PUBLIC_KEY build setting.
// `public-key --key FILE`: prints the public key of an existing key file.

#include <QStringList>

int runKeygen(const QStringList& arguments);
int runPublicKey(const QStringList& arguments);
