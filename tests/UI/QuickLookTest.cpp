// Quick Look: what the preview shows for each kind of file, and the panel on a real view:
// the snapshot, the start index, stepping with the arrow keys, clicks and toggling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDrag>
#include <QMouseEvent>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <sys/stat.h>

#include "../UI/FileFinderView/PaneFixture.h"
#include "UI/FileFinderView/QuickLookSource.h"
#include "UI/QuickLookPanel.h"

using Kind = QuickLookPanel::ContentKind;
using panetest::ShownView;
using testsupport::TempDir;

using testsupport::PdfBytes;

namespace {

QuickLookPanel* PanelOf(FileFinderView& view) { return static_cast<QuickLookPanel*>(view.QuickLookPanelWindow.data()); }

} // namespace

TEST(QuickLookRender, KindPerFile) {
    TempDir dir;
    dir.WriteFile("p.png", testsupport::PngBytes());
    dir.WriteFile("d.pdf", PdfBytes());
    dir.WriteFile("n.txt", "hello\nworld");
    dir.WriteFile("noext", "plain words without an extension");
    dir.WriteFile("v.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><rect width='20' height='10'/></svg>");
    dir.WriteFile("b.bin", QByteArray("\x00\x01\x02\xff", 4));
    dir.WriteFile("fake.png", "not a picture");
    dir.MakeDir("folder");
    ASSERT_EQ(::mkfifo(dir("pipe.txt").toUtf8().constData(), 0644), 0);

    struct Case { const char* name; Kind kind; } cases[] = {
        {"p.png", Kind::Image}, {"d.pdf", Kind::Pdf},  {"n.txt", Kind::Text},       {"noext", Kind::Text}, {"v.svg", Kind::Image},
        {"b.bin", Kind::Icon},  {"folder", Kind::Icon}, {"pipe.txt", Kind::Icon}, {"fake.png", Kind::Text}, {"missing", Kind::Icon},
    };
    for (const Case& c : cases) {
        const QuickLookPanel::Preview p = QuickLookPanel::Render(dir(c.name), 256);
        EXPECT_EQ(p.Kind, c.kind) << c.name;
    }
    EXPECT_EQ(QuickLookPanel::Render(dir("n.txt"), 256).Text, "hello\nworld");
    const QuickLookPanel::Preview pdf = QuickLookPanel::Render(dir("d.pdf"), 256);
    EXPECT_EQ(std::max(pdf.Image.width(), pdf.Image.height()), 256);
    const QuickLookPanel::Preview bin = QuickLookPanel::Render(dir("b.bin"), 256);
    EXPECT_EQ(bin.Size, 4);
    EXPECT_FALSE(bin.KindText.isEmpty());
    EXPECT_TRUE(QuickLookPanel::Render(dir("folder"), 256).IsFolder);
}

TEST(QuickLookRender, TextIsTheFirst8KBEvenWhenASequenceIsCutThere) {
    TempDir dir;
    // 8191 ASCII bytes then "é" (two bytes) across the 8 KB boundary.
    QByteArray text(8191, 'a');
    text += "\xc3\xa9 and more";
    dir.WriteFile("long.txt", text);
    const QuickLookPanel::Preview p = QuickLookPanel::Render(dir("long.txt"), 256);
    ASSERT_EQ(p.Kind, Kind::Text);
    EXPECT_EQ(p.Text, QString(8191, u'a'));
}

TEST(QuickLookPanelView, ShowsTheFileAsIconWithNameKindAndSize) {
    TempDir dir;
    dir.WriteFile("data.bin", QByteArray(2048, '\0'));
    QuickLookPanel panel;
    panel.ShowFile(dir("data.bin"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return panel.Kind() != Kind::None; }));
    EXPECT_EQ(panel.Kind(), Kind::Icon);
    const QStringList info = panel.IconInfoShown().split(u'\n');
    ASSERT_EQ(info.size(), 3);
    EXPECT_EQ(info[0], "data.bin");
    EXPECT_FALSE(info[1].isEmpty());
    EXPECT_FALSE(info[2].isEmpty());
    dir.WriteFile("n.txt", "text here");
    panel.ShowFile(dir("n.txt"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return panel.Kind() == Kind::Text; }));
    EXPECT_EQ(panel.TextShown(), "text here");
}

namespace {
// Rows: "..", a.txt, b.png, c.txt, Sub (folder); the snapshot: a.txt, b.png, c.txt.
struct QuickLookFixture {
    TempDir dir;
    ShownView v;
    QuickLookFixture() {
        dir.WriteFile("f/a.txt", "a");
        dir.WriteFile("f/b.png", testsupport::PngBytes());
        dir.WriteFile("f/c.txt", "c");
        dir.MakeDir("f/Sub");
        EXPECT_TRUE(v.Load(dir("f")));
        EXPECT_EQ(v.Names(), QStringList({"..", "a.txt", "b.png", "c.txt", "Sub"}));
    }
    QString Shown() { return v.view.QuickLookDataSource ? v.view.QuickLookDataSource->Items.value(0) : QString(); }
    void Key(int key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(v.Outline(), Qt::Key(key), mods); }
};
} // namespace

TEST(QuickLookPanelView, OpensOnTheFirstSelectedFileAndStepsWithTheArrowKeys) {
    QuickLookFixture f;
    // No selection: the first file row.
    f.v.view.MenuQuickLook();
    EXPECT_TRUE(f.v.view.QuickLookVisible());
    EXPECT_EQ(f.v.view.QuickLookUrls, QStringList({f.dir("f/a.txt"), f.dir("f/b.png"), f.dir("f/c.txt")}));
    EXPECT_EQ(f.Shown(), f.dir("f/a.txt"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return PanelOf(f.v.view)->Kind() == Kind::Text; }));

    // Up at the first file: nothing moves, the key is consumed.
    f.v.Outline()->SelectRows({1});
    f.Key(Qt::Key_Up);
    EXPECT_EQ(f.Shown(), f.dir("f/a.txt"));
    EXPECT_EQ(f.v.Selected(), std::vector<int>({1}));

    f.Key(Qt::Key_Down);
    EXPECT_EQ(f.Shown(), f.dir("f/b.png"));
    EXPECT_EQ(f.v.Selected(), std::vector<int>({2}));
    ASSERT_TRUE(testsupport::WaitFor([&] { return PanelOf(f.v.view)->Kind() == Kind::Image; }));
    f.Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(f.Shown(), f.dir("f/c.txt"));
    EXPECT_EQ(f.v.Selected(), std::vector<int>({3}));
    // Down on the last file: unchanged, and the outline does not move to the folder row.
    f.Key(Qt::Key_Down);
    EXPECT_EQ(f.Shown(), f.dir("f/c.txt"));
    EXPECT_EQ(f.v.Selected(), std::vector<int>({3}));
    f.Key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(f.Shown(), f.dir("f/b.png"));

    // Toggling closes it and removes the key monitor; the arrows move the outline again.
    f.v.view.MenuQuickLook();
    EXPECT_FALSE(f.v.view.QuickLookVisible());
    EXPECT_EQ(f.v.view.QuickLookKeyMonitor, nullptr);
    // The next opening takes a fresh snapshot and starts at the selected file.
    f.dir.WriteFile("f/d.txt", "d");
    ASSERT_TRUE(f.v.Rescan());
    f.v.Outline()->SelectRows({3, 4});
    f.v.view.MenuQuickLook();
    EXPECT_EQ(f.v.view.QuickLookUrls.size(), 4);
    EXPECT_EQ(f.Shown(), f.dir("f/c.txt"));
    f.v.view.MenuQuickLook();
}

TEST(QuickLookPanelView, ClicksSwitchTheFileAndAClosedPanelLetsTheNextKeyThrough) {
    QuickLookFixture f;
    f.v.Outline()->SelectRows({3});
    f.v.view.MenuQuickLook();
    EXPECT_EQ(f.Shown(), f.dir("f/c.txt"));
    const QPoint row1 = f.v.Outline()->visualRect(f.v.Outline()->model()->index(1, 1)).center();
    QTest::mouseClick(f.v.Outline()->viewport(), Qt::LeftButton, {}, row1);
    EXPECT_EQ(f.Shown(), f.dir("f/a.txt"));
    EXPECT_EQ(f.v.view.QuickLookIndex, 0);
    // A folder row is not in the snapshot: the panel stays on its file.
    const QPoint row4 = f.v.Outline()->visualRect(f.v.Outline()->model()->index(4, 1)).center();
    QTest::mouseClick(f.v.Outline()->viewport(), Qt::LeftButton, {}, row4);
    EXPECT_EQ(f.Shown(), f.dir("f/a.txt"));

    // Closed by its own Escape: the monitor goes with the next key, which passes on.
    QTest::keyClick(PanelOf(f.v.view), Qt::Key_Escape);
    EXPECT_FALSE(f.v.view.QuickLookVisible());
    EXPECT_NE(f.v.view.QuickLookKeyMonitor, nullptr);
    f.v.Outline()->SelectRows({1});
    f.Key(Qt::Key_Down);
    EXPECT_EQ(f.v.view.QuickLookKeyMonitor, nullptr);
    EXPECT_EQ(f.v.Selected(), std::vector<int>({2}));
    EXPECT_EQ(f.Shown(), f.dir("f/a.txt"));
}

// Quick Look follows a click only once it is known not to be a drag.
TEST(QuickLookPanelView, APressThatDragsFilesOutLeavesQuickLookWhereItWas) {
    QuickLookFixture f;
    FileFinderView::FileOutlineView* o = f.v.Outline();
    o->SelectRows({1});
    f.v.view.MenuQuickLook();
    ASSERT_EQ(f.Shown(), f.dir("f/a.txt"));
    o->SelectRows({1, 3});
    const QPoint row3 = o->visualRect(o->model()->index(3, 1)).center();
    const QPoint row2 = o->visualRect(o->model()->index(2, 1)).center();
    QTest::mousePress(o->viewport(), Qt::LeftButton, {}, row3);
    EXPECT_EQ(f.Shown(), f.dir("f/a.txt"));
    // The offscreen platform ends the drag at once.
    QMouseEvent move(QEvent::MouseMove, row2, o->viewport()->mapToGlobal(row2), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(o->viewport(), &move);
    ASSERT_NE(o->findChild<QDrag*>(), nullptr);
    QTest::mouseRelease(o->viewport(), Qt::LeftButton, {}, row2);
    EXPECT_EQ(f.Shown(), f.dir("f/a.txt"));
    EXPECT_EQ(f.v.Selected(), std::vector<int>({1, 3}));
    // A plain click moves it once the button is up.
    QTest::mousePress(o->viewport(), Qt::LeftButton, {}, row3);
    EXPECT_EQ(f.Shown(), f.dir("f/a.txt"));
    QTest::mouseRelease(o->viewport(), Qt::LeftButton, {}, row3);
    EXPECT_EQ(f.Shown(), f.dir("f/c.txt"));
}

TEST(QuickLookPanelView, AFolderWithoutFilesOpensNothing) {
    TempDir dir;
    dir.MakeDir("f/Only");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    v.view.MenuQuickLook();
    EXPECT_FALSE(v.view.QuickLookVisible());
    EXPECT_FALSE(v.view.QuickLookDataSource);
}

TEST(QuickLookPanelView, SpaceInTheOutlineTogglesThePanel) {
    QuickLookFixture f;
    f.v.Outline()->SelectRows({2});
    f.Key(Qt::Key_Space);
    EXPECT_TRUE(f.v.view.QuickLookVisible());
    EXPECT_EQ(f.Shown(), f.dir("f/b.png"));
    f.Key(Qt::Key_Space);
    EXPECT_FALSE(f.v.view.QuickLookVisible());
}
