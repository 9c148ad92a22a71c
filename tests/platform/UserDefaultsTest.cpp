#include "platform/UserDefaults.h"
#include "platform/Path.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
