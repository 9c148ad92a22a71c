// File icons in the launched window come from every folder the icon theme lookup searches,
// also from one the names gathered at start do not cover.
#include "LaunchedApp.h"
#include "platform/IconFiles.h"
#include "platform/Icons.h"

#include <QIcon>

using launched::Launched;
using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

QByteArray Square(const char* colour) {
    return QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill=")") +
           colour + "\"/></svg>";
}

// Pixels of the painted area within tolerance of colour.
int PixelsNear(const QImage& painted, const QRect& area, QColor colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = painted.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 && std::abs(c.blue() - colour.blue()) < 24)
                ++n;
        }
    return n;
}

} // namespace

// The theme's folder among the XDG data folders has only the generic text icon (red); a
// search folder added beside them, which was not gathered, holds the C source icon (magenta).
// A C file's row shows the magenta one, as the lookup alone finds it.
TEST(ThemeIcons, ASearchFolderOutsideTheGatheredOnesStillGivesItsIcon) {
    TempDir dir;
    const QString theme = "[Icon Theme]\nName=Tinted\nDirectories=scalable/mimetypes\n\n"
                          "[scalable/mimetypes]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n";
    dir.WriteFile("data/icons/Tinted/index.theme", theme.toUtf8());
    dir.WriteFile("data/icons/Tinted/scalable/mimetypes/text-x-generic.svg", Square("#ff0000"));
    dir.WriteFile("extra/Tinted/scalable/mimetypes/text-x-csrc.svg", Square("#ff00ff"));
    dir.WriteFile("files/main.c", "int main() { return 0; }\n");
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", dir("data").toUtf8() + ":" + (dataDirs.isEmpty() ? QByteArray("/usr/local/share:/usr/share") : dataDirs));
    QIcon::setThemeName("Tinted");
    QIcon::setThemeSearchPaths({dir("extra")});
    platform::StartGatheringIconFileNames();
    ASSERT_TRUE(platform::GatheredIconFileNames());
    const QStringList names = platform::IconNamesForFileName("main.c");
    ASSERT_FALSE(names.isEmpty());
    if (names.first() != "text-x-csrc" || platform::GatheredIconFileNames()->Has("text-x-csrc"))
        GTEST_SKIP() << "this system names C files otherwise, or has their icon installed: " << names.join(' ').toStdString();

    Launched l(dir("files"));
    FileFinderView::FileOutlineView* o = l.View().LeftOutline();
    ASSERT_EQ(l.Rows(), QStringList({"..", "main.c"}));
    QCoreApplication::processEvents();
    const QImage painted = o->viewport()->grab().toImage();
    const QRect name = o->visualRect(o->model()->index(1, FileFinderView::FileDataSource::NameColumn));
    const QRect icon(name.left(), name.top(), 48, name.height());
    EXPECT_GT(PixelsNear(painted, icon, QColor(255, 0, 255)), 100);
    EXPECT_EQ(PixelsNear(painted, icon, QColor(255, 0, 0)), 0);
}
