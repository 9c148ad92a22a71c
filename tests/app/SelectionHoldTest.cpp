// The selection an operation asks for after its rescan is held for a second in its own pane
// and then forgotten, whatever the other pane does meanwhile.
#include "Services/Settings.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "TestSupport.h"
#include "LaunchedApp.h"

#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;

// Converted pictures are selected in the left pane; within that hold a rename in the right
// pane selects its file there. Both holds end after their second: a later F5 in the left
// pane selects nothing of the conversion again.
TEST(SelectionHold, EachPaneHoldsItsOwnSelectionForItsSecond) {
    testsupport::ScopedTimingScale fast(0.25);
    TempDir dir;
    const QString left = dir.MakeDir("left"), right = dir.MakeDir("right");
    dir.WriteFile("left/pic.png", testsupport::PngBytes());
    dir.WriteFile("left/a.txt", "a");
    dir.WriteFile("right/r.txt", "r");
    Settings::SetDualPane(true);
    Settings::SetRightFolder(right);
    Launched l(left);
    FileFinderView& v = l.View();
    FileFinderView::FileOutlineView* lo = v.LeftOutline();
    FileFinderView::FileOutlineView* ro = v.RightOutline();
    ASSERT_TRUE(WaitFor([&] { return l.Rows() == QStringList({"..", "a.txt", "pic.png"}); }));
    ASSERT_TRUE(WaitFor([&] { return l.Rows(true) == QStringList({"..", "r.txt"}); }));

    testsupport::ScopedModalResponder answer([&](QDialog& d) {
        if (auto* alert = qobject_cast<platform::ModalAlert*>(&d)) {  // the rename prompt
            static_cast<QLineEdit*>(alert->AccessoryView())->setText(QStringLiteral("r2.txt"));
            return platform::kFirstButtonReturn;
        }
        d.show();  // the palette
        QLineEdit* field = d.findChild<QLineEdit*>();
        QTest::keyClicks(field, QStringLiteral("convert image(s) to jpg"));
        QTest::keyClick(field, Qt::Key_Return);
        return d.result();
    });

    ClickRow(lo, "pic.png");
    l.Press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return SelectedNames(lo) == QStringList{"pic.jpg"}; })) << l.Rows().join(u',').toStdString();

    ClickRow(ro, "r.txt");
    l.Press(Qt::Key_F2);
    ASSERT_TRUE(WaitFor([&] { return SelectedNames(ro) == QStringList{"r2.txt"}; })) << l.Rows(true).join(u',').toStdString();

    EXPECT_TRUE(WaitFor([&] { return !v.PendingSelectPath && !v.PendingSelectPaths; }))
        << "a hold never ended: path " << v.PendingSelectPath.has_value() << ", paths " << v.PendingSelectPaths.has_value();

    // Much later: the user picks a row in the left pane and refreshes it.
    ClickRow(lo, "a.txt");
    ASSERT_EQ(SelectedNames(lo), QStringList{"a.txt"});
    const void* scan = v.PaneFor(false).ScanCancellation.get();
    l.Press(Qt::Key_F5);
    ASSERT_NE(v.PaneFor(false).ScanCancellation.get(), scan);
    testsupport::Settle();
    EXPECT_FALSE(SelectedNames(lo).contains("pic.jpg")) << SelectedNames(lo).join(u',').toStdString();
}
