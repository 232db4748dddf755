#pragma once
// The native-messaging manifests that let each browser start ferrovane-browser-host for our
// extension alone: written into the person's own configuration folders of the browsers they have
// (Chromium, Google Chrome, Firefox), and removed again.

#include <QString>
#include <QStringList>

// The name browsers know the host by: the app identifier, in the characters they accept.
QString browserHostName(const QString& appIdentifier);

// The manifest files of the browsers whose configuration folder exists in this account.
QStringList browserManifestFiles(const QString& appIdentifier);

// Writes a manifest naming hostProgram for every browser found; the files written. A MessageFailure
// when one cannot be written (those written before stay) or no browser is found.
QStringList installBrowserManifests(const QString& appIdentifier, const QString& hostProgram);
// Removes the manifests it finds; the files removed.
QStringList uninstallBrowserManifests(const QString& appIdentifier);
