#pragma once
// Reading requests and writing answers: JSON object bodies in, JSON objects out.

#include "core/json.h"

#include <httplib.h>
#include <string>

// The body as a JSON object, or ApiError 400.
Json requestObject(const httplib::Request& request);

void sendJson(httplib::Response& response, int status, const Json& body);
// Sends JSON text that is already formed (a remembered answer).
void sendJsonText(httplib::Response& response, int status, const std::string& body);
Json errorBody(const std::string& message);

// The identifier in the path's first capture, or ApiError 404 when it is not one.
std::string pathIdentifier(const httplib::Request& request, std::size_t capture = 1);
