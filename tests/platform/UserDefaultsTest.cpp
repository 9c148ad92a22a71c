#include "platform/UserDefaults.h"
#include "platform/Modal.h"
#include "platform/Path.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {
QString Fresh(const testsupport::TempDir& dir) { return dir(QStringLiteral("cfg/Corvalume.conf")); }
qint64 MTimeNs(const QString& path) { return Stat(path)->mtimeNs; }
}

TEST(UserDefaults, EveryWriteIsOnDiskBeforeTheSetterReturns) {
    testsupport::TempDir dir;
    UserDefaults store(Fresh(dir));
    store.SetString(QStringLiteral("LastFolder"), QStringLiteral("/home/me"));
    store.SetBool(QStringLiteral("DualPane"), true);
    store.SetInt(QStringLiteral("FilterDate"), 7);
    store.SetFloat(QStringLiteral("PaneSplitRatio"), 0.25f);
    // A second store reading the same file sees everything: nothing waits in memory.
    UserDefaults reader(Fresh(dir));
    EXPECT_EQ(reader.String(QStringLiteral("LastFolder")), QStringLiteral("/home/me"));
    EXPECT_TRUE(reader.Bool(QStringLiteral("DualPane")));
    EXPECT_EQ(reader.Int(QStringLiteral("FilterDate")), 7);
    EXPECT_FLOAT_EQ(reader.Float(QStringLiteral("PaneSplitRatio")), 0.25f);
    EXPECT_FALSE(reader.String(QStringLiteral("Missing")).has_value());
    EXPECT_FALSE(reader.Contains(QStringLiteral("Missing")));
    EXPECT_TRUE(reader.Bool(QStringLiteral("Missing"), true));
}

TEST(UserDefaults, PathKeysAndNonUtf8ValuesRoundTrip) {
    testsupport::TempDir dir;
    const QString odd = DecodePath(std::string("/data/caf\xe9/\xff\\x,y=z;\"q\""));
    {
        UserDefaults store(Fresh(dir));
        store.SetString(QStringLiteral("ColumnLayout:") + odd, QStringLiteral("name=200"));
        store.SetString(QStringLiteral("ColumnLayout:/a/b"), QStringLiteral("size=80"));
        store.SetString(QStringLiteral("LastFolder"), odd);
        store.SetString(QStringLiteral("Bookmarks"), QStringLiteral("/a,b\n/c"));
    }
    UserDefaults store(Fresh(dir));
    EXPECT_EQ(store.String(QStringLiteral("ColumnLayout:") + odd), QStringLiteral("name=200"));
    EXPECT_EQ(store.String(QStringLiteral("ColumnLayout:/a/b")), QStringLiteral("size=80"));
    EXPECT_FALSE(store.Contains(QStringLiteral("ColumnLayout:/a")));   // "/" made no groups
    EXPECT_EQ(store.String(QStringLiteral("LastFolder")), odd);
    EXPECT_EQ(store.String(QStringLiteral("Bookmarks")), QStringLiteral("/a,b\n/c"));
}

TEST(UserDefaults, UnchangedValuesAreNotRewritten) {
    testsupport::TempDir dir;
    UserDefaults store(Fresh(dir));
    store.SetString(QStringLiteral("FilterSearch"), QStringLiteral("abc"));
    store.SetBool(QStringLiteral("ShowHiddenFiles"), false);
    testsupport::SetMTime(Fresh(dir), 1000);
    store.SetString(QStringLiteral("FilterSearch"), QStringLiteral("abc"));
    store.SetBool(QStringLiteral("ShowHiddenFiles"), false);
    EXPECT_EQ(MTimeNs(Fresh(dir)), 1000LL * 1000000000LL);
    store.SetString(QStringLiteral("FilterSearch"), QStringLiteral("abcd"));
    EXPECT_NE(MTimeNs(Fresh(dir)), 1000LL * 1000000000LL);
}

TEST(UserDefaults, StandardStoreLivesInTheXdgConfigFolder) {
    const QString expected = DecodePath(std::string(std::getenv("XDG_CONFIG_HOME"))) + QStringLiteral("/Corvalume/Corvalume.conf");
    EXPECT_EQ(UserDefaults::DefaultFilePath(), expected);
}

// Anything but a regular file at the settings path: defaults in memory for the run, that
// path never written, one warning naming it and why. A watchdog opens the FIFO's other end
// after a while, so a store that blocked on it would fail here instead of hanging.
TEST(UserDefaults, OnlyARegularFileIsUsed) {
    testsupport::TempDir dir;
    const QString fifo = dir(QStringLiteral("cfg/fifo.conf"));
    dir.MakeDir(QStringLiteral("cfg"));
    ASSERT_EQ(::mkfifo(EncodePath(fifo)->c_str(), 0600), 0);
    const QString folder = dir.MakeDir(QStringLiteral("cfg/folder.conf"));
    struct Case { QString path; QString reason; };
    for (const Case& c : {Case{fifo, QStringLiteral("It is a named pipe (FIFO), not a regular file.")},
                          Case{folder, QStringLiteral("It is a folder, not a regular file.")}}) {
        SCOPED_TRACE(c.path.toStdString());
        std::atomic<bool> done{false}, watchdogFired{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (done) return;
            watchdogFired = true;
            const int fd = ::open(EncodePath(fifo)->c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        });
        {
            UserDefaults store(c.path);
            done = true;
            watchdog.join();
            EXPECT_FALSE(watchdogFired) << "opening the store blocked";
            EXPECT_EQ(store.UnusableReason(), c.reason);
            EXPECT_FALSE(store.Contains(QStringLiteral("ShowSidebar")));
            store.SetBool(QStringLiteral("ShowSidebar"), false);
            store.SetString(QStringLiteral("LastFolder"), QStringLiteral("/srv"));
            EXPECT_TRUE(store.Contains(QStringLiteral("ShowSidebar")));
            EXPECT_FALSE(store.Bool(QStringLiteral("ShowSidebar"), true)) << "kept in memory for the run";
            EXPECT_EQ(store.String(QStringLiteral("LastFolder")), QStringLiteral("/srv"));

            QStringList alerts;
            testsupport::ScopedModalResponder answer([&](QDialog& d) {
                auto& alert = dynamic_cast<ModalAlert&>(d);
                alerts << alert.MessageText() + QStringLiteral(" | ") + alert.InformativeText() + QStringLiteral(" | ") +
                              alert.ButtonTitles().join(u',') + QStringLiteral(" | ") + QString::number(alert.Style());
                return kFirstButtonReturn;
            });
            store.WarnIfUnusable();
            ASSERT_TRUE(testsupport::WaitFor([&] { return !alerts.isEmpty(); }));
            QTest::qWait(20);
            EXPECT_EQ(alerts, QStringList({QStringLiteral("Corvalume can't use its settings file | ") + c.path + u'\n' + c.reason +
                                           QStringLiteral(" | OK | 0")}));
        }
        const auto st = Stat(c.path, false);
        ASSERT_TRUE(st);
        EXPECT_FALSE(st->isRegular) << "the path is left as it was";
    }
    EXPECT_TRUE(UserDefaults(Fresh(dir)).UnusableReason().isEmpty()) << "a file that does not exist yet is fine";
}
