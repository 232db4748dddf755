#pragma once
// Every request outside sign-in proves its session with "Authorization: Bearer <token>"; a
// missing, unknown or expired token is ApiError 401.

#include "storage/session_store.h"

#include <httplib.h>

class Connection;

Session requireSession(const httplib::Request& request, Connection& connection, std::int64_t now);
