/*
 * Tests how OpenTerminal chooses and starts a terminal program. TerminalCandidates gives the order
 * of programs to try, built from the TERMINAL variable and what is found on PATH; a
 * ScopedLaunchRecorder captures each launch request and decides whether it succeeds, so the
 * fallback order is checked without starting anything. The last test starts a real script and
 * checks what the started terminal inherits.
 */
#include "platform/TerminalLauncher.h"

#include "TestSupport.h"

#include "platform/ChildProcess.h"
#include "platform/Path.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using testsupport::TempDir;

namespace {
// PATH and TERMINAL set for one test and put back afterwards.
struct ScopedEnv {
    // Saved by a member initialiser, which runs before the constructor body changes PATH; an unset
    // PATH is put back as an empty one, and TERMINAL is always unset afterwards, whatever it held
    // before.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ScopedEnv(const QString& path, const char* terminal) {
        ::setenv("PATH", path.toLocal8Bit().constData(), 1);
        if (terminal) ::setenv("TERMINAL", terminal, 1); else ::unsetenv("TERMINAL");
    }
    ~ScopedEnv() { ::setenv("PATH", oldPath.c_str(), 1); ::unsetenv("TERMINAL"); }
};

// An executable script that does nothing, enough for a PATH lookup to find the name.
void FakeProgram(const TempDir& dir, const QString& name) {
    testsupport::Chmod(dir.WriteFile("bin/" + name, "#!/bin/sh\n"), 0755);
}
} // namespace

TEST(TerminalLauncher, TriesThePreferredTerminalThenTheFirstInstalledOne) {
    TempDir dir;
    FakeProgram(dir, "konsole");
    FakeProgram(dir, "xterm");
    ScopedEnv env(dir("bin"), "myterm");
    // The preferred terminal comes first even though it is not installed; xterm, though installed,
    // is not listed after konsole.
    EXPECT_EQ(platform::TerminalCandidates(), QStringList({"myterm", "konsole"}));

    testsupport::ScopedLaunchRecorder ok;
    EXPECT_TRUE(platform::OpenTerminal(dir("Bob's Files")));
    ASSERT_EQ(ok.requests.size(), 1u);
    EXPECT_EQ(ok.requests[0].kind, platform::LaunchRequest::Kind::Program);
    EXPECT_EQ(ok.requests[0].program, "myterm");
    EXPECT_TRUE(ok.requests[0].arguments.isEmpty()) << "no shell, no script";
    // With no arguments, the folder, apostrophe included, reaches the program only as its working
    // directory.
    EXPECT_EQ(ok.requests[0].workingDirectory, dir("Bob's Files"));
}

TEST(TerminalLauncher, FallsBackAndReportsWhenNothingStarts) {
    TempDir dir;
    FakeProgram(dir, "xterm");
    {
        ScopedEnv env(dir("bin"), nullptr);
        // The callback reports success only for xterm, so the first candidate fails and the
        // launcher goes on to the next one.
        testsupport::ScopedLaunchRecorder failing([](const platform::LaunchRequest& r) {
            return platform::LaunchResult{r.program == "xterm", {}};
        });
        EXPECT_TRUE(platform::OpenTerminal(dir.Path()));
        ASSERT_EQ(failing.requests.size(), 2u);
        EXPECT_EQ(failing.requests[0].program, "x-terminal-emulator");
        EXPECT_EQ(failing.requests[1].program, "xterm");
    }
    {
        // The preferred terminal is not tried twice.
        ScopedEnv env(dir("bin"), "xterm");
        testsupport::ScopedLaunchRecorder failing([](const platform::LaunchRequest&) { return platform::LaunchResult{false, "no"}; });
        EXPECT_FALSE(platform::OpenTerminal(dir.Path()));
        ASSERT_EQ(failing.requests.size(), 1u);
    }
}

// A real start of the terminal: it gets the folder, standard input from /dev/null, none of
// our other descriptors and the open-file limit the process started with.
TEST(TerminalLauncher, TheTerminalStartsClean) {
    TempDir dir;
    const QString folder = dir.MakeDir("-work");
    const QString report = dir("report.txt");
    // The fake terminal resets PATH, writes its working directory to where.txt, then runs the
    // lines that report what it inherited.
    testsupport::Chmod(dir.WriteFile("bin/myterm", "#!/bin/sh\nPATH=/usr/bin:/bin\npwd > '" + dir("where.txt").toUtf8() + "'\n" +
                                                       testsupport::ScopedUncleanParent::ReportLines("'" + report.toUtf8() + "'")),
                       0755);
    // Created before OpenTerminal so whatever it changes in this process is in place when the
    // terminal starts; ExpectClean reads the report afterwards.
    testsupport::ScopedUncleanParent unclean;
    bool started = false;
    {
        ScopedEnv env(dir("bin"), "myterm");
        started = platform::OpenTerminal(folder);
    }
    ASSERT_TRUE(started);
    // The launch does not wait for the script, so the test polls until the report file exists.
    ASSERT_TRUE(testsupport::WaitFor([&] { return platform::Exists(report); }));
    EXPECT_EQ(testsupport::ReadAll(dir("where.txt")).trimmed(), folder.toUtf8());
    unclean.ExpectClean(report);
}
