#include "platform/IconFiles.h"
#include "platform/Icons.h"
#include "TestSupport.h"

#include <QIcon>
#include <QProcess>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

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
