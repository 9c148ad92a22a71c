/*
 * Performs one HTTP GET. A test responder answers it when one is set and pass-through is off;
 * otherwise the HTTP module, loaded on first use, does. The responder, pass-through flag and
 * origin are shared by all threads under one mutex. A real request hands the module callbacks
 * whose context is a local Waiting, so the stop token can quit the module's loop during its wait
 * and the body lands on this stack.
 */
#include "platform/Network.h"

#include "platform/Module.h"
#include "platform/modules/HttpModule.h"

#include <functional>
#include <mutex>

namespace platform {

namespace {
std::mutex g_responderMutex;
HttpResponder g_responder;
bool g_passThrough = false;
QUrl g_origin;

// Returns a copy, so the responder runs outside the lock and a concurrent SetHttpResponder cannot
// swap it mid-call.
std::optional<HttpResponder> CurrentResponder() {
    std::lock_guard lock(g_responderMutex);
    if (!g_responder || g_passThrough) return std::nullopt;
    return g_responder;
}

// Only scheme, host and port change, so path and query are kept; an invalid origin leaves the URL
// as it was.
QUrl Target(QUrl url) {
    std::lock_guard lock(g_responderMutex);
    if (g_origin.isValid()) {
        url.setScheme(g_origin.scheme());
        url.setHost(g_origin.host());
        url.setPort(g_origin.port());
    }
    return url;
}
} // namespace

void SetHttpResponder(HttpResponder responder) {
    std::lock_guard lock(g_responderMutex);
    g_responder = std::move(responder);
}

void SetHttpPassThrough(bool passThrough, const QUrl& origin) {
    std::lock_guard lock(g_responderMutex);
    g_passThrough = passThrough;
    g_origin = passThrough ? origin : QUrl();
}

std::optional<QByteArray> HttpGet(const QUrl& url, std::chrono::milliseconds timeout, qint64 maxBodyBytes,
                                  std::stop_token stop) {
    if (const auto responder = CurrentResponder()) {
        std::optional<QByteArray> body = (*responder)(url);
        if (body && body->size() > maxBodyBytes) return std::nullopt;
        return body;
    }
    // Checked before the module is loaded, so a request stopped at once loads nothing.
    if (stop.stop_requested()) return std::nullopt;

    // Qt Network is loaded with the first request, not at every start.
    const auto get = reinterpret_cast<CorvalumeHttpGetFunction>(ModuleSymbol(kHttpModule, kHttpGetSymbol));
    if (!get) return std::nullopt;
    struct Waiting {
        std::stop_token stop;
        std::optional<std::stop_callback<std::function<void()>>> onStop;
        std::optional<QByteArray> body;
    } waiting{std::move(stop), {}, {}};
    const QByteArray target = Target(url).toEncoded();
    CorvalumeHttpGet request{};
    request.url = target.constData();
    request.urlSize = size_t(target.size());
    request.timeoutMs = timeout.count();
    request.maxBodyBytes = maxBodyBytes;
    request.context = &waiting;
    // If stop was already requested, std::stop_callback runs the quit at once, so the loop ends as
    // soon as it starts.
    request.waitBegins = [](void* context, void (*quit)(void*), void* loop) {
        auto* w = static_cast<Waiting*>(context);
        w->onStop.emplace(w->stop, [quit, loop] { quit(loop); });
    };
    // Dropping the callback here keeps a later stop from calling quit on a loop that no longer
    // runs.
    request.waitEnds = [](void* context) { static_cast<Waiting*>(context)->onStop.reset(); };
    request.body = [](void* context, const char* data, size_t size) {
        static_cast<Waiting*>(context)->body = QByteArray(data, qsizetype(size));
    };
    // Unlike the responder path, an empty body counts as a failure here.
    if (!get(&request) || !waiting.body || waiting.body->isEmpty()) return std::nullopt;
    return std::move(waiting.body);
}

} // namespace platform
