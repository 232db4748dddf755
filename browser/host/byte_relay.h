#pragma once
// Copies bytes both ways between two pairs of file descriptors until either side closes. The
// browser and the app speak the same framing, so nothing needs reading in between: the app checks
// every message, the browser every answer.

// Relays from `in` to `socket` and from `socket` to `out`; returns when `in` or `socket` reaches
// its end or fails.
void relayBytes(int in, int out, int socket);

// A Unix socket connected to path, or -1.
int connectLocalSocket(const char* path);
