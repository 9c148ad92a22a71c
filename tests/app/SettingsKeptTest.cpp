// The settings store keeps what it is told, whatever happens to its folder and its file,
// on the launched window driven by its keys: a config folder whose name is not UTF-8, the
// folder removed while the program runs, the file swapped for a named pipe, a file the
// user keeps private, a full volume under it, and changes still on their way to the disk
// when the program quits.
#include "LaunchedApp.h"
#include "PausedChild.h"
#include "app/MainClass.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "platform/UserDefaults.h"

#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;

static testsupport::RequestPrivateMountNamespace kNs;

namespace {

std::string B(const QString& p) { return *platform::EncodePath(p); }

// The steps a case takes, one letter each. The program (a child process running the launched
// window) is asked to press Ctrl+B (add a bookmark, 'b'), Ctrl+H (show hidden files, 'h')
// or Ctrl+Q ('q'); the test itself removes the config folder ('R'), puts a named pipe in
// the file's place ('F'), or launches the program again after it quit ('L').
struct Case {
    const char* name;
    std::string configName;                     // the config folder, below the test's folder
    const char* steps;
    std::vector<std::string> env;               // more for the program
    // What the case expects of the program's report and the config folder afterwards.
    std::function<void(const QStringList& report, const QString& config)> expect;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const QString kPipe = QStringLiteral("It is a named pipe (FIFO), not a regular file.");

QStringList Lines(const QString& path) {
    QStringList lines = QString::fromUtf8(ReadAll(path)).split(u'\n');
    lines.removeAll(QString());
    return lines;
}

class SettingsKept : public testing::TestWithParam<Case> {};

TEST_P(SettingsKept, WhatTheStoreWasToldStays) {
    const Case& c = GetParam();
    TempDir dir;
    const QString folder = dir.MakeDir("work");
    const QString config = platform::DecodePath(B(dir.Path()) + "/" + c.configName);
    const QString file = config + "/Corvalume/Corvalume.conf";
    const QString report = dir("report.txt");
    const QString tmp = dir.MakeDir("child-tmp");
    const std::vector<std::string> base{"CORVALUME_SETTINGS_CONFIG=" + B(config), "CORVALUME_SETTINGS_FOLDER=" + B(folder),
                                        "CORVALUME_SETTINGS_REPORT=" + B(report)};
    auto launch = [&] {
        std::vector<std::string> env = base;
        env.insert(env.end(), c.env.begin(), c.env.end());
        auto child = std::make_unique<pausedchild::Child>("SettingsKept.DISABLED_Program", env, tmp);
        EXPECT_TRUE(child->Paused()) << "the program did not start";
        return child;
    };
    std::unique_ptr<pausedchild::Child> program = launch();
    for (const char* step = c.steps; *step && !testing::Test::HasFatalFailure(); ++step) {
        SCOPED_TRACE(std::string("step ") + *step);
        switch (*step) {
        case 'b':
        case 'h':
            program->Ask(*step);
            ASSERT_TRUE(program->Paused()) << "the program stopped answering";
            break;
        case 'q': {
            program->Ask('q');
            const int status = program->Wait();
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program did not quit: " << status;
            break;
        }
        case 'L': program = launch(); break;
        case 'R': EXPECT_TRUE(testsupport::RemoveTree(config + "/Corvalume").isEmpty()); break;
        case 'F':
            ASSERT_EQ(::unlink(B(file).c_str()), 0);
            ASSERT_EQ(::mkfifo(B(file).c_str(), 0600), 0);
            break;
        }
    }
    c.expect(Lines(report), config);
}

// The file's text holds the line (keys and values as the store writes them).
bool Holds(const QString& file, const QByteArray& line) { return ("\n" + ReadAll(file) + "\n").contains("\n" + line + "\n"); }

const Case kCases[] = {
    {"ConfigFolderNotUtf8", "cfg\xe9", "bqLhq", {},
     [](const QStringList& report, const QString& config) {
         // The second run started with the bookmark the first one added, and kept it when it
         // stored its own change.
         const QString file = config + "/Corvalume/Corvalume.conf";
         const QString work = platform::ParentPath(config) + "/work";
         EXPECT_EQ(report.filter("bookmarks: "), QStringList({"bookmarks: ", "bookmarks: " + work}));
         EXPECT_TRUE(Holds(file, "Bookmarks=" + work.toUtf8())) << ReadAll(file).toStdString();
         EXPECT_TRUE(Holds(file, "ShowHiddenFiles=true")) << ReadAll(file).toStdString();
         EXPECT_TRUE(report.filter("alert: ").isEmpty()) << report.join('\n').toStdString();
     }},
    {"ConfigFolderRemovedWhileRunning", "cfg", "bRhq", {},
     [](const QStringList& report, const QString& config) {
         const QString file = config + "/Corvalume/Corvalume.conf";
         EXPECT_TRUE(Holds(file, "Bookmarks=" + (platform::ParentPath(config) + "/work").toUtf8())) << ReadAll(file).toStdString();
         EXPECT_TRUE(Holds(file, "ShowHiddenFiles=true")) << ReadAll(file).toStdString();
         EXPECT_TRUE(report.filter("alert: ").isEmpty()) << report.join('\n').toStdString();
         const auto st = platform::Stat(config + "/Corvalume", false);
         ASSERT_TRUE(st);
         EXPECT_EQ(st->mode & 0777, 0700u);
     }},
    {"FileReplacedByANamedPipe", "cfg", "bFhhq", {},
     [](const QStringList& report, const QString& config) {
         // One warning; the pipe is never opened to block, never written over.
         const QString file = config + "/Corvalume/Corvalume.conf";
         EXPECT_EQ(report.filter("alert: "), QStringList({"alert: Corvalume can't use its settings file | " + file + " / " + kPipe}));
         struct stat st {};
         ASSERT_EQ(::lstat(B(file).c_str(), &st), 0);
         EXPECT_TRUE(S_ISFIFO(st.st_mode));
     }},
    // Each change is written at once, but the disk takes its time: the first flush is held
    // until the program quits, so the change after it has not started flushing by then.
    {"ChangesNotYetFlushedAtQuit", "cfg", "hq", {"CORVALUME_SETTINGS_SLOW_DISK=1"},
     [](const QStringList& report, const QString& config) {
         const QString file = config + "/Corvalume/Corvalume.conf";
         EXPECT_TRUE(Holds(file, "ShowHiddenFiles=true"));
         const QStringList flushes = report.filter("flush ");
         ASSERT_GE(flushes.size(), 2) << report.join('\n').toStdString();
         EXPECT_EQ(flushes.first(), "flush 1 held until quit");
         EXPECT_EQ(flushes.last(), QStringLiteral("flush %1 after quit").arg(flushes.size()));
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, SettingsKept, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A change through the window's keys, where the file is the user's own (kept private) and
// where its volume is full: the file keeps its mode, and a save that fails leaves the file
// as it was and nothing beside it, and says so once.
TEST(SettingsKept, ASaveKeepsTheFilesModeAndAFailedOneLeavesNothingBehind) {
    struct Row {
        const char* name;
        bool fullVolume;
    };
    for (const Row row : {Row{"private file", false}, Row{"full volume", true}}) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        testsupport::Tmpfs volume(dir, "cfg", 64 << 10);
        if (!volume.ok) GTEST_SKIP() << volume.why.toStdString();
        const QString file = volume.path + "/Corvalume.conf";
        platform::UserDefaults::UseFile(file);
        const mode_t umask = ::umask(022);
        QStringList alerts;
        testsupport::ScopedModalResponder responder([&](QDialog& d) {
            if (auto* alert = qobject_cast<platform::ModalAlert*>(&d)) alerts << alert->MessageText() + " | " + alert->InformativeText();
            return platform::kFirstButtonReturn;
        });
        {
            Launched l(dir.MakeDir("work"));
            Settle();
            ASSERT_TRUE(platform::Exists(file));
            ASSERT_TRUE(testsupport::Chmod(file, 0600));
            const QByteArray before = ReadAll(file);
            if (row.fullVolume) {
                // Filled to the last block.
                const int fd = ::open(B(volume.path + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                ASSERT_GE(fd, 0);
                const QByteArray block(4096, 'x');
                while (::write(fd, block.constData(), size_t(block.size())) > 0) {}
                ::close(fd);
            }
            for (int change = 0; change < 2; ++change) {
                l.View().LeftOutline()->setFocus();
                l.Press(Qt::Key_H, Qt::ControlModifier);
                Settle();
            }
            const auto st = platform::Stat(file, false);
            ASSERT_TRUE(st);
            EXPECT_EQ(st->mode & 07777, 0600u);
            if (row.fullVolume) {
                EXPECT_EQ(ReadAll(file), before);
                EXPECT_EQ(alerts, QStringList({"Corvalume can't save its settings | " + file + "\n" + platform::ErrorText(ENOSPC)}));
            } else {
                EXPECT_NE(ReadAll(file), before);
                EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
            }
            QStringList beside = testsupport::SortedEntryNames(volume.path);
            beside.removeAll("filler");
            EXPECT_EQ(beside, QStringList({"Corvalume.conf"}));
        }
        ::umask(umask);
    }
}

// ---- the program ----

void Report(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    const int fd = ::open(qgetenv("CORVALUME_SETTINGS_REPORT").constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t n = ::write(fd, bytes.constData(), size_t(bytes.size()));
    ::close(fd);
}

void Answered() {
    const char byte = 'd';
    [[maybe_unused]] const ssize_t n = ::write(pausedchild::kPauseFd, &byte, 1);
}

// A disk that holds the first flush until quitting has begun (everything is cancelled
// then), and is slow to finish it.
void SlowDisk() {
    static platform::CancellationSource* quitting = new platform::CancellationSource;
    static std::atomic<int> flushes{0};
    platform::UserDefaults::SetFlushObserver([] {
        const int n = ++flushes;
        if (n == 1) {
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock lock(m);
            const std::stop_token quit = quitting->Token();
            cv.wait(lock, quit, [] { return false; });
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Report("flush 1 held until quit");
            return;
        }
        Report(QStringLiteral("flush %1 %2").arg(n).arg(quitting->IsCancelled() ? "after quit" : "before quit"));
    });
}

} // namespace

// The launched window on the config folder the test gives, answering the test's asks.
TEST(SettingsKept, DISABLED_Program) {
    const std::string config = qgetenv("CORVALUME_SETTINGS_CONFIG").toStdString();
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (qEnvironmentVariableIsSet("CORVALUME_SETTINGS_SLOW_DISK")) SlowDisk();
    platform::UserDefaults::UseFile(platform::UserDefaults::DefaultFilePath());
    MainClass::InstallTerminationSignals();
    testsupport::ScopedModalResponder responder([](QDialog& d) {
        if (auto* alert = qobject_cast<platform::ModalAlert*>(&d))
            Report("alert: " + alert->MessageText() + " | " + alert->InformativeText().replace(u'\n', QStringLiteral(" / ")));
        return platform::kFirstButtonReturn;
    });
    Launched l(platform::DecodePath(qgetenv("CORVALUME_SETTINGS_FOLDER").toStdString()));
    MainClass::FollowTerminationSignals(l.app);
    Report("bookmarks: " + Settings::Bookmarks().join(u','));
    QSocketNotifier control(pausedchild::kControlFd, QSocketNotifier::Read);
    QObject::connect(&control, &QSocketNotifier::activated, [&] {
        char byte;
        if (::read(pausedchild::kControlFd, &byte, 1) != 1) return;
        l.View().LeftOutline()->setFocus();
        if (byte == 'b') l.Press(Qt::Key_B, Qt::ControlModifier);
        if (byte == 'h') l.Press(Qt::Key_H, Qt::ControlModifier);
        if (byte == 'q') {
            l.Press(Qt::Key_Q, Qt::ControlModifier);
            return;
        }
        // What the step showed (an alert is posted) is reported before the answer.
        Settle();
        Answered();
    });
    Answered();
    const int code = QApplication::exec();
    l.app.WillTerminate();
    MainClass::EndProcess(code);
}
