#pragma once
// `serve --listen HOST:PORT --data DIR [--dev] [--page-size N]`: runs the server until SIGINT or
// SIGTERM. Prints "listening on HOST:PORT" once bound, so callers that asked for port 0 learn
// the port. Hidden for tests: `--clock-offset-file FILE` shifts the server's clock by the
// seconds written in FILE.

#include <string>
#include <vector>

int runServe(const std::vector<std::string>& args);
