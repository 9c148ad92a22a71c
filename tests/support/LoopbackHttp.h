#pragma once
// An HTTP server on the loopback interface for tests of requests, served by the test's own
// thread while the request runs on another. Nothing leaves the machine.
#include "TestSupport.h"

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>
#include <future>
#include <gtest/gtest.h>

class QTcpSocket;

namespace testsupport {

class LoopbackHttpServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool silent = false;     // never answers
        qint64 streamBytes = 0;  // after body, this many more bytes without a length, as fast as they are taken
    };
    explicit LoopbackHttpServer(Answer answer);
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // The manifest's path on this server.
    QUrl Url() const;
    // Scheme, host and port of this server.
    QUrl Origin() const;
    // What the client sent so far.
    const QByteArray& Request() const { return request_; }
    // Bytes of the answer the connection took before it was closed.
    qint64 BytesSent() const { return sent_; }
    bool ConnectionClosed() const { return closed_; }
    // Connections taken so far.
    int Connections() const { return connections_; }

private:
    void Reply(QTcpSocket* socket);
    void TopUp(QTcpSocket* socket);

    QTcpServer server_;
    struct Answer answer_;
    QByteArray request_;
    qint64 streamed_ = 0;
    qint64 sent_ = 0;
    bool closed_ = false;
    int connections_ = 0;
};

// Requests reach real sockets for the object's lifetime; with origin set, they all go to
// that server.
struct ScopedHttpPassThrough {
    explicit ScopedHttpPassThrough(const QUrl& origin = {});
    ~ScopedHttpPassThrough();
};

// Runs fn on another thread while this one serves the requests it makes; fn's result.
template <class Fn>
auto WhileServing(Fn fn) -> decltype(fn()) {
    auto result = std::async(std::launch::async, std::move(fn));
    EXPECT_TRUE(WaitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000));
    return result.get();
}

} // namespace testsupport
