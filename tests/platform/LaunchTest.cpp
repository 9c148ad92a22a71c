#include "platform/Launch.h"
#include "platform/Path.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(StartDetached, RunsTheProgramInTheFolderWithoutAShell) {
    testsupport::TempDir dir;
    const QString folder = dir.MakeDir(QString::fromUtf8("caf\xc3\xa9 $(touch pwned)"));
    // The program writes its working folder; arguments reach it as they are, no shell expands them.
    const auto r = StartDetached(QStringLiteral("sh"),
                                 {QStringLiteral("-c"), QStringLiteral("pwd > \"$1\""), QStringLiteral("sh"), QStringLiteral("out.txt")},
                                 folder);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !testsupport::ReadAll(JoinPath(folder, QStringLiteral("out.txt"))).isEmpty(); }));
    EXPECT_EQ(testsupport::ReadAll(JoinPath(folder, QStringLiteral("out.txt"))).trimmed(), EncodePath(folder)->c_str());
    EXPECT_FALSE(Exists(dir(QStringLiteral("pwned"))));
}

TEST(StartDetached, ReportsAProgramThatCannotStart) {
    testsupport::TempDir dir;
    EXPECT_FALSE(StartDetached(QStringLiteral("no-such-program-corvalume"), {}, dir.Path()).ok);
    const auto r = StartDetached(QStringLiteral("true"), {}, dir(QStringLiteral("missing-folder")));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
}

TEST(LaunchResponder, ReceivesRequestsInsteadOfTheDesktop) {
    testsupport::ScopedLaunchRecorder recorder;
    LaunchRequest req;
    req.kind = LaunchRequest::Kind::OpenWithDefault;
    req.target = QStringLiteral("/tmp/x.pdf");
    EXPECT_TRUE(Launch(req).ok);
    ASSERT_EQ(recorder.requests.size(), 1u);
    EXPECT_EQ(recorder.requests[0].target, QStringLiteral("/tmp/x.pdf"));
}
