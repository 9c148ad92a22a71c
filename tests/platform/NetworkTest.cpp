// HttpGet against a loopback HTTP server: bodies whatever the status, failures, time-out
// and cancellation. Nothing leaves the machine.
#include "platform/Network.h"
#include "platform/Timing.h"
#include "TestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <future>
#include <gtest/gtest.h>

using testsupport::WaitFor;

namespace {

// Answers each request with a fixed status and body, or never answers when silent.
class LoopbackServer {
public:
    LoopbackServer(int status, QByteArray body, bool silent = false) : status_(status), body_(std::move(body)), silent_(silent) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    if (silent_ || !request_.contains("\r\n\r\n")) return;
                    socket->write("HTTP/1.1 " + QByteArray::number(status_) + " Whatever\r\nContent-Type: application/json\r\n"
                                  "Connection: close\r\nContent-Length: " + QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl Url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/latest-version/latest-version.json").arg(server_.serverPort())); }
    const QByteArray& Request() const { return request_; }
private:
    QTcpServer server_;
    int status_;
    QByteArray body_;
    bool silent_;
    QByteArray request_;
};

struct PassThrough {
    PassThrough() { platform::SetHttpPassThrough(true); }
    ~PassThrough() { platform::SetHttpPassThrough(false); }
};

// Runs the blocking request on another thread while this one serves it.
std::optional<QByteArray> Get(const QUrl& url, std::chrono::milliseconds timeout, std::stop_token stop = {}) {
    auto result = std::async(std::launch::async, [=] { return platform::HttpGet(url, timeout, stop); });
    EXPECT_TRUE(WaitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000));
    return result.get();
}

TEST(Network, DeliversTheBodyWhateverTheStatus) {
    PassThrough through;
    const QByteArray json = R"({"version":"1.2"})";
    for (int status : {200, 404, 500}) {
        LoopbackServer server(status, json);
        EXPECT_EQ(Get(server.Url(), std::chrono::seconds(20)), json) << status;
        EXPECT_TRUE(server.Request().startsWith("GET /latest-version/latest-version.json HTTP/1.1\r\n"));
    }
    LoopbackServer empty(200, {});
    EXPECT_EQ(Get(empty.Url(), std::chrono::seconds(20)), std::nullopt);
}

TEST(Network, FailsWithoutAServer) {
    PassThrough through;
    QUrl url;
    {
        LoopbackServer gone(200, "x");
        url = gone.Url();
    }
    EXPECT_EQ(Get(url, std::chrono::seconds(20)), std::nullopt);
}

TEST(Network, GivesUpAfterTheTimeOutOrWhenCancelled) {
    PassThrough through;
    LoopbackServer silent(200, "x", true);
    EXPECT_EQ(Get(silent.Url(), std::chrono::milliseconds(100)), std::nullopt);

    std::stop_source stop;
    auto result = std::async(std::launch::async, [&] { return platform::HttpGet(silent.Url(), std::chrono::hours(1), stop.get_token()); });
    ASSERT_TRUE(WaitFor([&] { return silent.Request().contains("\r\n\r\n"); }));
    stop.request_stop();
    EXPECT_TRUE(WaitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(result.get(), std::nullopt);
}

TEST(Network, TestsNeverReachTheNetwork) {
    // The test main refuses every request unless a test lets it through.
    EXPECT_EQ(platform::HttpGet(QUrl(QStringLiteral("https://example.org/")), std::chrono::seconds(1)), std::nullopt);
    platform::SetHttpResponder([](const QUrl& url) { return std::optional<QByteArray>(url.path().toUtf8()); });
    EXPECT_EQ(platform::HttpGet(QUrl(QStringLiteral("https://example.org/a")), std::chrono::seconds(1)), "/a");
}

} // namespace
