// Quick Look on the launched window: while the panel is open, every arrow key steps through
// its files, with Ctrl or Alt held too, before any menu shortcut of those keys can run.
#include "LaunchedApp.h"
#include "UI/FileFinderView/QuickLookSource.h"
#include "platform/Path.h"

#include <QTest>

using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;

TEST(QuickLookKeys, ArrowsWithCtrlOrAltStepThePanelAndTheFolderStays) {
    TempDir dir;
    for (const char* n : {"A.txt", "B.txt", "C.txt"}) dir.WriteFile(QStringLiteral("top/f/") + n, n);
    Launched l(dir("top/f"));
    FileFinderView& view = l.View();
    ASSERT_TRUE(WaitFor([&] { return l.Rows() == QStringList({"..", "A.txt", "B.txt", "C.txt"}); }));
    view.LeftOutline()->setFocus();
    view.LeftOutline()->SelectRows({1});
    auto shown = [&] { return view.QuickLookDataSource ? platform::FileName(view.QuickLookDataSource->Items.value(0)) : QString(); };
    l.Press(Qt::Key_Space);
    ASSERT_TRUE(view.QuickLookVisible());
    l.Press(Qt::Key_Down);
    ASSERT_EQ(shown(), "B.txt");

    const QStringList history = view.PaneFor(false).History;
    struct Step { int key; Qt::KeyboardModifiers mods; const char* shown; };
    for (const Step& s : {Step{Qt::Key_Up, Qt::AltModifier, "A.txt"}, Step{Qt::Key_Right, Qt::AltModifier, "B.txt"},
                          Step{Qt::Key_Left, Qt::AltModifier, "A.txt"}, Step{Qt::Key_Down, Qt::ControlModifier, "B.txt"},
                          Step{Qt::Key_Up, Qt::ControlModifier, "A.txt"}, Step{Qt::Key_Up, Qt::ControlModifier, "A.txt"},
                          Step{Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, "B.txt"}}) {
        SCOPED_TRACE(testing::Message() << s.key << " " << int(s.mods));
        l.Press(s.key, s.mods);
        Settle();
        EXPECT_TRUE(view.QuickLookVisible());
        EXPECT_EQ(shown(), QString::fromLatin1(s.shown));
        EXPECT_EQ(view.LeftFolder(), dir("top/f"));
        EXPECT_EQ(view.PaneFor(false).History, history);
    }
    // The selection followed the panel.
    EXPECT_EQ(view.LeftOutline()->SelectedRows(), std::vector<int>{2});

    // Closed, Alt+Up is the parent folder again.
    l.Press(Qt::Key_Space);
    ASSERT_FALSE(view.QuickLookVisible());
    l.Press(Qt::Key_Up, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return view.LeftFolder() == dir("top"); }));
}
