#include "platform/IconFiles.h"
#include "platform/Icons.h"
#include "TestSupport.h"

#include <QIcon>
#include <QProcess>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

using namespace platform;
using testsupport::TempDir;

namespace {

const QByteArray kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16"/></svg>)";

// A theme of one fixed-size folder.
void WriteTheme(const TempDir& dir, const QString& theme, const QString& inherits, const QStringList& icons) {
    QByteArray index = "[Icon Theme]\nName=" + theme.toUtf8() + "\n";
    if (!inherits.isEmpty()) index += "Inherits=" + inherits.toUtf8() + "\n";
    index += "Directories=16x16/mimetypes\n\n[16x16/mimetypes]\nSize=16\nType=Fixed\n";
    dir.WriteFile("icons/" + theme + "/index.theme", index);
    for (const QString& icon : icons) dir.WriteFile("icons/" + theme + "/16x16/mimetypes/" + icon + ".svg", kSvg);
}

void WriteCache(const TempDir& dir, const QString& theme) {
    QProcess p;
    p.start("gtk-update-icon-cache", {"--force", "--quiet", dir("icons/" + theme)});
    ASSERT_TRUE(p.waitForFinished()) << "gtk-update-icon-cache did not run";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

void SetTime(const QString& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.toLocal8Bit().constData(), times, 0), 0);
}

// The theme lookup's settings, put back when a test ends.
struct ThemeSettings {
    QStringList search = QIcon::themeSearchPaths(), fallback = QIcon::fallbackSearchPaths();
    QString theme = QIcon::themeName(), fallbackTheme = QIcon::fallbackThemeName();
    ~ThemeSettings() {
        QIcon::setThemeSearchPaths(search);
        QIcon::setFallbackSearchPaths(fallback);
        QIcon::setThemeName(theme);
        QIcon::setFallbackThemeName(fallbackTheme);
    }
};

struct EnvRestore {
    QByteArray home = qgetenv("HOME"), dataHome = qgetenv("XDG_DATA_HOME"), dataDirs = qgetenv("XDG_DATA_DIRS");
    bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME"), hadDataDirs = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
    ~EnvRestore() {
        qputenv("HOME", home);
        if (hadDataHome) qputenv("XDG_DATA_HOME", dataHome);
        else qunsetenv("XDG_DATA_HOME");
        if (hadDataDirs) qputenv("XDG_DATA_DIRS", dataDirs);
        else qunsetenv("XDG_DATA_DIRS");
    }
};

// Themes whose names come from a fresh cache, from no cache, from a cache older than a file
// added since, and from a cache that is not one; icons loose in the search folder and in the
// fallback folder.
struct Themes {
    TempDir dir;
    explicit Themes(const QString& prefix) {
        WriteTheme(dir, prefix + "Child", prefix + "Parent," + prefix + "Stale," + prefix + "Broken", {"child-icon"});
        WriteCache(dir, prefix + "Child");
        WriteTheme(dir, prefix + "Parent", {}, {"parent-icon"});
        WriteTheme(dir, prefix + "Stale", {}, {"in-cache"});
        WriteCache(dir, prefix + "Stale");
        SetTime(dir("icons/" + prefix + "Stale/icon-theme.cache"), time(nullptr) - 100);
        dir.WriteFile("icons/" + prefix + "Stale/16x16/mimetypes/late-icon.svg", kSvg);
        SetTime(dir("icons/" + prefix + "Stale"), time(nullptr) - 200); // only the icon's own folder is newer
        WriteTheme(dir, prefix + "Broken", {}, {"broken-icon"});
        // An empty folder list and a name table past the end of the file.
        dir.WriteFile("icons/" + prefix + "Broken/icon-theme.cache", QByteArray("\0\x01\0\0\xff\xff\xff\xf0\0\0\0\x0c\0\0\0\0", 16));
        dir.WriteFile("icons/loose-icon.svg", kSvg);
        dir.WriteFile("pixmaps/pix-icon.svg", kSvg);
    }
    QStringList Folders() const { return {dir("icons"), dir("pixmaps")}; }
    void UseInQt(const QString& prefix) const {
        QIcon::setThemeSearchPaths({dir("icons")});
        QIcon::setFallbackSearchPaths({dir("pixmaps")});
        QIcon::setThemeName(prefix + "Child");
        QIcon::setFallbackThemeName({});
    }
};

} // namespace

// Whatever the lookup can find is never called missing, and what no theme has is.
TEST(IconFilesTest, ANameIsMissingOnlyWhereNoLookupCanFindIt) {
    ThemeSettings restore;
    const Themes themes("A");
    themes.UseInQt("A");
    const IconFileNames names = IconFileNames::Gather(themes.Folders());
    const QStringList searched = QIcon::themeSearchPaths() + QIcon::fallbackSearchPaths();
    struct Case {
        const char* name;
        bool missing;
    };
    const Case cases[] = {
        {"child-icon", false},  // the theme's own, from its cache
        {"parent-icon", false}, // a parent without a cache
        {"in-cache", false},
        {"late-icon", false},   // added after its theme's cache was written
        {"broken-icon", false}, // a theme whose cache is not one
        {"pix-icon", false},    // loose in the fallback folder
        {"loose-icon", false},  // loose in the search folder
        {"nowhere-icon", true},
        {"child", true},            // only a part of a name
        {"child-icon-extra", true}, // Qt finds child-icon for it, which is not this name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names.NoFileNamed(c.name, searched), c.missing);
        if (QIcon::hasThemeIcon(c.name)) {
            EXPECT_FALSE(names.NoFileNamed(c.name, searched));
        }
    }
    EXPECT_TRUE(QIcon::hasThemeIcon("late-icon")) << "the fixture's stale cache is not stale";
    EXPECT_TRUE(QIcon::hasThemeIcon("broken-icon"));
    EXPECT_TRUE(QIcon::hasThemeIcon("pix-icon"));
}

// A search folder that was not gathered may hold anything; one that is not there, nothing.
TEST(IconFilesTest, OnlyGatheredSearchFoldersCount) {
    const Themes themes("B");
    TempDir other;
    other.WriteFile("Theme/16x16/mimetypes/nowhere-icon.svg", kSvg);
    const IconFileNames names = IconFileNames::Gather(themes.Folders());
    const QStringList gathered = themes.Folders();
    EXPECT_TRUE(names.NoFileNamed("nowhere-icon", gathered));
    EXPECT_TRUE(names.NoFileNamed("nowhere-icon", {gathered[0] + "/", gathered[1]}));
    EXPECT_FALSE(names.NoFileNamed("nowhere-icon", gathered + QStringList{other.Path()}));
    EXPECT_TRUE(names.NoFileNamed("nowhere-icon", gathered + QStringList{other("not there"), ":/no/such/icons"}));
    EXPECT_FALSE(names.NoFileNamed("nowhere-icon", gathered + QStringList{":/qt-project.org"}));
}

// With the gathering started, a file type's icon is the one the theme lookup alone picks,
// without the lookup reading the index of a theme that cannot have the first names.
TEST(IconFilesTest, FileIconsAreTheLookupsOwnWithoutReadingThemesInVain) {
    ThemeSettings restore;
    EnvRestore env;
    const Themes themes("C");
    themes.dir.MakeDir("home");
    qputenv("HOME", themes.dir("home").toLocal8Bit());
    qunsetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_DIRS", themes.dir.Path().toLocal8Bit());
    StartGatheringIconFileNames();
    themes.UseInQt("C");
    EnsureIconTheme();
    QIcon::setFallbackThemeName({});
    testsupport::OpenWatch parentIndex(themes.dir("icons/CParent/index.theme"));
    const QIcon icon = IconFromNames({"special-icon", "child-icon-special", "child-icon"}, false);
    EXPECT_EQ(icon.name(), QString("child-icon"));
    EXPECT_FALSE(parentIndex.Opened()) << "a theme was read for names no theme has";
    EXPECT_EQ(IconFromNames({"special-icon", "parent-icon"}, false).name(), QString("parent-icon"));
    EXPECT_EQ(IconFromNames({"late-icon"}, false).name(), QString("late-icon"));
}

// On the installed themes, every file type's icon is the one the lookup picks by itself.
TEST(IconFilesTest, InstalledThemesGiveTheSameIconsAsBefore) {
    ThemeSettings restore;
    StartGatheringIconFileNames();
    EnsureIconTheme();
    const QStringList files = {"a.txt", "a.cpp", "a.h", "a.md", "a.json", "a.pdf", "a.zip", "a.jpg", "a.png",
                               "a.mp3", "a.odt", "a.tar.gz", "a.sh", "a.html", "a.iso", "no extension"};
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QStringList names = IconNamesForFileName(file);
        QString expected;
        for (const QString& n : names) {
            if (QIcon::hasThemeIcon(n)) {
                expected = n;
                break;
            }
        }
        EXPECT_EQ(IconForFileName(file).name(), expected);
    }
}

namespace {

// A theme whose icon-theme.cache fills whole pages and whose header or first entry points
// into its last three bytes, where a 4-byte number would run past the end of the file.
enum class PastTheEnd { FolderList = 3, HashTable = 2, Entry = 1 };

QByteArray CacheReachingPast(qint64 size, PastTheEnd where) {
    QByteArray cache(size, '\0');
    auto put32 = [&](qint64 at, quint32 v) {
        for (int i = 0; i < 4; ++i) cache[at + i] = char(v >> (24 - 8 * i));
    };
    cache[1] = 1;  // version 1.0
    const quint32 last = quint32(size) - quint32(where);
    // An empty folder list at 16, a one-bucket hash table at 20.
    put32(4, where == PastTheEnd::HashTable ? last : 20);
    put32(8, where == PastTheEnd::FolderList ? last : 16);
    put32(20, 1);
    put32(24, where == PastTheEnd::Entry ? last : 0xffffffffu);
    return cache;
}

} // namespace

// Read under a mapping that ends where the file does, with no readable page after it: the
// cache is refused, and the theme's names come from its files.
TEST(IconFilesTest, ACacheReachingPastItsEndIsReadThroughItsFiles) {
    const long page = ::sysconf(_SC_PAGESIZE);
    const qint64 size = 7 * page;
    for (const PastTheEnd where : {PastTheEnd::FolderList, PastTheEnd::HashTable, PastTheEnd::Entry}) {
        SCOPED_TRACE(int(where));
        TempDir dir;
        WriteTheme(dir, "Crafted", {}, {"crafted-icon"});
        dir.WriteFile("icons/Crafted/icon-theme.cache", CacheReachingPast(size, where));
        // As fresh as its theme, so it is read.
        SetTime(dir("icons/Crafted"), time(nullptr) - 100);
        SetTime(dir("icons/Crafted/16x16"), time(nullptr) - 100);
        SetTime(dir("icons/Crafted/16x16/mimetypes"), time(nullptr) - 100);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVALUME_CHILD_ICON_FOLDER", dir("icons"));
        env.insert("CORVALUME_CHILD_CACHE_SIZE", QString::number(size));
        for (const QString& key : env.keys())
            if (key.startsWith("GTEST_")) env.remove(key);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=IconFilesTest.DISABLED_GatherBesideAnUnreadablePage", "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().right(2000).toStdString();
        EXPECT_TRUE(out.contains("mapping beside an unreadable page")) << out.toStdString();
        EXPECT_TRUE(out.contains("has crafted-icon: 1")) << out.toStdString();
    }
}

// The child: the only free gap of the cache's size lies right below a page that cannot be
// read, so the reader's mapping of the cache lands there.
TEST(IconFilesTest, DISABLED_GatherBesideAnUnreadablePage) {
    const QString folder = qEnvironmentVariable("CORVALUME_CHILD_ICON_FOLDER");
    const size_t length = qEnvironmentVariable("CORVALUME_CHILD_CACHE_SIZE").toULongLong();
    ASSERT_FALSE(folder.isEmpty());
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    // A gap of the length with an unreadable page above it; every other gap of the length a
    // new mapping would take first is filled.
    auto* gap = static_cast<char*>(::mmap(nullptr, length + page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(gap, MAP_FAILED);
    ASSERT_EQ(::munmap(gap, length), 0);
    bool ready = false;
    for (int i = 0; i < 1000 && !ready; ++i) {
        void* probe = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(probe, MAP_FAILED);
        ready = probe == gap;
        if (ready) ::munmap(probe, length);
    }
    ASSERT_TRUE(ready);
    std::printf("mapping beside an unreadable page\n");
    std::fflush(stdout);
    const IconFileNames names = IconFileNames::Gather({folder});
    std::printf("has crafted-icon: %d\n", int(names.Has("crafted-icon")));
    std::fflush(stdout);
}
