// The update check: version texts and their order, the manifest, what a check does with
// each answer, and when the daily loop starts. Manifests come from an injected source.
#include "Services/UpdateService.h"
#include "Services/Settings.h"
#include "platform/Modal.h"
#include "platform/Timing.h"
#include "platform/UserDefaults.h"
#include "LoopbackHttp.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using testsupport::WaitFor;
using Version = UpdateService::Version;

namespace {

// Builds a Version from up to four components, with -1 for an absent one. So V(1, 2) is what "1.2"
// parses to, and V(1, 2, 0) is what "1.2.0" parses to, and the two compare as different versions.
constexpr Version V(int a, int b, int c = -1, int d = -1) { return Version{a, b, c, d}; }

// A manifest source that counts its requests; nullopt body = the request failed.
struct FakeManifest {
    // The counter sits behind a shared_ptr, so every function that Serving returns adds to the
    // same count. The count stays readable even when a check runs the fetch on another thread.
    std::shared_ptr<std::atomic<int>> requests = std::make_shared<std::atomic<int>>(0);
    // Each call of the returned fetch counts itself before handing back the same body, and it
    // ignores the stop token. A failed answer therefore still shows up as one request.
    UpdateService::FetchFunction Serving(std::optional<QByteArray> body) const {
        return [requests = requests, body](std::stop_token) {
            ++*requests;
            return body;
        };
    }
};

// Builds a JSON object whose version string is the given text, pasted in unescaped, and whose
// download url is fixed.
QByteArray Manifest(const char* version) {
    return QByteArray(R"({"version": ")") + version + R"(", "url": "https://example.org/download"})";
}

// Records every alert; runs posted work so alerts a check scheduled are shown.
struct AlertRecorder {
    // One shown alert, copied out while its dialog still exists.
    struct Seen { QString message, informative; QStringList buttons; int style; };
    std::vector<Seen> seen;
    // For the recorder's lifetime, each modal alert is answered with its first button instead of
    // waiting for a user. The reference dynamic_cast throws std::bad_cast if some other dialog is
    // shown.
    testsupport::ScopedModalResponder responder{[this](QDialog& d) {
        auto& alert = dynamic_cast<platform::ModalAlert&>(d);
        seen.push_back({alert.MessageText(), alert.InformativeText(), alert.ButtonTitles(), alert.Style()});
        return platform::kFirstButtonReturn;
    }};
    // Posted events are delivered first and the queue is then processed. This way an alert that a
    // check posted to the main thread has been shown and recorded before seen is read.
    void Flush() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

// A component may carry surrounding white space and a plus sign. The cases refuse a minus sign,
// letters, empty components, fewer than two or more than four components, and any value past
// 2147483647.
TEST(UpdateService, ParsesVersionTexts) {
    const std::vector<std::pair<QString, std::optional<Version>>> cases = {
        {"1.2", V(1, 2)},
        {"1.2.0", V(1, 2, 0)},
        {"1.2.3.4", V(1, 2, 3, 4)},
        {" 1 . +2 ", V(1, 2)},
        {"\t3.4\n", V(3, 4)},
        {"0.0", V(0, 0)},
        {"2147483647.0", V(2147483647, 0)},
        {"", std::nullopt},
        {"2", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.-2", std::nullopt},
        {"-1.2", std::nullopt},
        {"1.-0", std::nullopt},
        {"1.a", std::nullopt},
        {"1.2b", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.", std::nullopt},
        {"+.1", std::nullopt},
        {"1.+ 2", std::nullopt},
        {"1.2 3", std::nullopt},
        {"2147483648.0", std::nullopt},
        {"1.99999999999999999999", std::nullopt},
        {"v1.2", std::nullopt},
    };
    // The input text goes into the failure message, so a failing case names itself.
    for (const auto& [text, expected] : cases) EXPECT_EQ(UpdateService::ParseVersion(text), expected) << text.toStdString();
}

// Components compare as numbers, not as text, so 1.9 is older than 1.10. A version is older than
// the same components with more appended, so 1.2 < 1.2.0 < 1.2.0.0.
TEST(UpdateService, OrdersVersionsComponentByComponent) {
    const std::vector<std::pair<const char*, const char*>> older = {
        {"1.2", "1.2.0"}, {"1.2.0", "1.2.0.0"}, {"1.9", "1.10"}, {"1.99.99.99", "2.0"}, {"0.9.9", "1.0"}, {"1.2.3", "1.2.4"},
    };
    for (const auto& [a, b] : older) {
        EXPECT_LT(*UpdateService::ParseVersion(QString::fromLatin1(a)), *UpdateService::ParseVersion(QString::fromLatin1(b)))
            << a << " < " << b;
    }
    // Equality ignores the white space and plus sign that the parser accepts.
    EXPECT_EQ(*UpdateService::ParseVersion(u"1.2.0"), *UpdateService::ParseVersion(u" 1.+2.0 "));
    EXPECT_EQ(V(1, 2).ToString(), "1.2");
    EXPECT_EQ(V(1, 2, 3, 4).ToString(), "1.2.3.4");
}

TEST(UpdateService, ReadsTheManifest) {
    struct Case { QByteArray body; std::optional<Version> version; std::optional<QString> url; };
    const std::vector<Case> cases = {
        {R"({"version":"1.2.0","url":"https://x/dl"})", V(1, 2, 0), QStringLiteral("https://x/dl")},
        {R"({"version":"3.1"})", V(3, 1), std::nullopt},
        // A number's text form: 2 has one component only.
        {R"({"version":2,"url":"u"})", std::nullopt, std::nullopt},
        {R"({"version":1.5})", V(1, 5), std::nullopt},
        // A number keeps its written text: 1.10 is minor version ten.
        {R"({"version":1.10})", V(1, 10), std::nullopt},
        {R"({ "url" : "a,b}\"version\":9.9", "nested": {"version": 7.7}, "version" : 2.50 , "x": [1]})", V(2, 50), QStringLiteral("a,b}\"version\":9.9")},
        {R"({"version":1.2,"version":1.20})", V(1, 20), std::nullopt},
        {R"({"vers\u0069on":3.10})", V(3, 10), std::nullopt},
        {R"({"version":"banana","url":"u"})", std::nullopt, std::nullopt},
        {R"({"url":"u"})", std::nullopt, std::nullopt},
        {R"({"version":null})", std::nullopt, std::nullopt},
        {R"(["1.2"])", std::nullopt, std::nullopt},
        {R"("1.2")", std::nullopt, std::nullopt},
        {"<html>502 Bad Gateway</html>", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The url is never returned without a usable version. For example, {"version":2,"url":"u"}
        // yields no url at all.
        const auto [version, url] = UpdateService::ParseManifest(c.body);
        EXPECT_EQ(version, c.version) << c.body.toStdString();
        EXPECT_EQ(url, c.url) << c.body.toStdString();
    }
    EXPECT_EQ(UpdateService::ManifestUrl().scheme(), "https");
    EXPECT_EQ(UpdateService::ManifestUrl().path(), "/latest-version/latest-version.json");
}

TEST(UpdateService, RunningVersionIsTheBuildsVersion) {
    const auto none = FakeManifest().Serving(std::nullopt);
    // The second argument is the running version's text. Text that does not parse, such as "dev",
    // leaves GetCurrentVersion empty rather than failing construction.
    EXPECT_EQ(UpdateService(none, QStringLiteral("4.17.0")).GetCurrentVersion(), V(4, 17, 0));
    EXPECT_EQ(UpdateService(none, QStringLiteral("10.2")).GetCurrentVersion(), V(10, 2));
    EXPECT_EQ(UpdateService(none, QStringLiteral("dev")).GetCurrentVersion(), std::nullopt);

    // The plain service runs as the build's version, whose parts are read here on their own.
    const QStringList parts = QStringLiteral(CORVALUME_VERSION).split(u'.');
    ASSERT_GE(parts.size(), 2);
    ASSERT_LE(parts.size(), 4);
    // Components that the build's version lacks stay -1, the same way V fills them. For example,
    // "4.17.0" gives {4, 17, 0, -1}.
    int expected[4] = {-1, -1, -1, -1};
    for (qsizetype i = 0; i < parts.size(); ++i) expected[i] = parts[i].toInt();
    EXPECT_EQ(UpdateService().GetCurrentVersion(), V(expected[0], expected[1], expected[2], expected[3]));
}

TEST(UpdateService, CheckAnnouncesOnlyANewerVersion) {
    struct Case { const char* running; std::optional<QByteArray> body; bool manual; bool announced; bool upToDateAlert; };
    const std::vector<Case> cases = {
        {"1.2", Manifest("1.2.0"), false, true, false},
        {"1.2", Manifest("1.2.0"), true, true, false},
        {"1.0.0", Manifest("2.0"), true, true, false},
        {"1.2.0", Manifest("1.2"), true, false, true},
        {"1.2.0", Manifest("1.2.0"), true, false, true},
        {"1.2.0", Manifest("1.2.0"), false, false, false},
        {"3.0", Manifest("2.9.9"), false, false, false},
        // A failed request or an unusable manifest says nothing, also when asked by hand.
        {"1.0", std::nullopt, true, false, false},
        {"1.0", QByteArray(R"({"version":2})"), true, false, false},
        {"1.0", QByteArray("not json"), true, false, false},
        // No valid running version: nothing to compare with.
        {"dev", Manifest("9.0"), true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.running) + " vs " + c.body.value_or("none").toStdString() + (c.manual ? " manual" : ""));
        // A fresh recorder and manifest source per case keep alerts and request counts from
        // carrying over.
        AlertRecorder alerts;
        FakeManifest manifest;
        const UpdateService service(manifest.Serving(c.body), QString::fromLatin1(c.running));
        int announced = 0;
        // The first argument is called when a newer version is found, and the second marks the
        // check as started by hand.
        service.CheckAsync([&] { ++announced; }, c.manual);
        alerts.Flush();
        EXPECT_EQ(*manifest.requests, 1);
        EXPECT_EQ(announced, c.announced ? 1 : 0);
        ASSERT_EQ(alerts.seen.size(), c.upToDateAlert ? 1u : 0u);
        if (c.upToDateAlert) {
            EXPECT_EQ(alerts.seen[0].message, "Corvalume is up to date");
            EXPECT_EQ(alerts.seen[0].informative, "You are using the latest version");
            EXPECT_EQ(alerts.seen[0].buttons, QStringList{"OK"});
            EXPECT_EQ(alerts.seen[0].style, platform::Informational);
        }
    }
}

TEST(UpdateService, HandlersRunInOrderOnTheCheckingThread) {
    FakeManifest manifest;
    UpdateService service(manifest.Serving(Manifest("9.0")), QStringLiteral("1.0"));
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> onMain{false};
    // Handlers run off the main thread while the test thread polls order, so every access takes
    // the mutex.
    service.NewVersionAvailable.Add([&] {
        std::lock_guard lock(mutex);
        order.push_back(1);
    });
    service.NewVersionAvailable.Add([&] {
        // Records whether this handler ran on the application's main thread; the test expects that
        // it did not.
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        std::lock_guard lock(mutex);
        order.push_back(2);
    });
    service.CheckNow();
    // The wait is asserted, so a timeout stops the test instead of comparing a half-filled order.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(mutex);
        return order.size() == 2;
    }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(onMain);
}

TEST(UpdateService, CheckNowReportsUpToDateEvenWhenChecksAreOff) {
    // Both settings live in user defaults and outlast this test. The next test resets them before
    // each of its cases.
    Settings::SetNoUpdateReminders(true);
    Settings::SetNextTimeToCheckUpdatesTime(QDateTime::currentDateTime().addDays(3));
    AlertRecorder alerts;
    FakeManifest manifest;
    UpdateService service(manifest.Serving(Manifest("1.0")), QStringLiteral("1.0"));
    service.Start();
    // With reminders off, Start makes no automatic check, yet CheckNow below still fetches once.
    // Because 1.0 served to 1.0 is not newer, it shows the up-to-date alert.
    EXPECT_FALSE(service.IsCheckingAutomatically());
    service.CheckNow();
    ASSERT_TRUE(WaitFor([&] { return !alerts.seen.empty(); }));
    EXPECT_EQ(alerts.seen[0].message, "Corvalume is up to date");
    EXPECT_EQ(*manifest.requests, 1);
}

TEST(UpdateService, StartHonoursTheSwitchAndThePostponement) {
    struct Case { const char* name; std::function<void()> setup; bool checks; };
    const QDateTime now = QDateTime::currentDateTime();
    const std::vector<Case> cases = {
        {"nothing stored", [] {}, true},
        {"notifications off", [] { Settings::SetNoUpdateReminders(true); }, false},
        {"notifications on", [] { Settings::SetNoUpdateReminders(false); }, true},
        {"postponed an hour", [now] { Settings::SetNextTimeToCheckUpdatesTime(now.addSecs(3600)); }, false},
        {"postponement over", [now] { Settings::SetNextTimeToCheckUpdatesTime(now.addSecs(-3600)); }, true},
        {"unparsable postponement", [] { Settings::SetNextTimeToCheckUpdates(QStringLiteral("next Tuesday")); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the switch and removing the stored postponement starts each case from the
        // "nothing stored" state, whatever earlier cases or tests left behind.
        Settings::SetNoUpdateReminders(false);
        platform::UserDefaults::Standard().Remove(QStringLiteral("Update.NextTimeToCheckUpdates"));
        c.setup();
        FakeManifest manifest;
        UpdateService service(manifest.Serving(Manifest("9.0")), QStringLiteral("1.0"));
        std::atomic<int> announced{0};
        service.NewVersionAvailable.Add([&] { ++announced; });
        service.Start();
        // When checks run, the first one comes without waiting out an interval, so 9.0 against 1.0
        // is announced once. When they do not run, no request is made at all.
        EXPECT_EQ(service.IsCheckingAutomatically(), c.checks);
        if (c.checks) {
            EXPECT_TRUE(WaitFor([&] { return announced == 1; }));
        } else {
            EXPECT_EQ(*manifest.requests, 0);
        }
    }
}

TEST(UpdateService, LoopChecksAgainAfterEachInterval) {
    testsupport::ScopedTimingScale fast(1e-6); // a day becomes about 90 ms
    FakeManifest manifest;
    UpdateService service(manifest.Serving(Manifest("9.0")), QStringLiteral("1.0"));
    std::atomic<int> announced{0};
    service.Start();
    // A handler added after Start() takes part in the next check.
    service.NewVersionAvailable.Add([&] { ++announced; });
    // A second announcement means the loop checked again after a scaled interval. It also shows
    // that a handler added later was called.
    EXPECT_TRUE(WaitFor([&] { return announced >= 2; }));
    // A request already under way when Dispose is called may still finish. The later comparison
    // therefore allows one request more, but not two.
    service.Dispose();
    const int requests = *manifest.requests;
    QTest::qWait(50);
    EXPECT_LE(*manifest.requests, requests + 1);
}

TEST(UpdateService, DisposeEndsTheLoopDuringItsWait) {
    FakeManifest manifest;
    // The service is held in a unique_ptr so it can be destroyed at a chosen moment.
    auto service = std::make_unique<UpdateService>(manifest.Serving(Manifest("1.0")), QStringLiteral("1.0"));
    service->Start();
    // Waiting for the first request means destruction happens while the loop is in its day-long
    // wait, not in the middle of a fetch.
    ASSERT_TRUE(WaitFor([&] { return *manifest.requests == 1; }));
    service.reset(); // joins the loop, which is waiting a whole day
    // Getting here at all shows that destruction did not sit out the day. The unchanged count
    // shows that no further check ran.
    EXPECT_EQ(*manifest.requests, 1);
}

// The check as it runs, its request going to a server on this machine: a manifest is read
// whole; an answer without end is dropped once it passes the manifest limit, and the check
// finds nothing and shows nothing, also when started by hand.
TEST(UpdateService, RealRequestReadsAManifestAndDropsAnEndlessAnswer) {
    // A default-constructed service makes its request over real HTTP.
    UpdateService service;
    {
        testsupport::LoopbackHttpServer server({.body = Manifest("99.0")});
        testsupport::ScopedHttpPassThrough through(server.Origin());
        // WhileServing keeps the server answering while the fetch runs and returns the fetch's
        // result.
        const auto [version, url] = testsupport::WhileServing([&] { return service.FetchVersionInfoAsync(); });
        EXPECT_EQ(version, V(99, 0));
        EXPECT_EQ(url, QStringLiteral("https://example.org/download"));
        EXPECT_TRUE(server.Request().startsWith("GET /latest-version/latest-version.json HTTP/1.1\r\n"));
    }
    for (const bool manual : {false, true}) {
        // The body opens a url string that never closes and is followed by a stream of 256 MiB
        // (256 << 20 bytes). A reader without a size limit would keep reading long past the
        // manifest limit.
        testsupport::LoopbackHttpServer endless(
            {.body = R"({"version": "99.0", "url": ")", .streamBytes = qint64(256) << 20});
        testsupport::ScopedHttpPassThrough through(endless.Origin());
        AlertRecorder alerts;
        std::atomic<int> announced{0};
        if (manual) {
            testsupport::WhileServing([&] { service.CheckAsync([&] { ++announced; }, true); });
        } else {
            const auto [version, url] = testsupport::WhileServing([&] { return service.FetchVersionInfoAsync(); });
            EXPECT_EQ(version, std::nullopt);
            EXPECT_EQ(url, std::nullopt);
        }
        alerts.Flush();
        EXPECT_TRUE(alerts.seen.empty());
        EXPECT_EQ(announced, 0);
        // The client closing the connection after fewer than 16 MiB shows that the read was
        // dropped early rather than run to the end of the stream.
        EXPECT_TRUE(WaitFor([&] { return endless.ConnectionClosed(); })) << manual;
        EXPECT_LT(endless.BytesSent(), 16 << 20) << manual;
    }
}

} // namespace
