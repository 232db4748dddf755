#pragma once
// `serve --listen HOST:PORT --site DIR --tls-cert PEM --tls-key PEM`: serves the files of a website
// folder over HTTPS (GET only) until stopped, as the product website would serve its update feed.
// Prints "listening on HOST:PORT" once bound, so callers that asked for port 0 learn the port.

#include <QStringList>

int runServe(const QStringList& arguments);
