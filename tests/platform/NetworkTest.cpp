// HttpGet against a loopback HTTP server: bodies whatever the status, the body limit,
// failures, time-out and cancellation. Nothing leaves the machine.
#include "platform/Network.h"
#include "platform/Timing.h"
#include "LoopbackHttp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using testsupport::LoopbackHttpServer;
using testsupport::WaitFor;
using testsupport::WhileServing;

namespace {

using PassThrough = testsupport::ScopedHttpPassThrough;
constexpr qint64 kAnyBody = 1 << 20;

std::optional<QByteArray> Get(const QUrl& url, std::chrono::milliseconds timeout, qint64 maxBodyBytes = kAnyBody) {
    return WhileServing([=] { return platform::HttpGet(url, timeout, maxBodyBytes); });
}

TEST(Network, DeliversTheBodyWhateverTheStatus) {
    PassThrough through;
    const QByteArray json = R"({"version":"1.2"})";
    for (int status : {200, 404, 500}) {
        LoopbackHttpServer server({.status = status, .body = json});
        EXPECT_EQ(Get(server.Url(), std::chrono::seconds(20)), json) << status;
        EXPECT_TRUE(server.Request().startsWith("GET /latest-version/latest-version.json HTTP/1.1\r\n"));
    }
    LoopbackHttpServer empty({});
    EXPECT_EQ(Get(empty.Url(), std::chrono::seconds(20)), std::nullopt);
}

// A body longer than the limit is a failed request, and the connection is dropped as soon
// as the limit is passed: an answer without end costs what the connection holds, no more.
TEST(Network, ABodyBeyondTheLimitIsAFailure) {
    PassThrough through;
    constexpr qint64 kLimit = 64 * 1024;
    for (const qint64 size : {kLimit, kLimit + 1}) {
        LoopbackHttpServer server({.body = QByteArray(size, 'x')});
        EXPECT_EQ(Get(server.Url(), std::chrono::seconds(20), kLimit).has_value(), size <= kLimit) << size;
    }
    // An answer without end is dropped once it passes the limit, not when the time is up.
    LoopbackHttpServer endless({.body = R"({"version": "99.0", "url": ")", .streamBytes = qint64(256) << 20});
    std::stop_source stop;
    auto result = std::async(std::launch::async, [&] { return platform::HttpGet(endless.Url(), std::chrono::hours(1), kLimit, stop.get_token()); });
    EXPECT_TRUE(WaitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; })) << "still reading";
    stop.request_stop();
    EXPECT_EQ(result.get(), std::nullopt);
    EXPECT_TRUE(WaitFor([&] { return endless.ConnectionClosed(); }));
    EXPECT_LT(endless.BytesSent(), 16 << 20);
}

TEST(Network, FailsWithoutAServer) {
    PassThrough through;
    QUrl url;
    {
        LoopbackHttpServer gone({.body = "x"});
        url = gone.Url();
    }
    EXPECT_EQ(Get(url, std::chrono::seconds(20)), std::nullopt);
}

TEST(Network, GivesUpAfterTheTimeOutOrWhenCancelled) {
    PassThrough through;
    LoopbackHttpServer silent({.body = "x", .silent = true});
    EXPECT_EQ(Get(silent.Url(), std::chrono::milliseconds(100)), std::nullopt);

    std::stop_source stop;
    auto result = std::async(std::launch::async, [&] { return platform::HttpGet(silent.Url(), std::chrono::hours(1), kAnyBody, stop.get_token()); });
    ASSERT_TRUE(WaitFor([&] { return silent.Request().contains("\r\n\r\n"); }));
    stop.request_stop();
    EXPECT_TRUE(WaitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(result.get(), std::nullopt);
}

TEST(Network, TestsNeverReachTheNetwork) {
    // The test main refuses every request unless a test lets it through.
    EXPECT_EQ(platform::HttpGet(QUrl(QStringLiteral("https://example.org/")), std::chrono::seconds(1), kAnyBody), std::nullopt);
    platform::SetHttpResponder([](const QUrl& url) { return std::optional<QByteArray>(url.path().toUtf8()); });
    EXPECT_EQ(platform::HttpGet(QUrl(QStringLiteral("https://example.org/a")), std::chrono::seconds(1), kAnyBody), "/a");
}

} // namespace
