/*
 * Serves one canned HTTP answer from localhost for network tests. Each accepted socket collects
 * request bytes into request_ and replies once the blank line ending the header first arrives,
 * unless the answer is silent. A plain answer carries Content-Length and closes at once. A
 * streaming answer omits the length and sends 'A' bytes in chunks, refilled from bytesWritten
 * through TopUp until streamBytes have gone out. closed_, set on disconnect or error, stops
 * further refills. ScopedHttpPassThrough turns the platform's pass-through on for an origin while
 * it lives.
 */
#include "LoopbackHttp.h"

#include "platform/Network.h"

#include <QTcpSocket>
#include <algorithm>

namespace testsupport {

namespace {
// Kept queued in the socket while streaming, so the server makes no more than the
// connection takes.
constexpr qint64 kQueued = 64 * 1024;
} // namespace

LoopbackHttpServer::LoopbackHttpServer(struct Answer answer) : answer_(std::move(answer)) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections_;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // whole is checked before appending, so a reply goes out only on the read that
                // first completes the header; later reads do not reply again.
                const bool whole = request_.contains("\r\n\r\n");
                request_ += socket->readAll();
                if (!whole && request_.contains("\r\n\r\n") && !answer_.silent) Reply(socket);
            });
            // Each flushed chunk counts toward sent_ and triggers a refill.
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket](qint64 n) {
                sent_ += n;
                TopUp(socket);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { closed_ = true; });
            QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [this] { closed_ = true; });
        }
    });
}

QUrl LoopbackHttpServer::Origin() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()));
}

QUrl LoopbackHttpServer::Url() const {
    return QUrl(Origin().toString() + QStringLiteral("/latest-version/latest-version.json"));
}

void LoopbackHttpServer::Reply(QTcpSocket* socket) {
    const bool streaming = answer_.streamBytes > 0;
    socket->write("HTTP/1.1 " + QByteArray::number(answer_.status) + " Whatever\r\nContent-Type: application/json\r\n"
                  "Connection: close\r\n" +
                  (streaming ? QByteArray() : "Content-Length: " + QByteArray::number(answer_.body.size()) + "\r\n") +
                  "\r\n" + answer_.body);
    if (streaming) TopUp(socket);
    else socket->disconnectFromHost();
}

void LoopbackHttpServer::TopUp(QTcpSocket* socket) {
    if (closed_ || answer_.streamBytes <= 0 || socket->state() != QAbstractSocket::ConnectedState) return;
    // Keeps the socket's queue below kQueued. For streamBytes 100000, the first pass writes 65536
    // bytes, and once they drain a later pass writes the remaining 34464.
    while (socket->bytesToWrite() < kQueued && streamed_ < answer_.streamBytes) {
        const qint64 n = std::min(kQueued, answer_.streamBytes - streamed_);
        socket->write(QByteArray(n, 'A'));
        streamed_ += n;
    }
    // Disconnects only after every streamed byte has been written and flushed, so the client
    // receives the whole body.
    if (streamed_ == answer_.streamBytes && socket->bytesToWrite() == 0) socket->disconnectFromHost();
}

ScopedHttpPassThrough::ScopedHttpPassThrough(const QUrl& origin) { platform::SetHttpPassThrough(true, origin); }
ScopedHttpPassThrough::~ScopedHttpPassThrough() { platform::SetHttpPassThrough(false); }

} // namespace testsupport
