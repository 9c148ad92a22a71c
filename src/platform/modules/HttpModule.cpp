// The HTTP module: one GET on the calling thread, in a local event loop.
#include "platform/modules/HttpModule.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

extern "C" __attribute__((visibility("default"))) int corvalume_http_get_1(const CorvalumeHttpGet* get) {
    const qint64 maxBodyBytes = get->maxBodyBytes;
    // The manager belongs to the calling thread and lives for this one request.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl::fromEncoded(QByteArray(get->url, qsizetype(get->urlSize))));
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
    timer.start(std::chrono::milliseconds(get->timeoutMs));
    // Queued, so a stop asked for before exec() starts still ends the loop.
    get->waitBegins(get->context, [](void* l) {
        QMetaObject::invokeMethod(static_cast<QEventLoop*>(l), &QEventLoop::quit, Qt::QueuedConnection);
    }, &loop);
    if (!reply->isFinished()) loop.exec();
    get->waitEnds(get->context);
    if (!tooLong && reply->isFinished()) take();

    if (tooLong || !reply->isFinished()) {
        reply->abort(); // too long, time-out or cancelled
        return 0;
    }
    // An HTTP error status still delivers its body; only a failed transfer counts as failure.
    const bool gotResponse = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (reply->error() != QNetworkReply::NoError && !gotResponse) return 0;
    get->body(get->context, body.constData(), size_t(body.size()));
    return 1;
}
