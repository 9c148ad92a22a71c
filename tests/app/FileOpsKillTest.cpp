// Killing or quitting the program in the middle of a copy. Each case runs the launched window
// in a child process (this binary again), started through the keys and prompts a user would
// use; the copy pauses at a known point (the progress seam, CORVALUME_TEST_PAUSE) and the
// child is then signalled. Afterwards no real name holds a partial file or folder, the old
// target of a Replace is intact, and items finished before the signal stay whole.
#include "LaunchedApp.h"
#include "PausedChild.h"
#include "UI/FileFinderView/CopyEngine.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "app/MainClass.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "platform/Timing.h"

#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QUrl>
#include <QMenu>
#include <atomic>
#include <csignal>
#include <optional>
#include <thread>
#include <tuple>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WaitFor;
using Choice = FileFinderView::ConflictChoice;

// A second volume for moves that copy.
static testsupport::RequestPrivateMountNamespace kNs;

namespace {

// A byte on the control pipe asks the child to press Ctrl+Q ('q') or the progress panel's
// Cancel ('c').
using pausedchild::kControlFd;
using pausedchild::kPauseFd;

constexpr int kBigSize = 4 << 20;
const QByteArray kOld = "the old target\n";

QByteArray BigContent() {
    QByteArray b(kBigSize, Qt::Uninitialized);
    for (int i = 0; i < b.size(); ++i) b[i] = char((i * 31 + i / 4096) & 0xff);
    return b;
}

QStringList Names(const QString& folder) {
    return testsupport::SortedEntryNames(folder);
}

// ".<16 hex digits>.corvcopy" and the like: what a killed run can leave where new files get hidden names.
bool HiddenTemporary(const QString& name) { return name.startsWith(u'.') && name.contains(QStringLiteral(".corv")); }

QStringList WithoutHiddenTemporaries(QStringList names) {
    names.removeIf(HiddenTemporary);
    return names;
}

bool UnnamedFilesIn(const QString& folder) {
    const int fd = ::open(platform::EncodePath(folder)->c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

unsigned ModeOf(const QString& path) {
    struct stat st {};
    return ::lstat(platform::EncodePath(path)->c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The source trees: src/big.bin; folders A (finished before the pause) and B (in flight).
void MakeSources(const TempDir& d) {
    d.WriteFile("src/big.bin", BigContent());
    d.WriteFile("src/A/a1.txt", "a1");
    d.WriteFile("src/A/a2.txt", "a2");
    d.WriteFile("src/A/sub/a3.txt", "a3");
    for (int i = 1; i <= 5; ++i) d.WriteFile(QStringLiteral("src/B/b%1.txt").arg(i), QByteArray("b") + QByteArray::number(i));
    d.WriteFile("src/B/sub/b6.txt", "b6");
    // Not the 0700 a folder is built with, nor the 0755 of a fresh one: kept bits show.
    testsupport::Chmod(d("src/A"), 0750);
    testsupport::Chmod(d("src/A/sub"), 0710);
    d.MakeDir("dst");
}

// A case's folder, as both processes name it.
struct Dir {
    QString root;
    bool hiddenNames = false;   // the child made new files under hidden names, as where unnamed files are refused
    QString operator()(const QString& relative) const { return root + u'/' + relative; }
    // Only where new files get hidden names may a killed copy leave one behind.
    bool Unnamed(const QString& folder) const { return !hiddenNames && UnnamedFilesIn(folder); }
};

// The child's writes. Once armed, the first write to a regular file in the folder writes
// half its bytes, reports the pause and never returns: the parent kills the child there.
std::atomic<bool> g_writesArmed{false};
std::string g_writesFolder;   // set before g_writesArmed

ssize_t RawWrite(int fd, const void* data, size_t n) { return ssize_t(::syscall(SYS_write, fd, data, n)); }

bool InWatchedFolder(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    char target[4096];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), target, sizeof target);
    return n > 0 && std::string_view(target, size_t(n)).starts_with(g_writesFolder + '/');
}

// ---- the child: the launched window, driven as a user would ----

using launched::Launched;

void Select(Launched& l, const QStringList& names) {
    FileFinderView::FileOutlineView* outline = l.View().LeftOutline();
    std::vector<int> rows;
    for (const QString& n : names) {
        ASSERT_TRUE(WaitFor([&] { return l.Rows().contains(n); })) << n.toStdString();
        rows.push_back(int(l.Rows().indexOf(n)));
    }
    outline->setFocus();
    outline->SelectRows(rows);
}

void Open(Launched& l, const QString& folder) {
    l.View().LoadFolder(false, folder, true);
    ASSERT_TRUE(WaitFor([&] { return l.View().LeftFolder() == folder && l.Rows().value(0) == ".."; }));
    l.View().LeftOutline()->setFocus();
}

// Items dropped on the left pane from another application: a copy, with the conflict prompt.
void DropFromOutside(Launched& l, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << platform::FileUrlFromPath(p);
    data.setUrls(urls);
    ASSERT_TRUE(l.View().LeftOutline()->DataSource()->AcceptDrop(&data, nullptr, Qt::CopyAction, nullptr));
}

void CopyAndPaste(Launched& l, const Dir& d, const QStringList& names, int copyKey) {
    Select(l, names);
    l.Press(copyKey, Qt::ControlModifier);
    Open(l, d("dst"));
    l.Press(Qt::Key_V, Qt::ControlModifier);
}

// The selection's context menu, from its key, then the item at the end of the titles' path.
void ChooseInContextMenu(Launched& l, const QStringList& titles) {
    l.Press(Qt::Key_Return, Qt::ControlModifier);
    QMenu* menu = l.View().LeftOutline()->RetainedMenu();
    ASSERT_TRUE(menu);
    menu->hide();
    for (const QString& title : titles) {
        QAction* found = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == title) found = a;
        ASSERT_TRUE(found) << title.toStdString();
        if (!found->menu()) return found->trigger();
        menu = found->menu();
    }
}

// CancelButton: the panel's Cancel, then Ctrl+Q once the run has ended.
using pausedchild::Stop;

enum class AFirst { No, Copied, Moved };

struct Case {
    const char* name;
    const char* start;   // the folder the window opens on
    Choice answer;       // to the conflict prompt, where there is one
    Stop stop;
    int64_t pauseBytes;  // the copy pauses at the first report past both counts
    int pauseFiles;
    void (*setUp)(const TempDir&);
    void (*act)(Launched&, const Dir&);
    void (*check)(const Dir&);
    bool otherVolume = false;   // dst is a tmpfs of its own, so moves there copy
    // Work that writes with write(2) alone (a converted picture) pauses halfway through its
    // first write to a file in this folder instead of at the copy's pause.
    const char* pauseWritesIn = nullptr;
    // Items are copied several at once; where the case needs A finished (copied, or moved)
    // before B starts, B's files wait for that.
    AFirst aFirst = AFirst::No;
};

void WithOldTarget(const TempDir& d) { d.WriteFile("dst/big.bin", kOld); }
void WithMergeTarget(const TempDir& d) { d.WriteFile("dst/B/keep.txt", "keep"); }
// Every file of B's top has an older version in dst/B that a merge with Replace replaces.
void WithReplacedInB(const TempDir& d) {
    for (int i = 1; i <= 5; ++i) d.WriteFile(QStringLiteral("dst/B/b%1.txt").arg(i), QByteArray("old") + QByteArray::number(i));
}

// Enough files in B that it is copied on several threads when the signal comes.
void WithManyFilesInB(const TempDir& d) {
    for (int i = 0; i < 150; ++i) d.WriteFile(QStringLiteral("src/B/many/f%1.txt").arg(i), QByteArray::number(i));
}

// B's files and, in the folder the walk visits last, a larger file: a pause once every file
// has started and past that file's first steps lands while a file thread is inside it and
// the walk has nothing left to queue.
constexpr int kLastSize = 8 * 262144;
constexpr int kBFiles = 5 + 1 + 150 + 1;
constexpr int64_t kInsideLast = 262144 + 1024;   // all the small files together are under 1024 bytes
void WithABigFileLastInB(const TempDir& d) {
    WithManyFilesInB(d);
    d.WriteFile("src/B/many/last/last.bin", BigContent().left(kLastSize));
}

// B as WithABigFileLastInB made it, every file whole.
void SourceBWhole(const Dir& d) {
    EXPECT_EQ(Names(d("src/B")), QStringList({"b1.txt", "b2.txt", "b3.txt", "b4.txt", "b5.txt", "many", "sub"}));
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(ReadAll(d(QStringLiteral("src/B/b%1.txt").arg(i))), QByteArray("b") + QByteArray::number(i));
    EXPECT_EQ(ReadAll(d("src/B/sub/b6.txt")), "b6");
    EXPECT_EQ(Names(d("src/B/many")).size(), 151);
    for (int i = 0; i < 150; ++i) EXPECT_EQ(ReadAll(d(QStringLiteral("src/B/many/f%1.txt").arg(i))), QByteArray::number(i)) << i;
    EXPECT_TRUE(ReadAll(d("src/B/many/last/last.bin")) == BigContent().left(kLastSize));
}

void SourceIntact(const Dir& d) {
    EXPECT_EQ(Names(d("src")), QStringList({"A", "B", "big.bin"}));
    EXPECT_TRUE(ReadAll(d("src/big.bin")) == BigContent());
}

// What a killed merge leaves in dst/B: each file either still old, or new with its old
// content under a hidden name beside it; at least the two finished before the pause are new.
void KilledMergeKeepsEveryOldFile(const Dir& d) {
    EXPECT_EQ(Names(d("dst")), QStringList({"B"}));
    QList<QByteArray> aside;
    for (const QString& name : Names(d("dst/B")))
        if (HiddenTemporary(name)) aside << ReadAll(d("dst/B/" + name));
    int replaced = 0;
    for (int i = 1; i <= 5; ++i) {
        const QByteArray now = ReadAll(d(QStringLiteral("dst/B/b%1.txt").arg(i)));
        const QByteArray old = QByteArray("old") + QByteArray::number(i);
        if (now == old) continue;
        EXPECT_EQ(now, QByteArray("b") + QByteArray::number(i));
        EXPECT_EQ(aside.count(old), 1) << "the old b" << i << ".txt is kept under a hidden name";
        aside.removeOne(old);
        ++replaced;
    }
    EXPECT_GE(replaced, 2);
    aside.removeAll(QByteArray());   // a file begun on the hidden-name route
    EXPECT_TRUE(aside.isEmpty());
    SourceIntact(d);
}

// Nothing but the old target in dst: no partial copy under any name.
void OnlyTheOldTarget(const Dir& d) {
    const QStringList names = Names(d("dst"));
    EXPECT_EQ(d.Unnamed(d("dst")) ? names : WithoutHiddenTemporaries(names), QStringList({"big.bin"}));
    EXPECT_EQ(ReadAll(d("dst/big.bin")), kOld);
    SourceIntact(d);
}

// A whole, with its own permissions; B nowhere under a real name.
void FinishedFolderStays(const Dir& d) {
    EXPECT_EQ(ReadAll(d("dst/A/a1.txt")), "a1");
    EXPECT_EQ(ReadAll(d("dst/A/a2.txt")), "a2");
    EXPECT_EQ(ReadAll(d("dst/A/sub/a3.txt")), "a3");
    EXPECT_EQ(Names(d("dst/A")), QStringList({"a1.txt", "a2.txt", "sub"}));
    EXPECT_EQ(ModeOf(d("dst/A")), 0750u);
    EXPECT_EQ(ModeOf(d("dst/A/sub")), 0710u);
    SourceIntact(d);
}

// A killed process cannot clean up: B's start stays, but only under a hidden name.
void KilledFolderCopy(const Dir& d) {
    EXPECT_EQ(WithoutHiddenTemporaries(Names(d("dst"))), QStringList({"A"}));
    FinishedFolderStays(d);
}

void QuitFolderCopy(const Dir& d) {
    EXPECT_EQ(Names(d("dst")), QStringList({"A"}));
    FinishedFolderStays(d);
}

void PasteAAndB(Launched& l, const Dir& d) { CopyAndPaste(l, d, {"A", "B"}, Qt::Key_C); }
void CutAndPasteAAndB(Launched& l, const Dir& d) { CopyAndPaste(l, d, {"A", "B"}, Qt::Key_X); }

// A moved whole (by a rename, or copied with its modes and times), B still in src.
void AMovedBStays(const Dir& d) {
    EXPECT_EQ(Names(d("src")), QStringList({"B", "big.bin"}));
    SourceBWhole(d);
    EXPECT_EQ(ReadAll(d("dst/A/a1.txt")), "a1");
    EXPECT_EQ(ReadAll(d("dst/A/a2.txt")), "a2");
    EXPECT_EQ(ReadAll(d("dst/A/sub/a3.txt")), "a3");
    EXPECT_EQ(ModeOf(d("dst/A")), 0750u);
    EXPECT_EQ(ModeOf(d("dst/A/sub")), 0710u);
}

const Case kCases[] = {
    {"DuplicateKilled", "src", Choice::Cancel, Stop::Kill, 1 << 20, 0, nullptr,
     [](Launched& l, const Dir&) {
         Select(l, {"big.bin"});
         l.Press(Qt::Key_D, Qt::ControlModifier);
     },
     [](const Dir& d) {
         // Neither "big copy.bin" nor anything hidden: the copy had no name yet.
         EXPECT_EQ(Names(d("dst")), QStringList());
         const QStringList names = Names(d("src"));
         EXPECT_EQ(d.Unnamed(d("src")) ? names : WithoutHiddenTemporaries(names), QStringList({"A", "B", "big.bin"}));
         EXPECT_TRUE(ReadAll(d("src/big.bin")) == BigContent());
     }},
    {"KeepBothKilled", "dst", Choice::KeepBoth, Stop::Kill, 1 << 20, 0, WithOldTarget,
     [](Launched& l, const Dir& d) { DropFromOutside(l, {d("src/big.bin")}); }, OnlyTheOldTarget},
    {"ReplaceKilled", "dst", Choice::Replace, Stop::Kill, 1 << 20, 0, WithOldTarget,
     [](Launched& l, const Dir& d) { DropFromOutside(l, {d("src/big.bin")}); }, OnlyTheOldTarget},
    // Quitting cleans up: not even a hidden name stays.
    {"ReplaceQuitByCtrlQ", "dst", Choice::Replace, Stop::CtrlQ, 1 << 20, 0, WithOldTarget,
     [](Launched& l, const Dir& d) { DropFromOutside(l, {d("src/big.bin")}); },
     [](const Dir& d) {
         EXPECT_EQ(Names(d("dst")), QStringList({"big.bin"}));
         EXPECT_EQ(ReadAll(d("dst/big.bin")), kOld);
         SourceIntact(d);
     }},
    // Cut and paste onto a taken name with Replace copies first; the source goes only after.
    {"MoveReplaceKilled", "src", Choice::Replace, Stop::Kill, 1 << 20, 0, WithOldTarget,
     [](Launched& l, const Dir& d) { CopyAndPaste(l, d, {"big.bin"}, Qt::Key_X); }, OnlyTheOldTarget},
    // A's three files are done; B's third has just begun.
    {"FolderCopyKilled", "src", Choice::Cancel, Stop::Kill, 0, 6, nullptr, PasteAAndB, KilledFolderCopy, false, nullptr, AFirst::Copied},
    {"FolderCopyQuitBySigterm", "src", Choice::Cancel, Stop::Term, 0, 6, nullptr, PasteAAndB, QuitFolderCopy, false, nullptr, AFirst::Copied},
    {"FolderCopyQuitByCtrlQ", "src", Choice::Cancel, Stop::CtrlQ, 0, 6, nullptr, PasteAAndB, QuitFolderCopy, false, nullptr, AFirst::Copied},
    // A's three files are done, B is a hundred files in.
    {"BigFolderCopyKilled", "src", Choice::Cancel, Stop::Kill, 0, 103, WithManyFilesInB, PasteAAndB, KilledFolderCopy, false, nullptr, AFirst::Copied},
    {"BigFolderCopyQuitBySigterm", "src", Choice::Cancel, Stop::Term, 0, 103, WithManyFilesInB, PasteAAndB, QuitFolderCopy, false, nullptr, AFirst::Copied},
    // The stop lands while a file thread is inside B's last file: the copy, the duplicate and
    // the moves that fall back to copying take B away and keep its source.
    {"BigFolderCopyCancelled", "src", Choice::Cancel, Stop::CancelButton, kInsideLast, 3 + kBFiles, WithABigFileLastInB, PasteAAndB,
     [](const Dir& d) {
         QuitFolderCopy(d);
         SourceBWhole(d);
     },
     false, nullptr, AFirst::Copied},
    {"BigFolderDuplicateQuitByCtrlQ", "src", Choice::Cancel, Stop::CtrlQ, kInsideLast, kBFiles, WithABigFileLastInB,
     [](Launched& l, const Dir&) {
         Select(l, {"B"});
         l.Press(Qt::Key_D, Qt::ControlModifier);
     },
     [](const Dir& d) {
         EXPECT_EQ(Names(d("src")), QStringList({"A", "B", "big.bin"}));
         EXPECT_EQ(Names(d("dst")), QStringList());
         SourceBWhole(d);
     }},
    {"BigFolderMergeMoveCancelled", "src", Choice::Replace, Stop::CancelButton, kInsideLast, kBFiles,
     [](const TempDir& d) {
         WithABigFileLastInB(d);
         WithMergeTarget(d);
     },
     CutAndPasteAAndB,
     [](const Dir& d) {
         EXPECT_EQ(Names(d("dst")), QStringList({"A", "B"}));
         EXPECT_EQ(Names(d("dst/B")), QStringList({"keep.txt"}));
         EXPECT_EQ(ReadAll(d("dst/B/keep.txt")), "keep");
         AMovedBStays(d);
     },
     false, nullptr, AFirst::Moved},
    {"BigFolderMoveAcrossVolumesQuitBySigterm", "src", Choice::Cancel, Stop::Term, kInsideLast, 3 + kBFiles, WithABigFileLastInB,
     CutAndPasteAAndB,
     [](const Dir& d) {
         EXPECT_EQ(Names(d("dst")), QStringList({"A"}));
         EXPECT_EQ(Names(d("dst/A")), QStringList({"a1.txt", "a2.txt", "sub"}));
         AMovedBStays(d);
     },
     true, nullptr, AFirst::Moved},
    // A converted picture killed halfway through its writing: no file under its name.
    {"ConversionKilled", "src", Choice::Cancel, Stop::Kill, 1LL << 40, 0, [](const TempDir& d) { d.WriteFile("src/photo.png", testsupport::PngBytes(400, 300)); },
     [](Launched& l, const Dir&) {
         Select(l, {"photo.png"});
         ChooseInContextMenu(l, {"Convert", "Convert to JPG"});
     },
     [](const Dir& d) {
         const QStringList names = Names(d("src"));
         EXPECT_EQ(d.Unnamed(d("src")) ? names : WithoutHiddenTemporaries(names), QStringList({"A", "B", "big.bin", "photo.png"}));
     },
     false, "src"},
    // Merged into an existing B whose files it replaces: a kill leaves each old file under a
    // hidden name, quitting puts every one back.
    {"MergeReplaceKilled", "dst", Choice::Replace, Stop::Kill, 0, 3, WithReplacedInB,
     [](Launched& l, const Dir& d) { DropFromOutside(l, {d("src/B")}); }, KilledMergeKeepsEveryOldFile},
    {"MergeReplaceQuitByCtrlQ", "dst", Choice::Replace, Stop::CtrlQ, 0, 3, WithReplacedInB,
     [](Launched& l, const Dir& d) { DropFromOutside(l, {d("src/B")}); },
     [](const Dir& d) {
         EXPECT_EQ(Names(d("dst")), QStringList({"B"}));
         EXPECT_EQ(Names(d("dst/B")), QStringList({"b1.txt", "b2.txt", "b3.txt", "b4.txt", "b5.txt"}));
         for (int i = 1; i <= 5; ++i) EXPECT_EQ(ReadAll(d(QStringLiteral("dst/B/b%1.txt").arg(i))), QByteArray("old") + QByteArray::number(i));
         SourceIntact(d);
     }},
    // Merged into an existing B with Replace: quitting takes away what this copy added there.
    {"FolderMergeQuitBySigterm", "dst", Choice::Replace, Stop::Term, 0, 6, WithMergeTarget,
     [](Launched& l, const Dir& d) { DropFromOutside(l, {d("src/A"), d("src/B")}); },
     [](const Dir& d) {
         EXPECT_EQ(Names(d("dst")), QStringList({"A", "B"}));
         EXPECT_EQ(Names(d("dst/B")), QStringList({"keep.txt"}));
         EXPECT_EQ(ReadAll(d("dst/B/keep.txt")), "keep");
         FinishedFolderStays(d);
     },
     false, nullptr, AFirst::Copied},
};

// Each case runs with new files unnamed until whole, and with hidden names.
using Param = std::tuple<Case, bool>;
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case* CaseNamed(const QString& name) {
    for (const Case& c : kCases)
        if (name == QLatin1String(c.name)) return &c;
    return nullptr;
}

// ---- the parent: starts the child, waits for the pause, signals ----

class Child : public pausedchild::Child {
public:
    Child(const Case& c, const TempDir& d, bool hiddenNames)
        : pausedchild::Child("FileOpsKill.DISABLED_Child",
                             {pausedchild::PauseAt(c.pauseBytes, c.pauseFiles), std::string("CORVALUME_KILL_CASE=") + c.name,
                              "CORVALUME_KILL_ROOT=" + *platform::EncodePath(d.Path()),
                              std::string("CORVALUME_KILL_HIDDEN_NAMES=") + (hiddenNames ? "1" : "0")},
                             d.MakeDir(QStringLiteral("child-tmp"))) {}
};

class FileOpsKill : public testing::TestWithParam<Param> {};

TEST_P(FileOpsKill, NothingPartialStaysUnderARealName) {
    const Case& c = std::get<0>(GetParam());
    const bool hiddenNames = std::get<1>(GetParam());
    TempDir d;
    MakeSources(d);
    std::optional<testsupport::Tmpfs> volume;
    if (c.otherVolume && !volume.emplace(d, QStringLiteral("dst"), 64 << 20).ok) GTEST_SKIP() << volume->why.toStdString();
    if (c.setUp) c.setUp(d);
    Child child(c, d, hiddenNames);
    ASSERT_TRUE(child.Paused()) << "the copy never reached its pause";
    ASSERT_NO_FATAL_FAILURE(pausedchild::StopAndWait(child, c.stop));
    c.check(Dir{d.Path(), hiddenNames});
}

INSTANTIATE_TEST_SUITE_P(Cases, FileOpsKill, testing::Combine(testing::ValuesIn(kCases), testing::Bool()),
                         [](const testing::TestParamInfo<Param>& info) {
                             return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_HiddenNames" : "");
                         });

// The child's side of every case: the real window and quit path; the seam pauses the copy.
TEST(FileOpsKill, DISABLED_Child) {
    const Case* c = CaseNamed(qEnvironmentVariable("CORVALUME_KILL_CASE"));
    ASSERT_NE(c, nullptr);
    const Dir d{platform::DecodePath(std::string_view(qgetenv("CORVALUME_KILL_ROOT").constData()))};
    MainClass::InstallTerminationSignals();
    platform::SetPendingFilesHiddenOnly(qgetenv("CORVALUME_KILL_HIDDEN_NAMES") == "1");
    // The progress panel comes at once, so its Cancel can be pressed.
    if (c->stop == Stop::CancelButton) platform::timing::SetScale(0.01);
    Launched l(d(QLatin1String(c->start)));
    MainClass::FollowTerminationSignals(l.app);
    QSocketNotifier control(kControlFd, QSocketNotifier::Read);
    QObject::connect(&control, &QSocketNotifier::activated, [&] {
        char byte;
        if (::read(kControlFd, &byte, 1) != 1) return;
        if (byte == 'c') {
            QPointer<QWidget> panel;
            ASSERT_TRUE(WaitFor([&] { return (panel = l.app.MainWindow->findChild<QWidget*>("FileCopyProgressPanel")) != nullptr; }));
            auto* cancel = panel->findChild<QPushButton*>("CancelButton");
            ASSERT_NE(cancel, nullptr);
            QTest::mouseClick(cancel, Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return panel.isNull(); })) << "the run did not end";
        }
        l.Press(Qt::Key_Q, Qt::ControlModifier);
    });
    const Choice answer = c->answer;
    testsupport::ScopedModalResponder responder([answer](QDialog& dialog) {
        if (qobject_cast<platform::ModalAlert*>(&dialog)) return platform::kFirstButtonReturn;
        return int(answer);
    });
    if (c->aFirst != AFirst::No) {
        const bool moved = c->aFirst == AFirst::Moved;
        copyengine::SetFileStartHookForTests([d, moved](const QString& name, std::stop_token stop) {
            if (name.startsWith(u'a')) return;
            while (!stop.stop_requested() && !(platform::Exists(d("dst/A")) && (!moved || !platform::Exists(d("src/A")))))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    if (c->pauseWritesIn) {
        g_writesFolder = *platform::EncodePath(d(QLatin1String(c->pauseWritesIn)));
        g_writesArmed.store(true, std::memory_order_release);
    }
    c->act(l, d);
    const int code = QApplication::exec();
    l.app.WillTerminate();
    MainClass::EndProcess(code);
}

} // namespace

// Every write of this program goes through here (it is linked before the C library's).
extern "C" ssize_t write(int fd, const void* data, size_t n) {
    if (g_writesArmed.load(std::memory_order_acquire) && n > 1 && InWatchedFolder(fd) && g_writesArmed.exchange(false)) {
        RawWrite(fd, data, n / 2);
        const char byte = 'p';
        RawWrite(kPauseFd, &byte, 1);
        for (;;) ::pause();
    }
    return RawWrite(fd, data, n);
}
