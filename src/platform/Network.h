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
// (no connection, TLS error, time-out, cancellation, a body longer than maxBodyBytes) or
// the body is empty. The local cache is never used. Cancelling stop aborts the request.
std::optional<QByteArray> HttpGet(const QUrl& url, std::chrono::milliseconds timeout, qint64 maxBodyBytes,
                                  std::stop_token stop = {});

// Tests: answer every HttpGet instead of the network. Product code never sets one.
using HttpResponder = std::function<std::optional<QByteArray>(const QUrl&)>;
void SetHttpResponder(HttpResponder responder);

// Tests of HttpGet and its callers: let requests through to real sockets even while a
// responder is the default. With origin set, every request goes to origin's scheme, host
// and port instead (a loopback server), its path and query kept.
void SetHttpPassThrough(bool passThrough, const QUrl& origin = {});

} // namespace platform
