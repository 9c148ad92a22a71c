// The file operations on the launched window, driven by the menu bar's shortcuts: requests
// that would destroy their own data are refused, every operation ends with one alert that
// lists what failed, a cancelled prompt leaves the clipboard alone, undo brings a folder
// back across volumes, and our drags decide copy or move by where they come from.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>

#include "FileOpsFixture.h"
#include "Services/Settings.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FsNode.h"
#include "WindowHost.h"
#include "app/AppDelegate.h"
#include "app/OpenRequests.h"
#include "platform/Pasteboard.h"

using fileopstest::AnswerConflicts;
using fileopstest::Names;
using fileopstest::PromptSeen;
using fileopstest::Settle;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WaitFor;
using Choice = FileFinderView::ConflictChoice;

static testsupport::RequestPrivateMountNamespace kNs;

namespace {

std::string B(const QString& p) { return *platform::EncodePath(p); }

// The application launched on a folder, its window active so shortcuts reach the menu bar.
struct Launched {
    AppDelegate app;
    explicit Launched(const QString& folder) {
        Settings::SetLastFolder(folder);
        app.DidFinishLaunching();
        QApplication::setActiveWindow(app.MainWindow);
        WaitFor([&] { return QApplication::activeWindow() == app.MainWindow.data(); });
        WaitFor([&] { return View().LeftOutline()->NumberOfRows() > 0; });
    }
    FileFinderView& View() { return *app.BrowserView; }
    FileFinderView::FileOutlineView* Outline() { return View().LeftOutline(); }
    int RowOf(const QString& path) {
        for (int r = 0; r < Outline()->NumberOfRows(); ++r)
            if (const auto node = Outline()->ItemAtRow(r); node && !node->IsParentLink && node->Path() == path) return r;
        return -1;
    }
    // Shows folder in the left pane and waits for its rows.
    bool Open(const QString& folder) {
        View().LoadFolder(false, folder, true);
        return WaitFor([&] { return View().LeftFolder() == folder && Outline()->NumberOfRows() > 0 && Outline()->ItemAtRow(0)->IsParentLink; });
    }
    // Expands the folder rows at these paths.
    void Expand(const QStringList& folders) {
        for (const QString& f : folders) {
            ASSERT_TRUE(WaitFor([&] { return RowOf(f) >= 0; })) << f.toStdString();
            Outline()->ExpandItem(Outline()->ItemAtRow(RowOf(f)).get());
        }
    }
    // Selects the rows of these paths in the left pane, which gets the focus.
    void Select(const QStringList& paths) {
        std::vector<int> rows;
        for (const QString& p : paths) {
            ASSERT_TRUE(WaitFor([&] { return RowOf(p) >= 0; })) << p.toStdString();
            rows.push_back(RowOf(p));
        }
        Outline()->setFocus();
        Outline()->SelectRows(rows);
    }
    void Press(int key, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
        if (QApplication::activeWindow() != app.MainWindow.data()) QApplication::setActiveWindow(app.MainWindow);
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : app.MainWindow.data(), Qt::Key(key), mods);
    }
    // Ctrl+X in the focused file list cuts the selected rows.
    void Cut() { Press(Qt::Key_X); }
    // Cuts the rows of sources, shows destination and pastes there with Ctrl+V.
    void CutAndPaste(const QStringList& sources, const QString& destination) {
        Select(sources);
        Cut();
        ASSERT_TRUE(Open(destination));
        Press(Qt::Key_V);
        Settle();
    }
};

using testsupport::Tmpfs;

std::unique_ptr<QMimeData> UrlData(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& p : paths) urls << platform::FileUrlFromPath(p);
    data->setUrls(urls);
    return data;
}

const QString kItself = QStringLiteral("an item cannot replace itself");
const QString kHolds = QStringLiteral("the folder it would replace holds it");

} // namespace

// Cut a link to a file, paste it where that file is, choose Replace: the file must stay.
TEST(FileOpsSafety, ReplaceThroughALinkToTheTargetIsRefused) {
    TempDir dir;
    const QString report = dir.WriteFile("dst/report.txt", "the report");
    dir.Symlink(report, "src/report.txt");
    Launched l(dir("src"));
    PromptSeen seen;
    auto responder = AnswerConflicts(seen, int(Choice::Replace));
    l.CutAndPaste({dir("src/report.txt")}, dir("dst"));
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(ReadAll(report), "the report");
    EXPECT_TRUE(platform::Stat(dir("src/report.txt"), false)->isSymlink);
    EXPECT_FALSE(l.View().LastFileOperation.has_value());
    EXPECT_EQ(seen.alerts, QStringList({"Some items couldn't be pasted.\nreport.txt: " + kItself}));

    // The same link dropped from another application as a copy, with Replace.
    seen.alerts.clear();
    const auto data = UrlData({dir("src/report.txt")});
    ASSERT_TRUE(l.Outline()->DataSource()->AcceptDrop(data.get(), nullptr, Qt::CopyAction, nullptr));
    Settle();
    EXPECT_EQ(ReadAll(report), "the report");
    EXPECT_FALSE(platform::Stat(report, false)->isSymlink);
    EXPECT_EQ(seen.alerts, QStringList({"Some items couldn't be copied.\nreport.txt: " + kItself}));
}

// Moving d/B/B into d with Replace would merge B/B into its own parent and then delete it.
// The same through a link: with L leading to T, the row L/T is T/T, and T holds it although
// no path says so.
TEST(FileOpsSafety, ReplaceOntoAFolderThatHoldsTheSourceIsRefused) {
    struct Case { const char* shown; const char* source; const char* destination; const char* holder; };
    for (const Case& c : {Case{"d/B", "d/B/B", "d", "d/B"}, Case{"L", "L/T", "", "T"}}) {
        SCOPED_TRACE(c.source);
        TempDir dir;
        const QString holder = dir(c.holder), name = platform::FileName(holder), inner = holder + u'/' + name;
        const QString deep = dir.WriteFile(QString(c.holder) + u'/' + name + "/deep.txt", "deep");
        dir.WriteFile(QString(c.holder) + "/other.txt", "other");
        if (QString(c.shown) == "L") dir.Symlink(holder, "L");
        Launched l(dir(c.shown));
        PromptSeen seen;
        auto responder = AnswerConflicts(seen, int(Choice::Replace));
        l.CutAndPaste({dir(c.source)}, dir(c.destination));
        EXPECT_EQ(seen.count, 1);
        EXPECT_EQ(ReadAll(deep), "deep");
        EXPECT_EQ(Names(holder), QStringList({name, "other.txt"}));
        EXPECT_FALSE(l.View().LastFileOperation.has_value());
        EXPECT_EQ(seen.alerts, QStringList({"Some items couldn't be pasted.\n" + name + ": " + kHolds}));

        // Dropped from the other pane (a move) and from another application (a copy): the same.
        const auto data = UrlData({dir(c.source)});
        for (QObject* from : {static_cast<QObject*>(l.View().RightOutline()), static_cast<QObject*>(nullptr)}) {
            seen.alerts.clear();
            ASSERT_TRUE(l.Outline()->DataSource()->AcceptDrop(data.get(), from, Qt::CopyAction, nullptr));
            Settle();
            EXPECT_EQ(ReadAll(deep), "deep");
            EXPECT_EQ(Names(holder), QStringList({name, "other.txt"}));
            EXPECT_EQ(Names(inner), QStringList({"deep.txt"}));
            EXPECT_EQ(seen.alerts, QStringList({QStringLiteral("Some items couldn't be %1.\n").arg(from ? "moved" : "copied") + name + ": " + kHolds}));
        }
    }
}

TEST(FileOpsSafety, KeepBothGivesEachItemOfOneNameItsOwnName) {
    TempDir dir;
    dir.WriteFile("a/x.txt", "from a");
    dir.WriteFile("b/x.txt", "from b");
    dir.WriteFile("dst/x.txt", "old");
    Launched l(dir.Path());
    l.Expand({dir("a"), dir("b")});
    {
        PromptSeen seen;
        auto responder = AnswerConflicts(seen, int(Choice::KeepBoth));
        l.CutAndPaste({dir("a/x.txt"), dir("b/x.txt")}, dir("dst"));
        EXPECT_EQ(seen.count, 1);
        EXPECT_TRUE(seen.alerts.isEmpty()) << seen.alerts.join(u'|').toStdString();
    }
    EXPECT_EQ(ReadAll(dir("dst/x.txt")), "old");
    EXPECT_EQ(ReadAll(dir("dst/x copy.txt")), "from a");
    EXPECT_EQ(ReadAll(dir("dst/x copy 3.txt")), "from b");
    EXPECT_TRUE(Names(dir("a")).isEmpty());
    EXPECT_TRUE(Names(dir("b")).isEmpty());

    // With no name taken there is no prompt: the repeat is refused and reported.
    dir.WriteFile("c/y.txt", "from c");
    dir.WriteFile("e/y.txt", "from e");
    dir.MakeDir("fresh");
    ASSERT_TRUE(l.Open(dir.Path()));
    l.Expand({dir("c"), dir("e")});
    fileopstest::AlertLog alerts;
    l.CutAndPaste({dir("c/y.txt"), dir("e/y.txt")}, dir("fresh"));
    EXPECT_EQ(Names(dir("fresh")), QStringList({"y.txt"}));
    EXPECT_EQ(ReadAll(dir("fresh/y.txt")), "from c");
    EXPECT_EQ(ReadAll(dir("e/y.txt")), "from e");
    EXPECT_EQ(alerts.alerts, QStringList({"Some items couldn't be pasted.\ny.txt: another item of this request goes to the same place"}));
}

TEST(FileOpsSafety, CancelInTheConflictPromptKeepsTheCut) {
    TempDir dir;
    dir.WriteFile("src/a.txt", "moving");
    dir.WriteFile("dst/a.txt", "staying");
    Launched l(dir("src"));
    l.Select({dir("src/a.txt")});
    l.Cut();
    const int64_t cut = l.View().CutChangeCount;
    ASSERT_TRUE(l.Open(dir("dst")));
    PromptSeen seen;
    {
        auto responder = AnswerConflicts(seen, int(Choice::Cancel));
        l.Press(Qt::Key_V);
        Settle();
    }
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(ReadAll(dir("src/a.txt")), "moving");
    EXPECT_EQ(ReadAll(dir("dst/a.txt")), "staying");
    const auto files = platform::Pasteboard::General().ReadFileUrls();
    EXPECT_EQ(files.paths, QStringList({dir("src/a.txt")}));
    EXPECT_TRUE(files.cut);
    EXPECT_EQ(l.View().CutChangeCount, cut);

    // The paste that goes ahead moves and consumes the cut.
    {
        auto responder = AnswerConflicts(seen, int(Choice::KeepBoth));
        l.Press(Qt::Key_V);
        Settle();
    }
    EXPECT_EQ(ReadAll(dir("dst/a copy.txt")), "moving");
    EXPECT_FALSE(platform::Exists(dir("src/a.txt")));
    EXPECT_EQ(l.View().CutChangeCount, -1);
    EXPECT_TRUE(platform::Pasteboard::General().ReadFileUrls().paths.isEmpty());
}

// A move off a read-only volume can copy but not remove: it became a copy, and says so.
TEST(FileOpsSafety, AMoveWhoseSourceStaysIsReportedAndNotRecorded) {
    TempDir dir;
    Tmpfs vol(dir, "ro", 1 << 20);
    if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
    dir.WriteFile("ro/a.txt", "a");
    ASSERT_TRUE(vol.MakeReadOnly());
    dir.MakeDir("dst");
    Launched l(dir("ro"));
    fileopstest::AlertLog alerts;
    l.CutAndPaste({dir("ro/a.txt")}, dir("dst"));
    EXPECT_EQ(ReadAll(dir("dst/a.txt")), "a");
    EXPECT_EQ(ReadAll(dir("ro/a.txt")), "a");
    EXPECT_FALSE(l.View().LastFileOperation.has_value());
    ASSERT_EQ(alerts.alerts.size(), 1);
    const QStringList lines = alerts.alerts[0].split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Some items couldn't be pasted.");
    EXPECT_TRUE(lines[1].startsWith("a.txt: copied, but the original") && lines[1].contains(platform::ErrorText(EROFS))) << lines[1].toStdString();
}

// Undo of a folder moved to another volume copies it back and removes it there, on the
// work pool under a copy panel titled as a move.
TEST(FileOpsSafety, UndoMovesAFolderBackAcrossVolumes) {
    TempDir dir;
    Tmpfs vol(dir, "vol", 4 << 20);
    if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
    dir.WriteFile("src/F/one.txt", "one");
    dir.WriteFile("src/F/sub/two.txt", "two");
    dir.WriteFile("src/keep.txt", "keep");
    Launched l(dir("src"));
    fileopstest::AlertLog alerts;
    l.CutAndPaste({dir("src/F")}, vol.path);
    ASSERT_EQ(ReadAll(vol.path + "/F/sub/two.txt"), "two");
    ASSERT_FALSE(platform::Exists(dir("src/F")));
    ASSERT_TRUE(l.View().LastFileOperation.has_value());

    testsupport::ScopedTimingScale instant(0.001);
    {
        // With the work pool held, undo returns at once and the panel shows the move back.
        BusyPool busy(platform::WorkPool());
        l.Press(Qt::Key_Z);
        EXPECT_FALSE(platform::Exists(dir("src/F")));
        const QString title = QStringLiteral("Moving \"F\" to \"src\"…");
        EXPECT_TRUE(WaitFor([&] {
            for (QLabel* label : l.app.MainWindow->findChildren<QLabel*>())
                if (label->text() == title && label->isVisible()) return true;
            return false;
        })) << "no panel titled " << title.toStdString();
    }
    Settle();
    EXPECT_EQ(ReadAll(dir("src/F/one.txt")), "one");
    EXPECT_EQ(ReadAll(dir("src/F/sub/two.txt")), "two");
    EXPECT_FALSE(platform::Exists(vol.path + "/F"));
    EXPECT_FALSE(l.View().LastFileOperation.has_value());
    EXPECT_TRUE(alerts.alerts.isEmpty()) << alerts.alerts.join(u'|').toStdString();
}

// Undo of an item moved to another volume whose former name was taken again meanwhile:
// the item stays where it went, the new entry keeps its content, and nothing comes back
// under another name; the alert says why.
TEST(FileOpsSafety, UndoAcrossVolumesLeavesAnItemWhoseFormerNameIsTakenAgain) {
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "a file");
        TempDir dir;
        Tmpfs vol(dir, "vol", 4 << 20);
        if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
        const QString name = folder ? QStringLiteral("F") : QStringLiteral("a.txt");
        const QString moved = folder ? QStringLiteral("F/inside.txt") : name;
        dir.WriteFile("src/" + moved, "moved");
        Launched l(dir("src"));
        fileopstest::AlertLog alerts;
        l.CutAndPaste({dir("src/" + name)}, vol.path);
        ASSERT_EQ(ReadAll(vol.path + u'/' + moved), "moved");
        ASSERT_TRUE(l.View().LastFileOperation.has_value());
        dir.WriteFile("src/" + name, "new");

        l.Press(Qt::Key_Z);
        ASSERT_TRUE(WaitFor([&] { return !alerts.alerts.isEmpty(); }));
        Settle();
        EXPECT_EQ(ReadAll(dir("src/" + name)), "new");
        EXPECT_EQ(testsupport::SortedEntryNames(dir("src")), QStringList({name}));
        EXPECT_EQ(ReadAll(vol.path + u'/' + moved), "moved");
        EXPECT_EQ(alerts.alerts, QStringList({"Some items couldn't be put back.\n" + name + ": " + platform::ErrorText(EEXIST)}));
    }
}

TEST(FileOpsSafety, FailedItemsAreListedInOneAlert) {
    if (!testsupport::PermissionsEnforced()) GTEST_SKIP() << "permission bits are not enforced for this user";
    TempDir dir;
    dir.WriteFile("locked/a.txt", "a");
    dir.WriteFile("locked/b.txt", "b");
    testsupport::Chmod(dir("locked"), 0555);
    Launched l(dir("locked"));
    fileopstest::AlertLog alerts;
    l.Select({dir("locked/a.txt"), dir("locked/b.txt")});
    l.Press(Qt::Key_D);
    Settle();
    ASSERT_EQ(alerts.alerts.size(), 1);
    const QStringList lines = alerts.alerts[0].split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Some items couldn't be duplicated.");
    EXPECT_TRUE(lines[1].startsWith("a.txt: ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("b.txt: ")) << lines[2].toStdString();

    testsupport::Chmod(dir("locked"), 0755);
}

// Ctrl+D of a 1 GiB disk image that holds 1.3 MiB of data, on a 64 MiB volume: the copy
// keeps the holes, so it fits, and ends in a hole as the image does.
TEST(FileOpsSafety, DuplicateOfASparseFileKeepsItsHoles) {
    TempDir dir;
    Tmpfs vol(dir, "vol", 64 << 20);
    if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
    const qint64 size = qint64(1) << 30;
    const std::vector<std::pair<qint64, QByteArray>> data{{4096, QByteArray(300000, 'a')}, {600 << 20, QByteArray((1 << 20) + 7, 'b')}};
    testsupport::WriteSparseFile(dir("vol/disk.img"), size, data);
    testsupport::WriteSparseFile(dir("expected.img"), size, data);
    Launched l(vol.path);
    fileopstest::AlertLog alerts;
    l.Select({dir("vol/disk.img")});
    l.Press(Qt::Key_D);
    Settle();
    EXPECT_TRUE(alerts.alerts.isEmpty()) << alerts.alerts.join(u'|').toStdString();
    ASSERT_EQ(Names(vol.path), QStringList({"disk copy.img", "disk.img"}));
    EXPECT_EQ(platform::Stat(dir("vol/disk copy.img"))->size, size);
    EXPECT_LE(testsupport::AllocatedBlocks(dir("vol/disk copy.img")), testsupport::AllocatedBlocks(dir("vol/disk.img")) + 512);
    EXPECT_TRUE(testsupport::SameBytes(dir("vol/disk copy.img"), dir("expected.img")));
}

// "file:///…/top/sub/.." names top; the scheme matches in any case.
TEST(FileOpsSafety, ClipboardPathsAreMadeNormal) {
    TempDir dir;
    dir.WriteFile("top/sub/inner.txt", "inner");
    dir.WriteFile("top/t.txt", "t");
    dir.WriteFile("other.txt", "other");
    dir.MakeDir("dst");
    Launched l(dir("dst"));
    auto* data = new QMimeData();
    data->setData(QStringLiteral("text/uri-list"), "file://" + platform::FileUrlBytesFromPath(dir("top/sub/..")).mid(7) + "\r\n" +
                                                      "FILE://" + platform::FileUrlBytesFromPath(dir("./other.txt")).mid(7) + "\r\n");
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    EXPECT_EQ(l.View().GetClipboardFilePaths(), QStringList({dir("top"), dir("other.txt")}));
    l.Outline()->setFocus();
    l.Press(Qt::Key_V);
    Settle();
    EXPECT_EQ(Names(dir("dst")), QStringList({"other.txt", "top"}));
    EXPECT_EQ(ReadAll(dir("dst/top/sub/inner.txt")), "inner");
}

TEST(FileOpsSafety, OurDragsOfferCopyAndOurPanesMoveThem) {
    TempDir dir;
    dir.WriteFile("src/m.txt", "m");
    dir.MakeDir("dst");
    Launched l(dir("dst"));
    // A drop whose drag came from our other pane moves, though the drag offered Copy alone.
    const auto data = UrlData({dir("src/m.txt")});
    ASSERT_TRUE(l.Outline()->DataSource()->AcceptDrop(data.get(), l.View().RightOutline(), Qt::CopyAction, nullptr));
    Settle();
    EXPECT_EQ(ReadAll(dir("dst/m.txt")), "m");
    EXPECT_FALSE(platform::Exists(dir("src/m.txt")));
    ASSERT_TRUE(l.View().LastFileOperation.has_value());
}

TEST(FileOpsSafety, ASecondLaunchWithAnUpperCaseSchemeOpensTheFolder) {
    TempDir dir;
    dir.WriteFile("top/sub/x.txt", "x");
    const QByteArray url = "FILE://" + platform::FileUrlBytesFromPath(dir("top/sub/..")).mid(7);
    std::string arg = url.toStdString();
    char* argv[] = {const_cast<char*>("corvalume"), arg.data(), nullptr};
    const QList<QByteArray> urls = openrequests::UrlsFromArguments(2, argv, "/");
    EXPECT_EQ(AppDelegate::ResolveOpenFolder(urls), std::optional<QString>(dir("top")));
}

// A cut pasted between folders whose paths are longer than PATH_MAX: the rename goes
// through the open folders, so the move is whole and nothing is reported.
TEST(FileOpsSafety, ACutPastedFarBelowPathMaxIsMovedWhole) {
    TempDir dir;
    // 400 levels of 11-byte names: 4 800 bytes of path.
    const std::string level = "level-01234";
    const QString src = dir.MakeDeep("from", 400, level);
    const QString dst = dir.MakeDeep("to", 400, level);
    ASSERT_GT(B(src).size(), size_t(PATH_MAX));
    const QString folder = dir.MakeDeep("from", 401, level);   // a folder to move, one level deeper
    dir.WriteFile(folder.mid(dir.Path().size() + 1) + "/inner.txt", "inner");
    dir.WriteFile(src.mid(dir.Path().size() + 1) + "/a.txt", "moving");
    Launched l(src);
    fileopstest::AlertLog alerts;
    l.CutAndPaste({src + "/a.txt", folder}, dst);
    EXPECT_TRUE(alerts.alerts.isEmpty()) << alerts.alerts.join(u'|').toStdString();
    EXPECT_EQ(ReadAll(dst + "/a.txt"), "moving");
    EXPECT_EQ(ReadAll(dst + "/" + QString::fromStdString(level) + "/inner.txt"), "inner");
    EXPECT_FALSE(platform::Exists(src + "/a.txt"));
    EXPECT_FALSE(platform::Exists(folder));
}
