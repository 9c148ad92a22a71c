#pragma once
// One HTTP(S) GET, blocking the calling thread in a local event loop. Tests answer requests
// through a responder so nothing reaches the network.
#include <QByteArray>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

namespace platform {

// The body of the response whatever its HTTP status; nullopt when the request failed
// (no connection, TLS error, time-out, cancellation) or the body is empty. The local
// cache is never used. Cancelling stop aborts the request.
std::optional<QByteArray> HttpGet(const QUrl& url, std::chrono::milliseconds timeout, std::stop_token stop = {});

// Tests: answer every HttpGet instead of the network. Product code never sets one.
using HttpResponder = std::function<std::optional<QByteArray>(const QUrl&)>;
void SetHttpResponder(HttpResponder responder);

// Tests of HttpGet itself: let requests through to real sockets (a loopback server)
// even while a responder is the default.
void SetHttpPassThrough(bool passThrough);

} // namespace platform
