// The Open With submenu over applications installed for the test in $XDG_DATA_HOME: common
// applications, the shared default, the sort, and launching through the chosen one. Other
// applications of the machine may show too; the checks look at ours and the structure.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMenu>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileOpsFixture.h"
#include "platform/Apps.h"

using panetest::ShownView;
using testsupport::TempDir;

namespace {

void WriteText(const QString& path, const QByteArray& text) {
    const auto fd = ::open(platform::EncodePath(path)->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), ssize_t(text.size()));
    ::close(fd);
}

// Installed once per process, before GIO first reads the application folders.
void InstallApps() {
    static bool done = false;
    if (done) return;
    done = true;
    const QString data = platform::DecodePath(std::string_view(::getenv("XDG_DATA_HOME")));
    const QString config = platform::DecodePath(std::string_view(::getenv("XDG_CONFIG_HOME")));
    ::mkdir(platform::EncodePath(data + "/applications")->c_str(), 0755);
    ::mkdir(platform::EncodePath(config)->c_str(), 0755);
    const char* ods = "application/vnd.oasis.opendocument.spreadsheet";
    const struct { const char* id; const char* name; QByteArray types; } apps[] = {
        {"corv-sheet", "Corv Sheet", QByteArray(ods) + ";"},
        {"corv-player", "Corv Player", "audio/flac;"},
        {"corv-all", "corv All", QByteArray(ods) + ";audio/flac;"},
        {"corv-beta", "Corv Beta", QByteArray(ods) + ";audio/flac;"},
        {"corv-files", "Corv Files", "inode/directory;"},
    };
    for (const auto& app : apps)
        WriteText(data + "/applications/" + app.id + ".desktop",
                  QByteArray("[Desktop Entry]\nType=Application\nName=") + app.name + "\nExec=true %F\nMimeType=" + app.types + "\n");
    // What update-desktop-database writes; GIO takes the associations from it.
    WriteText(data + "/applications/mimeinfo.cache",
              QByteArray("[MIME Cache]\n") + ods + "=corv-sheet.desktop;corv-all.desktop;corv-beta.desktop;\n" +
                  "audio/flac=corv-player.desktop;corv-all.desktop;corv-beta.desktop;\n" +
                  "inode/directory=corv-files.desktop;\n");
    WriteText(config + "/mimeapps.list",
              QByteArray("[Default Applications]\n") + ods + "=corv-sheet.desktop;\naudio/flac=corv-all.desktop;\n" +
                  "inode/directory=corv-files.desktop;\n");
}

// Our applications and the structure: separators, "Other…".
QStringList Titles(const QMenu* menu) {
    QStringList titles;
    for (const QAction* a : menu->actions()) {
        const QString t = a->isSeparator() ? QStringLiteral("-") : a->text();
        if (t == "-" || t == "Other…" || t.startsWith("Corv", Qt::CaseInsensitive)) titles << t;
    }
    return titles;
}

struct OpenWithFixture {
    TempDir dir;
    ShownView v;
    OpenWithFixture() {
        InstallApps();
        dir.WriteFile("f/a.ods", "x");
        dir.WriteFile("f/b.flac", "x");
        dir.WriteFile("f/c.flac", "x");
        dir.WriteFile("f/d.corvzz", "x");
        EXPECT_TRUE(v.Load(dir("f")));
    }
    QMenu* OpenWith(std::vector<int> rows) {
        v.Outline()->SelectRows(rows);
        QMenu* menu = v.Outline()->RetainMenu(v.Outline()->BuildSelectionMenu());
        for (QAction* a : menu->actions())
            if (a->text() == "Open With") return a->menu();
        return nullptr;
    }
};

QAction* ItemOf(QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions())
        if (a->text() == title) return a;
    return nullptr;
}

} // namespace

TEST(OpenWith, SharedDefaultFirstThenCommonApplicationsByName) {
    OpenWithFixture f;
    // Rows: "..", a.ods, b.flac, c.flac, d.corvzz.
    QMenu* menu = f.OpenWith({1});
    ASSERT_TRUE(menu);
    EXPECT_EQ(Titles(menu), QStringList({"Corv Sheet (default)", "-", "corv All", "Corv Beta", "-", "Other…"}));
    menu = f.OpenWith({2, 3});
    ASSERT_TRUE(menu);
    EXPECT_EQ(Titles(menu), QStringList({"corv All (default)", "-", "Corv Beta", "Corv Player", "-", "Other…"}));
    // Different defaults: nothing is marked; only the applications both can use.
    menu = f.OpenWith({1, 2});
    ASSERT_TRUE(menu);
    EXPECT_EQ(Titles(menu), QStringList({"corv All", "Corv Beta", "-", "Other…"}));
}

// A folder is a folder whatever its name says: folder applications, never a spreadsheet's.
TEST(OpenWith, FolderOffersFolderApplicationsWhateverItsName) {
    OpenWithFixture f;
    f.dir.MakeDir("g/Budget.ods");
    ASSERT_TRUE(f.v.Load(f.dir("g")));
    QMenu* menu = f.OpenWith({1});
    ASSERT_TRUE(menu);
    const QStringList titles = Titles(menu);
    EXPECT_EQ(titles.first(), "Corv Files (default)");
    for (const char* spreadsheet : {"Corv Sheet", "corv All", "Corv Beta"}) EXPECT_FALSE(titles.contains(spreadsheet)) << spreadsheet;
    // With a file beside it only what both can use is left: no folder application opens a spreadsheet.
    f.dir.WriteFile("g/sheet.ods", "x");
    ASSERT_TRUE(f.v.Load(f.dir("g")));
    if (QMenu* both = f.OpenWith({1, 2})) {
        EXPECT_FALSE(Titles(both).contains("Corv Files"));
        EXPECT_FALSE(Titles(both).contains("Corv Sheet"));
    }
}

TEST(OpenWith, NoItemWithoutApplications) {
    OpenWithFixture f;
    if (!platform::AppsForFile(f.dir("f/d.corvzz")).empty()) GTEST_SKIP() << "this machine has applications for any file";
    EXPECT_EQ(f.OpenWith({4}), nullptr);
    EXPECT_EQ(f.OpenWith({1, 4}), nullptr);
}

TEST(OpenWith, ChosenApplicationOpensEveryEntry) {
    OpenWithFixture f;
    testsupport::ScopedLaunchRecorder launches;
    ItemOf(f.OpenWith({2, 3}), "Corv Beta")->trigger();
    ASSERT_EQ(launches.requests.size(), 1u);
    EXPECT_EQ(launches.requests[0].kind, platform::LaunchRequest::Kind::OpenWithApp);
    EXPECT_EQ(launches.requests[0].app, "corv-beta.desktop");
    EXPECT_EQ(launches.requests[0].target, f.dir("f/b.flac"));
    EXPECT_EQ(launches.requests[0].moreTargets, QStringList({f.dir("f/c.flac")}));

    // "Other…" lists every application; the chosen one opens the files.
    {
        testsupport::ScopedModalResponder answer([](QDialog& d) {
            auto* list = d.findChild<QListWidget*>();
            if (!list) return 0;
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->text() == "Corv Player") list->setCurrentRow(i);
            return 1;
        });
        ItemOf(f.OpenWith({1}), "Other…")->trigger();
    }
    ASSERT_EQ(launches.requests.size(), 2u);
    EXPECT_EQ(launches.requests[1].app, "corv-player.desktop");
    EXPECT_EQ(launches.requests[1].target, f.dir("f/a.ods"));
    {
        testsupport::ScopedModalResponder cancel([](QDialog&) { return 0; });
        ItemOf(f.OpenWith({1}), "Other…")->trigger();
    }
    EXPECT_EQ(launches.requests.size(), 2u);

    // A failing launch is silent but logged.
    testsupport::ScopedLaunchRecorder failing([](const platform::LaunchRequest&) { return platform::LaunchResult{false, "no such app"}; });
    testsupport::LogCapture log;
    ItemOf(f.OpenWith({1}), "Corv Sheet (default)")->trigger();
    EXPECT_TRUE(log.Contains("Open With error: no such app"));
}
