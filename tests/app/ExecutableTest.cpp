// The real program under the offscreen platform with its own HOME: it reaches the event
// loop on the start folder, takes requests from a second launch, and stores the last
// folder when it is asked to quit with SIGTERM.
#include "platform/Path.h"
#include "platform/UserDefaults.h"
#include "ProgramSandbox.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

struct Sandbox : ProgramSandbox {
    static QString Program() {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/../corvalume");
    }
    void Start(QProcess& p, const QStringList& args = {}) const {
        p.setProgram(Program());
        p.setArguments(args);
        p.setProcessEnvironment(Env());
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start();
    }
    static bool CatchesSigterm(const QProcess& p) { return ProgramSandbox::CatchesSigterm(p.processId()); }
    // SIGTERM quits like the Quit command: a normal exit with status 0.
    static bool Terminate(QProcess& p) {
        if (!WaitFor([&] { return CatchesSigterm(p) || p.state() == QProcess::NotRunning; }, 30000)) return false;
        ::kill(pid_t(p.processId()), SIGTERM);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
};

TEST(Executable, StartsOnTheDownloadFolderAndStoresItAtSigterm) {
    Sandbox box;
    ASSERT_TRUE(platform::Exists(Sandbox::Program())) << "build the corvalume executable first";
    QProcess app;
    box.Start(app);
    ASSERT_TRUE(app.waitForStarted(30000));
    ASSERT_TRUE(WaitFor([&] { return box.Listening() || app.state() == QProcess::NotRunning; }, 30000));
    ASSERT_EQ(app.state(), QProcess::Running);
    ASSERT_TRUE(Sandbox::Terminate(app));
    EXPECT_EQ(box.Stored(QStringLiteral("LastFolder")), box.downloads);
    EXPECT_TRUE(platform::UserDefaults(box.config + QStringLiteral("/Corvalume/Corvalume.conf"))
                    .Bytes(QStringLiteral("MainWindow")).has_value());
    EXPECT_FALSE(box.Listening()) << "the socket is removed on the way out";
}

// A second launch hands its folder to the running instance and exits; the first shows it.
TEST(Executable, SecondLaunchHandsOverItsFolder) {
    Sandbox box;
    const QString wanted = box.root.MakeDir(QStringLiteral("wanted folder"));
    const QString file = box.root.WriteFile(QStringLiteral("wanted folder/notes.txt"));
    QProcess first;
    box.Start(first);
    ASSERT_TRUE(first.waitForStarted(30000));
    ASSERT_TRUE(WaitFor([&] { return box.Listening() || first.state() == QProcess::NotRunning; }, 30000));

    QProcess second;
    box.Start(second, {file});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // The first instance answers the hand-over only once it has taken it, so the second's
    // exit means the folder is shown.
    ASSERT_TRUE(Sandbox::Terminate(first));
    EXPECT_EQ(box.Stored(QStringLiteral("LastFolder")), wanted);
}

// Without a runtime folder each launch runs on its own, with its own window and folder.
TEST(Executable, WithoutRuntimeFolderLaunchesRunAlone) {
    Sandbox box;
    const QString wanted = box.root.MakeDir(QStringLiteral("wanted"));
    auto env = box.Env();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QProcess a, b;
    for (QProcess* p : {&a, &b}) {
        p->setProgram(Sandbox::Program());
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    b.setArguments({wanted});
    a.start();
    ASSERT_TRUE(a.waitForStarted(30000));
    b.start();
    ASSERT_TRUE(b.waitForStarted(30000));
    ASSERT_TRUE(Sandbox::Terminate(a));
    EXPECT_EQ(b.state(), QProcess::Running);
    ASSERT_TRUE(Sandbox::Terminate(b));
    EXPECT_EQ(box.Stored(QStringLiteral("LastFolder")), wanted);
}

// Deep copies keep many descriptors open: the program raises its soft open-file limit to
// the hard one as it starts.
TEST(Executable, RaisesTheOpenFileLimit) {
    Sandbox box;
    testsupport::ScopedSoftFileLimit low(256);
    if (!low.Active()) GTEST_SKIP() << "the hard open-file limit leaves no room to lower the soft one";
    QProcess app;
    box.Start(app);
    ASSERT_TRUE(app.waitForStarted(30000));
    ASSERT_TRUE(WaitFor([&] { return box.Listening() || app.state() == QProcess::NotRunning; }, 30000));
    const auto limits = platform::ReadFileHead(QStringLiteral("/proc/%1/limits").arg(app.processId()), 8192);
    ASSERT_TRUE(limits);
    QByteArray line;
    for (const QByteArray& l : limits->split('\n'))
        if (l.startsWith("Max open files")) line = l.simplified();
    const QList<QByteArray> fields = line.split(' ');  // Max open files SOFT HARD files
    ASSERT_EQ(fields.size(), 6) << line.toStdString();
    EXPECT_EQ(fields[3], fields[4]) << line.toStdString();
    EXPECT_NE(fields[3], "256");
    ASSERT_TRUE(Sandbox::Terminate(app));
}

// Qt Network and Qt Pdf serve an update check and PDF pictures only: the program does not
// link them, and its window shows the start folder's rows without them loaded, with
// automatic update checks off and on (the first check starts once the window has painted).
TEST(Executable, ShowsTheStartFolderWithoutNetworkOrPdfLoaded) {
    for (const char* settings : {"[General]\nUpdate.NoNotifications=true\n", ""}) {
        SCOPED_TRACE(settings);
        Sandbox box;
        for (const char* name : {"a.txt", "b.pdf", "c.png"}) box.root.WriteFile(QStringLiteral("home/Downloads/") + name);
        box.root.MakeDir(QStringLiteral("config/Corvalume"));
        box.root.WriteFile(QStringLiteral("config/Corvalume/Corvalume.conf"), settings);
        const QString maps = box.root(QStringLiteral("maps"));
        QProcess app;
        auto env = box.Env();
        // The probe copies the process's maps once the rows are painted, then ends it.
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CORVALUME_FIRST_PAINT_PROBE));
        env.insert(QStringLiteral("CORVALUME_PROBE_ROWS"), QStringLiteral("4"));  // the files and the parent row
        env.insert(QStringLiteral("CORVALUME_PROBE_MAPS"), maps);
        // A sanitizer build: the preloaded probe comes before the sanitizer's runtime.
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        app.setProgram(Sandbox::Program());
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start();
        ASSERT_TRUE(app.waitForStarted(30000));
        const bool ended = app.waitForFinished(60000);
        if (!ended) app.kill();
        ASSERT_TRUE(ended) << "the rows were never painted";
        ASSERT_EQ(app.exitCode(), 0);
        const auto mapped = platform::ReadFileHead(maps, 16 << 20);
        ASSERT_TRUE(mapped);
        EXPECT_TRUE(mapped->contains("/libQt6Widgets.so")) << "the maps of the shown window";
        for (const char* lib : {"/libQt6Network.so", "/libQt6Pdf.so"})
            EXPECT_FALSE(mapped->contains(lib)) << lib << " is loaded at start";
    }

    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), Sandbox::Program()});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    const QByteArray dynamic = readelf.readAllStandardOutput();
    ASSERT_TRUE(dynamic.contains("libQt6Widgets.so")) << dynamic.toStdString();
    for (const char* lib : {"libQt6Network.so", "libQt6Pdf.so"})
        EXPECT_FALSE(dynamic.contains(lib)) << lib << " is linked";
}

// A FIFO at the settings path: the program starts on defaults instead of waiting for a
// writer, still quits on SIGTERM, and never writes to that path.
TEST(Executable, AFifoAtTheSettingsPathDoesNotStopTheStart) {
    Sandbox box;
    box.root.MakeDir(QStringLiteral("config/Corvalume"));
    const QString conf = box.config + QStringLiteral("/Corvalume/Corvalume.conf");
    ASSERT_EQ(::mkfifo(platform::EncodePath(conf)->c_str(), 0600), 0);
    QProcess app;
    box.Start(app);
    ASSERT_TRUE(app.waitForStarted(30000));
    const bool started = WaitFor([&] { return box.Listening() || app.state() == QProcess::NotRunning; }, 20000);
    if (!started) app.kill();  // blocked: do not leave it behind
    ASSERT_TRUE(started) << "the start blocked on the FIFO";
    ASSERT_EQ(app.state(), QProcess::Running);
    ASSERT_TRUE(Sandbox::Terminate(app));
    const auto st = platform::Stat(conf, false);
    ASSERT_TRUE(st);
    EXPECT_TRUE(S_ISFIFO(st->mode)) << "the settings path was replaced";
}

} // namespace
