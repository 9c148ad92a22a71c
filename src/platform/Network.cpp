#include "platform/Network.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <mutex>

namespace platform {

namespace {
std::mutex g_responderMutex;
HttpResponder g_responder;
bool g_passThrough = false;

std::optional<HttpResponder> CurrentResponder() {
    std::lock_guard lock(g_responderMutex);
    if (!g_responder || g_passThrough) return std::nullopt;
    return g_responder;
}
} // namespace

void SetHttpResponder(HttpResponder responder) {
    std::lock_guard lock(g_responderMutex);
    g_responder = std::move(responder);
}

void SetHttpPassThrough(bool passThrough) {
    std::lock_guard lock(g_responderMutex);
    g_passThrough = passThrough;
}

std::optional<QByteArray> HttpGet(const QUrl& url, std::chrono::milliseconds timeout, std::stop_token stop) {
    if (const auto responder = CurrentResponder()) return (*responder)(url);
    if (stop.stop_requested()) return std::nullopt;

    // The manager belongs to the calling thread and lives for this one request.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QEventLoop loop;
    QNetworkReply* reply = manager.get(request);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeout);
    // Queued, so a stop requested before exec() starts still ends the loop.
    std::stop_callback onStop(stop, [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    if (!reply->isFinished()) loop.exec();

    if (!reply->isFinished()) {
        reply->abort(); // time-out or cancelled
        return std::nullopt;
    }
    // An HTTP error status still delivers its body; only a failed transfer counts as failure.
    const bool gotResponse = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (reply->error() != QNetworkReply::NoError && !gotResponse) return std::nullopt;
    QByteArray body = reply->readAll();
    if (body.isEmpty()) return std::nullopt;
    return body;
}

} // namespace platform
