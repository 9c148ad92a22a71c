// Sheets hang from the top of the window's content, centred on the window, and follow it; the
// go-to prompt opens over its window; prompts of the whole program open centred on the screen.
// The main window stands away from the screen's corner, so one left at the origin shows.
#include "../UI/FileFinderView/WindowHost.h"
#include "LaunchedApp.h"
#include "ScreenFrames.h"
#include "UI/PreferencesWindowController.h"
#include "platform/Modal.h"
#include "platform/UserDefaults.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QWindow>

using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;
using namespace screenframes;

namespace {

const testsupport::RequestOffscreenScreen kScreen(1280, 1000);

struct App : Launched {
    explicit App(const QString& folder) : Launched(folder) {}
    QWidget* Main() { return app.MainWindow; }
    // Where the browser view begins on the screen: below the window's menu bar.
    int ContentTop() { return View().mapToGlobal(QPoint(0, 0)).y(); }
    void Select(const QStringList& names) {
        ActivateWindow(Main());
        for (int i = 0; i < names.size(); ++i) ClickRow(View().LeftOutline(), names[i], i ? Qt::ShiftModifier : Qt::NoModifier);
    }
    // Chooses the pop-up's last entry, "Custom Range…", from the keyboard.
    void CustomRange(QComboBox* popup) {
        ActivateWindow(Main());
        popup->setFocus();
        QTest::keyClick(popup, Qt::Key_End);
    }
};

// Where each prompt was when it was shown, by its title.
struct Seen {
    QStringList titles;
    QList<QRect> frames;
    QRect Frame(const QString& title) const { return frames.value(titles.indexOf(title)); }
};

platform::ModalResponder Record(Seen& seen, int answer = platform::kModalCancel) {
    return [&seen, answer](QDialog& d) {
        seen.titles << (d.windowTitle().isEmpty() ? QString::fromLatin1(d.metaObject()->className()) : d.windowTitle());
        seen.frames << d.frameGeometry();
        return answer;
    };
}

void ExpectHangsFrom(const QRect& sheet, const QRect& window, int contentTop, const std::string& what) {
    EXPECT_EQ(sheet.top(), contentTop) << what << " at " << Describe(sheet) << ", window " << Describe(window);
    EXPECT_NEAR(sheet.center().x(), window.center().x(), 1) << what << " at " << Describe(sheet) << ", window " << Describe(window);
}

void ExpectCentredOn(const QRect& frame, const QRect& area, const std::string& what) {
    EXPECT_NEAR(frame.center().x(), area.center().x(), 1) << what << " at " << Describe(frame) << ", area " << Describe(area);
    EXPECT_NEAR(frame.center().y(), area.center().y(), 1) << what << " at " << Describe(frame) << ", area " << Describe(area);
}

} // namespace

// Get Info, Total Size, batch rename and both custom range sheets, each opened as a person
// opens it, hang from the top of the window's content, centred on the window.
TEST(SheetPlacement, SheetsHangFromTheTopOfTheWindowsContent) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    dir.WriteFile("f/b.txt", "bb");
    StoreMainFrame(QRect(300, 200, 820, 560));
    App l(dir("f"));
    FileFinderView& v = l.View();
    const QRect window = l.Main()->frameGeometry();
    ASSERT_EQ(l.Main()->geometry().topLeft(), QPoint(300, 200));
    ASSERT_GT(l.ContentTop(), l.Main()->geometry().top()) << "the menu bar is above the content";

    Seen seen;
    testsupport::ScopedModalResponder answer(Record(seen));
    l.Select({"a.txt"});
    l.Press(Qt::Key_I, Qt::ControlModifier);
    l.Select({"a.txt", "b.txt"});
    l.Press(Qt::Key_I, Qt::ControlModifier);
    l.Select({"a.txt", "b.txt"});
    l.Press(Qt::Key_F2);
    l.CustomRange(v.DatePopup);
    l.CustomRange(v.SizePopup);
    testsupport::Settle();
    const QStringList sheets{"a.txt Info", "Total Size", "Rename 2 Items", "Custom Date Range", "Custom Size Range"};
    ASSERT_EQ(seen.titles, sheets);
    for (const QString& title : sheets) ExpectHangsFrom(seen.Frame(title), window, l.ContentTop(), title.toStdString());

    // Moved elsewhere, the window takes its sheets and its go-to prompt along.
    l.Main()->move(l.Main()->pos() + QPoint(-180, 150));
    ASSERT_TRUE(WaitFor([&] { return l.Main()->frameGeometry() != window; }));
    const QRect moved = l.Main()->frameGeometry();
    l.CustomRange(v.DatePopup);
    l.Select({"b.txt"});
    l.Press(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    testsupport::Settle();
    ASSERT_EQ(seen.titles.mid(sheets.size()), (QStringList{"Custom Date Range", "Go to Folder"}));
    ExpectHangsFrom(seen.frames[sheets.size()], moved, l.ContentTop(), "Custom Date Range after a move");
    ExpectCentredOn(seen.frames.last(), moved, "Go to Folder");
    for (const QRect& frame : seen.frames) EXPECT_TRUE(Available().contains(frame)) << Describe(frame);
}

// An open sheet stays attached: it follows its window when the window moves or is resized,
// and a sheet that would reach past the screen is kept inside it.
TEST(SheetPlacement, AnOpenSheetFollowsItsWindowAndStaysOnTheScreen) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    dir.WriteFile("f/b.txt", "bb");
    StoreMainFrame(QRect(300, 200, 820, 560));
    App l(dir("f"));
    QWidget* main = l.Main();

    QPointer<QDialog> sheet;
    testsupport::ScopedModalResponder answer([&](QDialog& d) {
        sheet = &d;
        return platform::kModalLeaveOpen;
    });
    l.Select({"a.txt"});
    l.Press(Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(sheet && sheet->isVisible());
    ExpectHangsFrom(sheet->frameGeometry(), main->frameGeometry(), l.ContentTop(), "opened");

    main->move(main->frameGeometry().topLeft() + QPoint(-200, 90));
    ASSERT_TRUE(WaitFor([&] { return sheet->frameGeometry().top() == l.ContentTop(); })) << Describe(sheet->frameGeometry());
    ExpectHangsFrom(sheet->frameGeometry(), main->frameGeometry(), l.ContentTop(), "after a move");
    main->resize(main->width() + 200, main->height() - 100);
    testsupport::Settle();
    ExpectHangsFrom(sheet->frameGeometry(), main->frameGeometry(), l.ContentTop(), "after a resize");

    // Small and low on the screen, the window's content leaves less room than the sheet needs.
    main->resize(480, 320);
    main->move(Available().right() - main->frameGeometry().width(), Available().bottom() + 1 - main->frameGeometry().height());
    testsupport::Settle();
    EXPECT_TRUE(Available().contains(sheet->frameGeometry())) << Describe(sheet->frameGeometry());
    EXPECT_EQ(sheet->frameGeometry().bottom(), Available().bottom()) << Describe(sheet->frameGeometry());
    EXPECT_NEAR(sheet->frameGeometry().center().x(), main->frameGeometry().center().x(), 1);

    ActivateWindow(sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !sheet || !sheet->isVisible(); }));
}

// The prompts of the whole program open centred on the screen, the Preferences window too
// the first time; Quick Look opens centred over its window.
TEST(SheetPlacement, PromptsOpenCentredOnTheScreen) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    dir.WriteFile("f/b.txt", "bb");
    dir.WriteFile("dest/a.txt", "there");
    StoreMainFrame(QRect(120, 90, 820, 560));
    Settings::SetDualPane(true);
    Settings::SetRightFolder(dir("dest"));
    App l(dir("f"));
    ASSERT_TRUE(WaitFor([&] { return l.Rows(true).contains(QStringLiteral("a.txt")); }));
    FileFinderView& v = l.View();

    Seen seen;
    {
        testsupport::ScopedModalResponder answer(Record(seen));
        l.Select({"b.txt"});
        l.Press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);  // command palette
        l.Select({"b.txt"});
        l.Press(Qt::Key_F2);                                           // rename prompt
    }
    {
        // A copy to a folder holding the name asks first (conflict prompt).
        testsupport::ScopedModalResponder answer(Record(seen, int(FileFinderView::ConflictChoice::Cancel)));
        l.Select({"a.txt"});
        l.Press(Qt::Key_F10, Qt::ShiftModifier);
        ASSERT_TRUE(ClickOpenMenuItem(QStringLiteral("Copy to \"dest\"")));
        testsupport::Settle();
    }
    {
        // A rename onto a name that is taken ends in an alert.
        testsupport::ScopedModalResponder answer([&](QDialog& d) {
            if (auto* prompt = qobject_cast<platform::ModalAlert*>(&d); prompt && prompt->MessageText() == u"Rename") {
                if (auto* field = d.findChild<QLineEdit*>()) field->setText(QStringLiteral("a.txt"));
                return platform::kFirstButtonReturn;
            }
            return Record(seen)(d);
        });
        l.Select({"b.txt"});
        l.Press(Qt::Key_F2);
        testsupport::Settle();
    }
    ASSERT_EQ(seen.titles, (QStringList{"Commands", "platform::ModalAlert", "QDialog", "platform::ModalAlert"}))
        << seen.titles.join(u',').toStdString();
    for (int i = 0; i < seen.titles.size(); ++i) ExpectCentredOn(seen.frames[i], Available(), seen.titles[i].toStdString());

    ActivateWindow(l.Main());
    l.Press(Qt::Key_Comma, Qt::ControlModifier);
    QWidget* prefs = l.app.Preferences.data();
    ASSERT_TRUE(prefs && WaitFor([&] { return prefs->windowHandle() && prefs->windowHandle()->isExposed(); }));
    ExpectCentredOn(prefs->frameGeometry(), Available(), "Preferences");
    prefs->close();

    ActivateWindow(l.Main());
    l.Select({"a.txt"});
    l.Press(Qt::Key_Space);
    ASSERT_TRUE(v.QuickLookVisible());
    ExpectCentredOn(v.QuickLookPanelWindow->frameGeometry(), l.Main()->frameGeometry(), "Quick Look");
}
