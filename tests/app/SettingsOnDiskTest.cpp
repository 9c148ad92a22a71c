// Settings reach their file with every change, so a killed program keeps them, and reach
// the disk on a thread of their own, so the window never waits for it; quitting waits.
#include "LaunchedApp.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "platform/UserDefaults.h"

#include "app/MainClass.h"
#include "platform/Path.h"

#include <QHeaderView>
#include <QProcess>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <unistd.h>

using launched::Launched;
using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

// Stands in for a slow disk: a flush off the main thread waits until the test opens the
// gate; each flush says on which thread it ran.
struct SlowDisk {
    const std::thread::id main = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    int held = 0;
    std::vector<std::thread::id> threads;
    SlowDisk() {
        platform::UserDefaults::SetFlushObserver([this] {
            std::unique_lock lock(mutex);
            threads.push_back(std::this_thread::get_id());
            if (threads.back() == main) return;
            ++held;
            // Bounded, so a store that waits for its flush ends here instead of hanging.
            opened.wait_for(lock, std::chrono::seconds(30), [this] { return open; });
            --held;
        });
    }
    ~SlowDisk() {
        Open();
        platform::UserDefaults::Standard().Flush();
        platform::UserDefaults::SetFlushObserver({});
    }
    void Open() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    size_t Flushes() {
        std::lock_guard lock(mutex);
        return threads.size();
    }
    bool Held() {
        std::lock_guard lock(mutex);
        return held > 0;
    }
    bool AnyOnTheMainThread() {
        std::lock_guard lock(mutex);
        return std::find(threads.begin(), threads.end(), main) != threads.end();
    }
};

} // namespace

TEST(SettingsOnDisk, EveryStepIsStoredAndTheWindowNeverWaitsForTheDisk) {
    TempDir dir;
    const QString folder = dir.MakeDir("photos");
    Launched l(folder);
    testsupport::Settle();
    platform::UserDefaults::Standard().Flush();
    SlowDisk disk;
    QHeaderView* header = l.View().LeftOutline()->header();
    const int size = FileFinderView::FileDataSource::ColumnForIdentifier("size");
    const int before = header->sectionSize(size);
    const int y = header->height() / 2;
    const int edge = header->sectionViewportPosition(size) + before - 1;

    // The edge dragged 34 px to the right in steps of 2, as a hand moves the mouse.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    for (int dx = 2; dx <= 34; dx += 2) QTest::mouseMove(header->viewport(), QPoint(edge + dx, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 34, y));
    const int after = header->sectionSize(size);
    ASSERT_GT(after, before) << "the drag widened the column";
    const QString expected = QStringLiteral("size:%1,date:%2").arg(after).arg(header->sectionSize(FileFinderView::FileDataSource::ColumnForIdentifier("date")));

    // The drag ended while the first flush was still held by the slow disk, yet every
    // step was stored: a second reader of the file sees the last width.
    EXPECT_TRUE(WaitFor([&] { return disk.Held(); })) << "the window waited for the disk";
    platform::UserDefaults reader(platform::UserDefaults::Standard().FilePath());
    EXPECT_EQ(reader.String("ColumnLayout:" + folder), expected);

    disk.Open();
    platform::UserDefaults::Standard().Flush();
    EXPECT_FALSE(disk.AnyOnTheMainThread()) << "the main thread flushed to the disk";
    // Steps that came while a flush was under way share the next one. On a busy machine the
    // first flush may start only after the last step, and then it carries them all.
    EXPECT_GE(disk.Flushes(), 1u);
    EXPECT_LE(disk.Flushes(), 2u);
}

// ---- a killed program and a quitting one, in a child process ----

namespace {

std::string SelfPath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// Runs the child test below with the settings file and how it ends; its standard output.
struct ChildRun {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QByteArray output;
};
ChildRun RunChild(const QString& file, const char* how) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVALUME_CHILD_SETTINGS", file);
    env.insert("CORVALUME_CHILD_HOW", how);
    for (const QString& key : env.keys())
        if (key.startsWith("GTEST_")) env.remove(key);
    child.setProcessEnvironment(env);
    child.setProgram(QString::fromStdString(SelfPath()));
    child.setArguments({"--gtest_filter=SettingsOnDisk.DISABLED_Child", "--gtest_also_run_disabled_tests"});
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start();
    ChildRun run;
    if (!child.waitForFinished(120000)) return run;
    run.status = child.exitStatus();
    run.code = child.exitCode();
    run.output = child.readAllStandardOutput();
    return run;
}

} // namespace

// Killed right after its changes, with the disk never reached: the file holds them.
TEST(SettingsOnDisk, AKillRightAfterAChangeKeepsIt) {
    TempDir dir;
    const QString file = dir("cfg/Corvalume.conf");
    const ChildRun run = RunChild(file, "kill");
    EXPECT_EQ(run.status, QProcess::CrashExit);
    platform::UserDefaults reader(file);
    EXPECT_EQ(reader.String("LastFolder"), QStringLiteral("/srv/kept"));
    EXPECT_EQ(reader.Int("FilterDate"), 7);
}

// Quitting waits for the flush still pending on a slow disk before the process ends.
TEST(SettingsOnDisk, QuitFlushesWhatIsPending) {
    TempDir dir;
    const QString file = dir("cfg/Corvalume.conf");
    const ChildRun run = RunChild(file, "quit");
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.output.contains("flushed")) << run.output.toStdString();
    EXPECT_EQ(platform::UserDefaults(file).String("LastFolder"), QStringLiteral("/srv/quit"));
}

TEST(SettingsOnDisk, DISABLED_Child) {
    const QString file = platform::DecodePath(qgetenv("CORVALUME_CHILD_SETTINGS"));
    const QByteArray how = qgetenv("CORVALUME_CHILD_HOW");
    ASSERT_FALSE(file.isEmpty());
    platform::UserDefaults::UseFile(file);
    auto& store = platform::UserDefaults::Standard();
    if (how == "kill") {
        // The disk never answers: whatever is kept was written before the setter returned.
        platform::UserDefaults::SetFlushObserver([] {
            for (;;) ::pause();
        });
        store.SetString("LastFolder", "/srv/kept");
        store.SetInt("FilterDate", 7);
        ::raise(SIGKILL);
    }
    // A slow disk: the flush says so once it is done waiting.
    platform::UserDefaults::SetFlushObserver([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const char line[] = "flushed\n";
        [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line, sizeof line - 1);
    });
    store.SetString("LastFolder", "/srv/quit");
    MainClass::EndProcess(0);
}
