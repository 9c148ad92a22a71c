// Lists kept one entry per line hold names with line breaks: a bookmarked folder whose name
// holds a line feed is one bookmark, read back as it was and removed again, and extensions
// pasted on two lines into Preferences make two extensions that survive a restart.
#include "LaunchedApp.h"
#include "UI/PreferencesWindowController.h"
#include "platform/ShownText.h"
#include "platform/UserDefaults.h"
#include "platform/Volumes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using launched::Launched;
using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

// The store as the next run finds it: read afresh from its file.
void Restart() { platform::UserDefaults::UseFile(platform::UserDefaults::Standard().FilePath()); }

// The bookmark entries of the Bookmarks menu as it opens (after its first item and the
// separator); with choose, a click on that one.
QStringList MenuBookmarks(Launched& l, int choose = -1) {
    QMenu* menu = l.app.BookmarksMenu;
    menu->popup(QPoint(10, 10));
    EXPECT_TRUE(WaitFor([&] { return menu->isVisible(); }));
    QStringList titles;
    const QList<QAction*> items = menu->actions();
    for (qsizetype i = 2; i < items.size(); ++i) titles << items[i]->text();
    if (choose >= 0 && choose + 2 < items.size())
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(items[choose + 2]).center());
    menu->hide();
    return titles;
}

TEST(StoredLists, ABookmarkedNameWithALineFeedIsOneBookmark) {
    TempDir dir;
    for (const char* name : {"line\nfeed", "cr\r\nlf", "back\\nslash\n", "\n"}) {
        SCOPED_TRACE(name);
        const QString folder = dir.MakeDir(QString::fromUtf8(name));
        Settings::SetBookmarks({});
        Launched l(folder);
        l.View().LeftOutline()->setFocus();
        l.Press(Qt::Key_B, Qt::ControlModifier);
        EXPECT_EQ(Settings::Bookmarks(), QStringList{folder});
        Restart();
        EXPECT_EQ(Settings::Bookmarks(), QStringList{folder});
        // The one entry takes the pane back to the folder.
        l.View().SetFolder(dir.Path(), true);
        const QString title = platform::MenuText(AppDelegate::BookmarkTitle(folder, platform::HomeFolder()));
        EXPECT_EQ(MenuBookmarks(l, 0), QStringList{title});
        EXPECT_EQ(l.app.AddBookmarkItem->text(), QStringLiteral("Add Bookmark"));
        EXPECT_TRUE(WaitFor([&] { return l.View().LeftFolder() == folder; }));
        MenuBookmarks(l);
        EXPECT_EQ(l.app.AddBookmarkItem->text(), QStringLiteral("Remove Bookmark"));
        l.Press(Qt::Key_B, Qt::ControlModifier);
        EXPECT_EQ(Settings::Bookmarks(), QStringList());
        EXPECT_EQ(MenuBookmarks(l), QStringList());
    }
}

// Extensions pasted as lines, typed in the field as a person pastes them.
TEST(StoredLists, ExtensionsPastedOnLinesAreSplitThere) {
    TempDir dir;
    dir.WriteFile("f/a.pdf", "a");
    dir.WriteFile("f/b.eml", "b");
    dir.WriteFile("f/c.txt", "c");
    for (const char* pasted : {"pdf\neml", "pdf\r\neml", "pdf\r\n\r\neml\r\n"}) {
        SCOPED_TRACE(pasted);
        Settings::SetCustomTypeFilters({});
        Settings::SetFilterCustomTypes({});
        Launched l(dir("f"));
        l.Press(Qt::Key_Comma, Qt::ControlModifier);
        PreferencesWindowController* prefs = l.app.Preferences.data();
        ASSERT_TRUE(prefs);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(prefs));
        launched::ActivateWindow(prefs);
        prefs->NameField->setFocus();
        QTest::keyClicks(prefs->NameField, "Mail");
        QGuiApplication::clipboard()->setText(QString::fromUtf8(pasted));
        prefs->ExtensionsField->setFocus();
        QTest::keyClick(prefs->ExtensionsField, Qt::Key_V, Qt::ControlModifier);
        QPushButton* add = nullptr;
        for (QPushButton* b : prefs->findChildren<QPushButton*>())
            if (b->text() == u"Add / Update") add = b;
        ASSERT_TRUE(add);
        QTest::mouseClick(add, Qt::LeftButton);

        const QList<CustomTypeFilter> mail{{QStringLiteral("Mail"), {QStringLiteral(".pdf"), QStringLiteral(".eml")}}};
        EXPECT_EQ(Settings::CustomTypeFilters(), mail);
        Restart();
        EXPECT_EQ(Settings::CustomTypeFilters(), mail);

        // The kind lists both files of the folder.
        prefs->close();
        launched::ActivateWindow(l.app.MainWindow);
        QToolButton* kind = l.View().CustomTypeButtons.value(QStringLiteral("Mail"));
        ASSERT_TRUE(kind);
        QTest::mouseClick(kind, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return l.Rows() == QStringList({"..", "a.pdf", "b.eml"}); })) << l.Rows().join(u',').toStdString();
    }
}

} // namespace
