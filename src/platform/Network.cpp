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
QUrl g_origin;

std::optional<HttpResponder> CurrentResponder() {
    std::lock_guard lock(g_responderMutex);
    if (!g_responder || g_passThrough) return std::nullopt;
    return g_responder;
}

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
    if (stop.stop_requested()) return std::nullopt;

    // The manager belongs to the calling thread and lives for this one request.
    QNetworkAccessManager manager;
    QNetworkRequest request(Target(url));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QEventLoop loop;
    QNetworkReply* reply = manager.get(request);
    // Qt reads no further ahead of us than this, so an answer without end is never held:
    // the body is taken as it comes and the request dropped once it passes the limit.
    reply->setReadBufferSize(maxBodyBytes + 1);
    QByteArray body;
    bool tooLong = false;
    const auto take = [&] {
        body += reply->read(maxBodyBytes + 1 - body.size());
        if (body.size() <= maxBodyBytes) return;
        tooLong = true;
        loop.quit();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeout);
    // Queued, so a stop requested before exec() starts still ends the loop.
    std::stop_callback onStop(stop, [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    if (!reply->isFinished()) loop.exec();
    if (!tooLong && reply->isFinished()) take();

    if (tooLong || !reply->isFinished()) {
        reply->abort(); // too long, time-out or cancelled
        return std::nullopt;
    }
    // An HTTP error status still delivers its body; only a failed transfer counts as failure.
    const bool gotResponse = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (reply->error() != QNetworkReply::NoError && !gotResponse) return std::nullopt;
    if (body.isEmpty()) return std::nullopt;
    return body;
}

} // namespace platform
