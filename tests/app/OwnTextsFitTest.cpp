// Our own texts are seen whole in the window of the usual size (820 x 560): the type strip
// shows every kind, the pop-ups their chosen bucket, the Trash progress its count, and the
// context menu's Copy its key like Cut and Paste.
#include "DrawnText.h"
#include "LaunchedApp.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/RangeSheets.h"
#include "platform/Timing.h"
#include "../UI/FileFinderView/WindowHost.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

using launched::Launched;
using testsupport::DrawnBy;
using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

// The window opens at 820 x 560 on a screen with room for it.
const testsupport::RequestOffscreenScreen kScreen(1280, 800);

// The control draws exactly its text, inside itself.
void ExpectWhole(const std::string& what, QWidget* widget, const QString& text) {
    ASSERT_TRUE(widget) << what;
    const testsupport::Drawn drawn = DrawnBy(widget);
    EXPECT_EQ(drawn.Text(), text) << what;
    EXPECT_TRUE(drawn.Inside()) << what << ": drawn outside its " << widget->width() << " points";
}

struct App : Launched {
    explicit App(const QString& folder) : Launched(folder) {
        EXPECT_EQ(app.MainWindow->size(), QSize(820, 560));
    }
};

} // namespace

// Every kind's button lies inside the strip and draws its title whole.
TEST(OwnTexts, TypeStripShowsEveryKind) {
    TempDir dir;
    dir.WriteFile("a.txt");
    App l(dir.Path());
    FileFinderView& v = l.View();
    const int room = v.TypeStripScrollView->viewport()->width();
    for (const auto& [type, button] : v.TypeButtons) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_TRUE(button->isVisible());
        EXPECT_LE(button->geometry().right(), room - 1) << "cut at the strip's end";
        ExpectWhole("type button", button, button->text());
    }
}

// "Custom Range…" and the longest size bucket, once chosen, show whole in their pop-ups.
TEST(OwnTexts, PopUpsShowTheChosenBucketWhole) {
    TempDir dir;
    dir.WriteFile("a.txt");
    App l(dir.Path());
    FileFinderView& v = l.View();
    {
        testsupport::ScopedModalResponder apply([](QDialog& d) {
            auto* sheet = dynamic_cast<FileFinderView::CustomDateRangeSheet*>(&d);
            if (!sheet) return 0;
            sheet->FromPicker->setDate(QDate(2024, 3, 1));
            return 1;
        });
        v.DatePopup->setFocus();
        QTest::keyClick(v.DatePopup, Qt::Key_End);
    }
    ASSERT_EQ(v.DatePopup->currentText(), "Custom Range…");
    testsupport::Settle();
    ExpectWhole("date pop-up", v.DatePopup, "Custom Range…");
    v.SizePopup->setFocus();
    QTest::keyClick(v.SizePopup, Qt::Key_Home);
    for (int i = 0; i < 4; ++i) QTest::keyClick(v.SizePopup, Qt::Key_Down);
    ASSERT_EQ(v.SizePopup->currentText(), "Very Large (1–10 GB)");
    testsupport::Settle();
    ExpectWhole("size pop-up", v.SizePopup, "Very Large (1–10 GB)");
    // The controls right of the pop-ups moved along: nothing overlaps.
    EXPECT_LE(v.DatePopup->geometry().right(), v.SizePopup->geometry().left());
    EXPECT_LE(v.SizePopup->geometry().right(), v.TypeStripScrollView->geometry().left());
}

// Each text the Trash panel shows, "Moving item 12 of 12 to Trash…" too, is drawn whole.
TEST(OwnTexts, TrashProgressShowsItsCount) {
    TempDir dir;
    for (int i = 0; i < 12; ++i) dir.WriteFile(QStringLiteral("f/%1.txt").arg(i, 2, 10, QLatin1Char('0')));
    testsupport::ScopedTimingScale quick(0.01);
    App l(dir("f"));
    ASSERT_TRUE(WaitFor([&] { return l.Rows().size() == 13; }));
    l.View().LeftOutline()->setFocus();
    l.View().LeftOutline()->SelectRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    QStringList seen;
    std::vector<std::string> cut;
    // Each posted step may change the text: look at it every time.
    struct Watch : QObject {
        std::function<void()> look;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MetaCall) look();
            return false;
        }
    } watch;
    watch.look = [&] {
        auto* label = l.app.MainWindow->findChild<QLabel*>(QStringLiteral("MessageLabel"));
        if (!label || !label->isVisible() || (!seen.isEmpty() && seen.last() == label->text())) return;
        seen << label->text();
        const testsupport::Drawn drawn = DrawnBy(label);
        if (drawn.Text() != label->text() || !drawn.Inside()) cut.push_back(drawn.Text().toStdString());
        const QWidget* panel = label->parentWidget();
        if (label->geometry().right() >= panel->width()) cut.push_back("label beyond its panel: " + label->text().toStdString());
        if (panel->geometry().right() >= l.app.MainWindow->width()) cut.push_back("panel beyond the window");
    };
    qApp->installEventFilter(&watch);
    {
        BusyPool held(platform::WorkPool());
        l.Press(Qt::Key_Delete);
        EXPECT_TRUE(WaitFor([&] {
            watch.look();
            return !seen.isEmpty();
        }));
    }
    testsupport::Settle();
    qApp->removeEventFilter(&watch);
    EXPECT_TRUE(seen.contains("Moving item 12 of 12 to Trash…")) << seen.join(" | ").toStdString();
    EXPECT_TRUE(cut.empty()) << "shown cut: " << (cut.empty() ? std::string() : cut.front());
}

// The context menu of a file shows Ctrl+C beside Copy, as Ctrl+X beside Cut.
TEST(OwnTexts, ContextMenuCopyShowsItsKey) {
    TempDir dir;
    dir.WriteFile("a.txt", "a");
    App l(dir.Path());
    auto* outline = l.View().LeftOutline();
    outline->setFocus();
    ASSERT_TRUE(WaitFor([&] { return l.Rows().contains("a.txt"); }));
    outline->SelectRows({int(l.Rows().indexOf("a.txt"))});
    l.Press(Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    const testsupport::Drawn drawn = DrawnBy(menu);
    for (const auto& [title, key] : {std::pair{"Cut", "Ctrl+X"}, {"Copy", "Ctrl+C"}, {"Paste", "Ctrl+V"}}) {
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == title) item = a;
        ASSERT_TRUE(item) << title;
        const QString row = drawn.TextWithin(menu->actionGeometry(item));
        EXPECT_TRUE(row.contains(title) && row.contains(key)) << title << " draws " << row.toStdString();
    }
    QTest::keyClick(menu, Qt::Key_Escape);
}
