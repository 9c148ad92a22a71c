/*
 * Tests starting programs and opening files. A detached start runs a program in a given folder
 * without shell expansion and reports failures. A recorder can take launch requests in place of
 * the desktop. A test desktop entry, registered through the XDG folders, is opened both as the
 * default and as the chosen application, and the started program is checked for a clean
 * environment.
 */
#include "platform/Launch.h"
#include "platform/Path.h"

#include "TestSupport.h"

#include <QFile>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace platform;

TEST(StartDetached, RunsTheProgramInTheFolderWithoutAShell) {
    testsupport::TempDir dir;
    // The folder name holds a non-ASCII letter and a shell command substitution; if a shell read
    // the path, a file named pwned would appear.
    const QString folder = dir.MakeDir(QString::fromUtf8("caf\xc3\xa9 $(touch pwned)"));
    // The program writes its working folder; arguments reach it as they are, no shell expands them.
    const auto r = StartDetached(QStringLiteral("sh"),
                                 {QStringLiteral("-c"), QStringLiteral("pwd > \"$1\""), QStringLiteral("sh"), QStringLiteral("out.txt")},
                                 folder);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The program runs detached, so the test polls until its output file has content.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !testsupport::ReadAll(JoinPath(folder, QStringLiteral("out.txt"))).isEmpty(); }));
    // pwd prints the folder as bytes, so it is compared with the encoded path.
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
    // While the recorder lives, Launch hands it the request unchanged and reports ok.
    testsupport::ScopedLaunchRecorder recorder;
    LaunchRequest req;
    req.kind = LaunchRequest::Kind::OpenWithDefault;
    req.target = QStringLiteral("/tmp/x.pdf");
    EXPECT_TRUE(Launch(req).ok);
    ASSERT_EQ(recorder.requests.size(), 1u);
    EXPECT_EQ(recorder.requests[0].target, QStringLiteral("/tmp/x.pdf"));
}

namespace {
QString XdgFolder(const char* var, const QString& sub) {
    // Makes a subfolder under the folder an XDG variable names; mkdir's result is ignored, so an
    // existing folder is fine.
    const QString folder = JoinPath(DecodePath(std::string_view(std::getenv(var))), sub);
    ::mkdir(EncodePath(folder)->c_str(), 0700);
    return folder;
}

void WriteText(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}
} // namespace

// Open and Open With start a real desktop application. It gets standard input from
// /dev/null, none of our descriptors beyond 0-2 and the open-file limit the process
// started with, whatever our own standard input and limit are.
TEST(LaunchDesktopApp, TheApplicationStartsClean) {
    testsupport::TempDir dir;
    // The opener reports what it was given next to the document it was given.
    const QString script = dir.WriteFile(QStringLiteral("opener.sh"),
                                         "#!/bin/sh\n" + testsupport::ScopedUncleanParent::ReportLines("\"$1.report\""));
    testsupport::Chmod(script, 0755);
    const QString appId = QStringLiteral("corvalume-test-opener.desktop");
    const QString desktop = JoinPath(XdgFolder("XDG_DATA_HOME", QStringLiteral("applications")), appId);
    // Exec passes the document as %f, so the opener writes its report beside it.
    WriteText(desktop, "[Desktop Entry]\nType=Application\nName=Test Opener\nExec=" + script.toUtf8() +
                           " %f\nMimeType=text/plain;\n");
    const QString mimeapps = JoinPath(XdgFolder("XDG_CONFIG_HOME", {}), QStringLiteral("mimeapps.list"));
    // This makes the entry the default for text/plain, which the OpenWithDefault case relies on.
    WriteText(mimeapps, "[Default Applications]\ntext/plain=" + appId.toUtf8() + "\n");

    // For the loop our process holds the unclean input, descriptors and limit the application must
    // not inherit; ExpectClean checks the report against them.
    testsupport::ScopedUncleanParent unclean;
    struct Case { LaunchRequest::Kind kind; const char* file; };
    for (const Case& c : {Case{LaunchRequest::Kind::OpenWithDefault, "default.txt"}, Case{LaunchRequest::Kind::OpenWithApp, "chosen.txt"}}) {
        SCOPED_TRACE(c.file);
        LaunchRequest request;
        request.kind = c.kind;
        request.target = dir.WriteFile(QString::fromUtf8(c.file), "text");
        request.app = appId;
        const LaunchResult r = Launch(request);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        const QString report = request.target + QStringLiteral(".report");
        ASSERT_TRUE(testsupport::WaitFor([&] { return Exists(report); }));
        unclean.ExpectClean(report);
    }
}
