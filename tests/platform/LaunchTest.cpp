#include "platform/Launch.h"
#include "platform/ChildProcess.h"
#include "platform/Path.h"

#include "TestSupport.h"

#include <QFile>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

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

namespace {
QString XdgFolder(const char* var, const QString& sub) {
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
    // The opener writes the descriptors of its shell (leaving out the script the shell
    // reads), the signals its children ignore and its soft limit next to the document.
    const QString script = dir.WriteFile(QStringLiteral("opener.sh"),
                                         "#!/bin/sh\n"
                                         "exec > \"$1.part\"\n"
                                         "me=$(readlink -f \"$0\")\n"
                                         "find /proc/$$/fd -mindepth 1 ! -lname \"$me\" -printf '%f %l\\n'\n"
                                         "grep '^SigIgn:' /proc/self/status\n"
                                         "ulimit -n\n"
                                         "mv \"$1.part\" \"$1.report\"\n");
    testsupport::Chmod(script, 0755);
    const QString appId = QStringLiteral("corvalume-test-opener.desktop");
    const QString desktop = JoinPath(XdgFolder("XDG_DATA_HOME", QStringLiteral("applications")), appId);
    WriteText(desktop, "[Desktop Entry]\nType=Application\nName=Test Opener\nExec=" + script.toUtf8() +
                           " %f\nMimeType=text/plain;\n");
    const QString mimeapps = JoinPath(XdgFolder("XDG_CONFIG_HOME", {}), QStringLiteral("mimeapps.list"));
    WriteText(mimeapps, "[Default Applications]\ntext/plain=" + appId.toUtf8() + "\n");

    // A descriptor without close-on-exec, a pipe as our standard input, a raised limit.
    const int stray = ::fcntl(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC), F_DUPFD, 150);
    ASSERT_GE(stray, 3);
    int held[2];
    ASSERT_EQ(::pipe(held), 0);
    const int savedStdin = ::dup(0);
    ::dup2(held[0], 0);
    testsupport::ScopedSoftFileLimit startLimit(300);
    RaiseOpenFileLimit();
    // An ignored signal, which exec would hand on.
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    const std::unique_ptr<void, std::function<void(void*)>> restore(&held, [&](void*) {
        std::signal(SIGPIPE, oldPipe);
        ::dup2(savedStdin, 0);
        for (int fd : {savedStdin, held[0], held[1], stray}) ::close(fd);
    });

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
        QList<QByteArray> lines = testsupport::ReadAll(report).trimmed().split('\n');
        ASSERT_GE(lines.size(), 2);
        const QByteArray limit = lines.takeLast();
        EXPECT_EQ(lines.takeLast().simplified(), "SigIgn: 0000000000000000");
        QStringList numbers;
        for (const QByteArray& line : lines) numbers << QString::fromUtf8(line.left(line.indexOf(' ')));
        numbers.sort();
        EXPECT_EQ(numbers, QStringList({"0", "1", "2"})) << testsupport::ReadAll(report).toStdString();
        EXPECT_TRUE(lines.contains("0 /dev/null")) << testsupport::ReadAll(report).toStdString();
        if (startLimit.Active()) {
            EXPECT_EQ(limit, "300");
        }
    }
}
