// Names are only text, on the launched window: every surface that shows a file or folder
// name, a path, a kind or a bookmark draws it as it is (no markup read, no mnemonic taken,
// no file opened by an <img> tag), and a tooltip too long for a line wraps on the screen.
// Each test runs the whole table of hostile names through its surfaces.
#include "DrawnText.h"
#include "HostileNames.h"
#include "LaunchedApp.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/QuickLookPanel.h"
#include "UI/SidebarView.h"
#include "UI/FileFinderView/Breadcrumbs.h"
#include "platform/Path.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QToolButton>

using launched::Launched;
using testsupport::DrawnBy;
using testsupport::HoverToolTip;
using testsupport::WaitFor;
using testsupport::WithoutSpaces;
using Source = FileFinderView::FileDataSource;

namespace {

// Single-line titles draw line feeds and tabs as spaces; either way the letters are all there.
void ExpectDrawn(const std::string& what, QWidget* widget, const QString& expected) {
    ASSERT_TRUE(widget) << what << ": nothing shown";
    const testsupport::Drawn drawn = DrawnBy(widget);
    EXPECT_EQ(WithoutSpaces(drawn.Text()), WithoutSpaces(expected)) << what;
    EXPECT_TRUE(drawn.Inside()) << what << ": text drawn outside its " << widget->width() << " x " << widget->height();
}

// A tooltip shows the text whole, on the screen.
void ExpectToolTip(const std::string& what, QWidget* tip, const QString& expected) {
    ExpectDrawn(what + " tooltip", tip, expected);
    if (tip) {
        const QRect screen = tip->screen()->availableGeometry();
        EXPECT_LE(tip->width(), screen.width()) << what << ": tooltip wider than the screen";
    }
}

struct App : Launched {
    explicit App(const QString& folder) : Launched(folder) { Outline()->setFocus(); }
    FileFinderView::FileOutlineView* Outline() { return View().LeftOutline(); }
    QRect RowRect(const QString& name) {
        const int row = int(Rows().indexOf(name));
        return Outline()->visualRect(Outline()->model()->index(row, Source::NameColumn));
    }
    // A double-click on the row, as a person opens a folder.
    bool Open(const QString& name, const QString& expectedFolder) {
        if (!WaitFor([&] { return Rows().contains(name); })) return false;
        // Through the window, as the window system delivers them.
        QWidget* viewport = Outline()->viewport();
        const QPoint at = viewport->mapTo(viewport->window(), RowRect(name).center());
        QTest::mouseDClick(viewport->window()->windowHandle(), Qt::LeftButton, {}, at);
        return WaitFor([&] { return View().LeftFolder() == expectedFolder && Outline()->NumberOfRows() > 0; });
    }
    QPushButton* LastCrumb() {
        for (QPushButton* b : View().PathBar->findChildren<QPushButton*>())
            if (b->isVisible() && !b->isEnabled()) return b;
        return nullptr;
    }
};

// A menu shown as a popup: each entry draws its title inside its own row.
void ExpectMenuEntries(const std::string& what, QMenu* menu, const QStringList& titles) {
    ASSERT_TRUE(menu) << what << ": no menu";
    const testsupport::Drawn drawn = DrawnBy(menu);
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), titles.size()) << what;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const QAction* entry = actions[actions.size() - titles.size() + i];
        EXPECT_EQ(WithoutSpaces(drawn.TextWithin(menu->actionGeometry(const_cast<QAction*>(entry)))), WithoutSpaces(titles[i]))
            << what << " entry " << i;
    }
}

} // namespace

// The pane's name tooltip (the name does not fit its column) draws the name itself.
TEST(ShownNames, PaneTooltipShowsTheName) {
    hostile::Tree tree;
    testsupport::OpenWatch picture(tree.picture);
    App l(tree.dir("files"));
    ASSERT_TRUE(WaitFor([&] { return l.Rows().size() == qsizetype(tree.names.size()) + 1; }));
    l.Outline()->header()->resizeSection(Source::NameColumn, 100);
    for (const hostile::Name& n : tree.names) {
        SCOPED_TRACE(n.what);
        const QRect row = l.RowRect(n.name);
        QWidget* tip = HoverToolTip(l.Outline()->viewport(), row.center());
        if (n.name == u"R&D") {
            EXPECT_FALSE(tip) << "a name that fits shows no tooltip";
            continue;
        }
        ExpectToolTip(n.what, tip, n.name);
    }
    EXPECT_FALSE(picture.Opened()) << "the <img> tag was read";
}

// The path bar's last segment draws the folder's name (or its start and "…"); one level
// deeper its segment's tooltip draws the folder's path; the Back history menu lists every
// folder visited. None of them takes a mnemonic.
TEST(ShownNames, PathBarAndHistoryMenuShowTheNameWithoutMnemonics) {
    hostile::Tree tree;
    testsupport::OpenWatch picture(tree.picture);
    testsupport::ScopedTimingScale quick(0.05);
    App l(tree.dir("names"));
    for (const hostile::Name& n : tree.names) {
        SCOPED_TRACE(n.what);
        const QString folder = tree.dir("names/" + n.name);
        ASSERT_TRUE(l.Open(n.name, folder));
        QPushButton* crumb = l.LastCrumb();
        ASSERT_TRUE(crumb);
        const testsupport::Drawn drawn = DrawnBy(crumb);
        const QString shown = WithoutSpaces(drawn.Text());
        const bool whole = shown == WithoutSpaces(n.name);
        const bool cut = shown.size() > 1 && shown.endsWith(u'…') && WithoutSpaces(n.name).startsWith(shown.chopped(1));
        EXPECT_TRUE(whole || cut) << "segment draws \"" << shown.toStdString() << '"';
        EXPECT_TRUE(drawn.Inside()) << "segment text outside its button";
        // Inside "sub", the folder's segment is the one before the last.
        ASSERT_TRUE(l.Open("sub", folder + "/sub"));
        QList<QPushButton*> segments;
        for (QPushButton* b : l.View().PathBar->findChildren<QPushButton*>())
            if (b->isVisible()) segments << b;
        std::sort(segments.begin(), segments.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        ASSERT_GE(segments.size(), 2);
        QPushButton* parent = segments[segments.size() - 2];
        ExpectToolTip("segment", HoverToolTip(parent, parent->rect().center()), folder);
        l.Press(Qt::Key_Backspace);
        ASSERT_TRUE(WaitFor([&] { return l.View().LeftFolder() == folder; }));
        l.Press(Qt::Key_Backspace);
        ASSERT_TRUE(WaitFor([&] { return l.View().LeftFolder() == tree.dir("names"); }));
    }

    // Pressed and held, Back lists every folder before this one, the latest first.
    const FileFinderView::Pane& pane = l.View().PaneFor(false);
    QStringList earlier;
    for (int k = pane.HistoryIndex - 1; k >= 0; --k) earlier << finder::AbbreviateHomePrefix(pane.History[k], platform::HomeFolder());
    QWidget* back = nullptr;
    for (QToolButton* b : l.View().PathBar->findChildren<QToolButton*>())
        if (b->isVisible() && b->toolTip() == u"Back") back = b;
    ASSERT_TRUE(back);
    QTest::mousePress(back, Qt::LeftButton);
    QMenu* menu = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    QTest::mouseRelease(back, Qt::LeftButton);
    ExpectMenuEntries("back menu", menu, earlier);
    // "D" in the open menu is no mnemonic of "R&D": it neither picks nor highlights an entry.
    QAction* highlighted = menu->activeAction();
    QTest::keyClick(menu, Qt::Key_D);
    QCoreApplication::processEvents();
    EXPECT_EQ(l.View().LeftFolder(), tree.dir("names"));
    if (QApplication::activePopupWidget() == menu) {
        EXPECT_EQ(menu->activeAction(), highlighted);
    }
    if (QApplication::activePopupWidget()) QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_FALSE(picture.Opened()) << "the <img> tag was read";
}

// Inside R&D/sub, Alt+D is no key of the "R&D" segment: nothing moves, no history grows.
TEST(ShownNames, AltLetterOfAnAmpersandNameDoesNothing) {
    hostile::Tree tree;
    App l(tree.dir("names"));
    ASSERT_TRUE(l.Open("R&D", tree.dir("names/R&D")));
    ASSERT_TRUE(l.Open("sub", tree.dir("names/R&D/sub")));
    const qsizetype history = l.View().PaneFor(false).History.size();
    l.Press(Qt::Key_D, Qt::AltModifier);
    // A mnemonic clicks its button a moment later.
    EXPECT_FALSE(WaitFor([&] { return l.View().LeftFolder() != tree.dir("names/R&D/sub"); }, 500));
    EXPECT_EQ(l.View().PaneFor(false).History.size(), history);
}

// The Bookmarks menu lists each bookmark as it is ("D" picks none), and the sidebar's
// bookmark rows show each path as their tooltip.
TEST(ShownNames, BookmarksMenuAndSidebarShowThePaths) {
    hostile::Tree tree;
    testsupport::OpenWatch picture(tree.picture);
    QStringList bookmarks;
    for (const hostile::Name& n : tree.names) bookmarks << tree.dir("names/" + n.name);
    Settings::SetBookmarks(bookmarks);
    App l(tree.dir("names"));

    QMenu* menu = launched::MenuTitled(l.app.MenuBar, "Bookmarks");
    ASSERT_TRUE(menu);
    QTest::mouseClick(l.app.MenuBar, Qt::LeftButton, {}, l.app.MenuBar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == menu; }));
    QStringList titles;
    for (const QString& path : bookmarks) titles << AppDelegate::BookmarkTitle(path, platform::HomeFolder());
    ExpectMenuEntries("bookmarks menu", menu, titles);
    QTest::keyClick(menu, Qt::Key_D);
    QCoreApplication::processEvents();
    EXPECT_EQ(l.View().LeftFolder(), tree.dir("names"));
    if (QApplication::activePopupWidget()) QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);

    SidebarView* sidebar = l.View().Sidebar;
    ASSERT_TRUE(WaitFor([&] { return sidebar->Rows().size() > bookmarks.size(); }));
    for (const QString& path : bookmarks) {
        SCOPED_TRACE(path.toStdString());
        int row = -1;
        for (int r = 0; r < sidebar->Rows().size(); ++r)
            if (sidebar->Rows()[r].Path == path) row = r;
        ASSERT_GE(row, 0) << "no sidebar row for the bookmark";
        auto* table = sidebar->findChild<QTableView*>();
        ASSERT_TRUE(table);
        const QRect rect = table->visualRect(table->model()->index(row, 0));
        ExpectToolTip("sidebar row", HoverToolTip(table->viewport(), rect.center()), path);
    }
    EXPECT_FALSE(picture.Opened()) << "the <img> tag was read";
}

// A custom kind's button draws its name; Alt+D toggles no kind named with "&".
TEST(ShownNames, KindButtonsShowTheirNamesWithoutMnemonics) {
    hostile::Tree tree;
    // "R&D docs" is the one kind whose mnemonic would be Alt+D.
    QList<CustomTypeFilter> kinds;
    for (const hostile::Name& n : tree.names)
        if (n.name != u"R&D") kinds.append({n.name, {QStringLiteral(".x")}});
    kinds.append({QStringLiteral("R&D docs"), {QStringLiteral(".y")}});
    Settings::SetCustomTypeFilters(kinds);
    App l(tree.dir("names"));
    for (const CustomTypeFilter& kind : kinds) {
        SCOPED_TRACE(kind.Name.toStdString());
        QToolButton* button = l.View().CustomTypeButtons[kind.Name];
        ExpectDrawn("kind button", button, kind.Name);
    }
    l.Press(Qt::Key_D, Qt::AltModifier);
    testsupport::Settle();
    EXPECT_TRUE(l.View().PaneFor(false).FilterCustomTypes.empty()) << "Alt+D toggled a kind";
    for (const CustomTypeFilter& kind : kinds) EXPECT_FALSE(l.View().CustomTypeButtons[kind.Name]->isChecked()) << kind.Name.toStdString();
}

// The go-to prompt lists the folders; each row's tooltip draws the folder's path.
TEST(ShownNames, GoToPromptTooltipsShowThePaths) {
    hostile::Tree tree;
    testsupport::OpenWatch picture(tree.picture);
    App l(tree.dir("names"));
    bool shown = false;
    testsupport::ScopedModalResponder responder([&](QDialog& dialog) {
        auto* list = dialog.findChild<QListView*>();
        if (!list) return 0;
        shown = true;
        // Qt shows tooltips in the active window only.
        launched::ActivateWindow(&dialog);
        EXPECT_TRUE(WaitFor([&] { return list->model()->rowCount() == int(tree.names.size()); }));
        for (const hostile::Name& n : tree.names) {
            SCOPED_TRACE(n.what);
            const QString path = finder::AbbreviateHomePrefix(tree.dir("names/" + n.name), platform::HomeFolder());
            // Rows are one line each: a line feed or a tab reads as a space there.
            QString oneLine = path;
            oneLine.replace(u'\n', u' ').replace(u'\t', u' ');
            QModelIndexList rows = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, oneLine, 1, Qt::MatchExactly);
            if (rows.isEmpty()) rows = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, path, 1, Qt::MatchExactly);
            EXPECT_EQ(rows.size(), 1);
            if (rows.isEmpty()) continue;
            list->scrollTo(rows.first());
            ExpectToolTip("go-to row", HoverToolTip(list->viewport(), list->visualRect(rows.first()).center()), path);
        }
        return 0;
    });
    l.Press(Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(picture.Opened()) << "the <img> tag was read";
}

// Quick Look of a file it cannot preview shows its name as it is, wrapped inside the panel, and in the title.
TEST(ShownNames, QuickLookShowsTheName) {
    hostile::Tree tree;
    testsupport::OpenWatch picture(tree.picture);
    App l(tree.dir("files"));
    for (const hostile::Name& n : tree.names) {
        SCOPED_TRACE(n.what);
        ASSERT_TRUE(WaitFor([&] { return l.Rows().contains(n.name); }));
        QTest::mouseClick(l.Outline()->viewport(), Qt::LeftButton, {}, l.RowRect(n.name).center());
        l.Press(Qt::Key_Space);
        QuickLookPanel* panel = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<QuickLookPanel*>(w); p && p->isVisible() && p->Kind() == QuickLookPanel::ContentKind::Icon) panel = p;
            return panel != nullptr;
        }));
        EXPECT_EQ(panel->windowTitle(), n.name);
        QLabel* label = nullptr;
        for (QLabel* candidate : panel->findChildren<QLabel*>())
            if (candidate->isVisible() && candidate->text() == n.name) label = candidate;
        ExpectDrawn("quick look name", label, n.name);
        EXPECT_LE(panel->width(), panel->screen()->availableGeometry().width()) << "panel wider than the screen";
        if (label) {
            EXPECT_LE(label->mapTo(panel, QPoint(label->width(), 0)).x(), panel->width()) << "name wider than the panel";
        }
        l.Press(Qt::Key_Space);
        ASSERT_TRUE(WaitFor([&] { return !panel->isVisible(); }));
    }
    EXPECT_FALSE(picture.Opened()) << "the <img> tag was read";
}
