// A request of several items goes several items at once, on the launched window. Held inside
// their files by the test, several items are in flight when a stop lands (Cancel, quit, a
// full volume, "Cancel after this file"): the finished items stay whole, each item in flight
// is taken away (a merge put back as it was), a move keeps the source of every item that did
// not arrive, and the undo record holds exactly the items moved. Names are given, and
// failures listed, in item order.
#include "../UI/FileFinderView/WindowHost.h"
#include "DragDelivery.h"
#include "FileRequests.h"
#include "HeldCopy.h"
#include "PausedChild.h"
#include "UI/FileFinderView/CopyEngineInternal.h"
#include "app/MainClass.h"
#include "platform/Pasteboard.h"
#include "platform/Timing.h"

#include <QDrag>
#include <QPushButton>
#include <QSocketNotifier>
#include <cerrno>
#include <optional>
#include <sys/stat.h>

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;
using filerequests::Person;
using filerequests::Tree;

// Volumes of their own: one that fills, one a move crosses to.
static testsupport::RequestPrivateMountNamespace kNs;

namespace {

enum class Op { Paste, CutPaste, CopyToOtherPane, Drop, Duplicate, MoveAcross };
enum class Stop { Cancel, AfterThisFile, Full, Quit };

struct OpInfo {
    Op op;
    const char* name;
    bool move;          // the items leave src
    bool replaces;      // the conflict prompt comes, answered Replace: r.txt and M are replaced
    bool renames;       // on one volume: a whole item moves by a rename, nothing to hold
    bool otherVolume;   // dst is a volume of its own
    const char* gerund; // the full volume's alert
    const char* failed; // "Some items couldn't be copied."
};

const OpInfo kOps[] = {
    {Op::Paste, "paste", false, false, false, false, "Pasting", "pasted"},
    {Op::CutPaste, "paste after cut", true, true, true, false, "Pasting", "pasted"},
    {Op::CopyToOtherPane, "Copy Selection to the other pane", false, true, false, false, "Copying", "copied"},
    {Op::Drop, "drop with Ctrl", false, true, false, false, "Copying", "copied"},
    {Op::Duplicate, "duplicate", false, false, false, false, "Duplicating", "duplicated"},
    {Op::MoveAcross, "move across volumes", true, true, false, true, "Pasting", "pasted"},
};

const char* StopName(Stop s) {
    switch (s) {
    case Stop::Cancel: return "Cancel";
    case Stop::AfterThisFile: return "Cancel after this file";
    case Stop::Full: return "a full volume";
    case Stop::Quit: return "quit";
    }
    return "";
}

constexpr qint64 kBig = 2 << 20;

// The items: files a.txt, c.txt and r.txt (dst holds an older r.txt), folders B and D, and
// M (dst holds an M with an older same.txt); each folder is held at its hold-*.txt, after its
// own files, with a deeper folder still to come, and r.txt is held as it starts, so an item
// that replaces a file is in flight too. With a full volume, F holds a file too big.
// Last come files z1.txt to z8.txt, each held as it starts: once every thread of the run is
// held the others wait, not started, when the stop lands.
struct Item {
    QString name;
    QStringList whole;     // its tree below its name, all of it
    QStringList untilHeld; // what is there once its held file is done and nothing more
};

const Item kA{"a.txt", {"=a"}, {}};
const Item kC{"c.txt", {"=c"}, {}};
const Item kR{"r.txt", {"=new-r"}, {}};
Item Folder(const QString& name, const QString& first, const QString& held) {
    const QString f = first + ".txt=" + first, h = "hold-" + held + ".txt=h" + held, d = held + "3.txt=" + held + "3";
    return {name, {"/", "/" + f, "/sub/", "/sub/" + h, "/sub/deeper/", "/sub/deeper/" + d}, {"/", "/" + f, "/sub/", "/sub/" + h}};
}
const Item kB = Folder("B", "b1", "b");
const Item kD = Folder("D", "d1", "d");
const Item kM{"M", {"/", "/add.txt=add", "/same.txt=new", "/zz/", "/zz/hold-m.txt=hm", "/zz/deeper/", "/zz/deeper/m3.txt=m3"},
              {"/", "/add.txt=add", "/same.txt=new", "/zz/", "/zz/hold-m.txt=hm"}};
const QStringList kDstOwn = {"M/", "M/keep.txt=keep", "M/same.txt=old", "own.txt=own", "r.txt=old-r"};
constexpr int kZs = 8;
QList<Item> Zs() {
    QList<Item> zs;
    for (int i = 1; i <= kZs; ++i) zs.push_back({QStringLiteral("z%1.txt").arg(i), {QStringLiteral("=z%1").arg(i)}, {}});
    return zs;
}
const QList<Item> kZ = Zs();

void Write(const TempDir& dir, const QString& folder, const Item& item) {
    for (const QString& line : item.whole) {
        if (line.endsWith(u'/')) {
            dir.MakeDir(folder + "/" + item.name + line);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        dir.WriteFile(folder + "/" + item.name + line.left(eq), line.mid(eq + 1).toUtf8());
    }
}

// The sources in rel/src, and dst's own entries (where the items go to another folder).
void MakeItems(const TempDir& dir, const QString& rel, const OpInfo& op, bool full) {
    for (const Item* item : {&kA, &kB, &kC, &kD, &kM, &kR}) Write(dir, rel + "/src", *item);
    for (const Item& z : kZ) Write(dir, rel + "/src", z);
    if (full) dir.WriteFile(rel + "/src/F/big.bin", QByteArray(kBig, 'f'));
    if (op.op == Op::Duplicate) return;
    dir.WriteFile(rel + "/dst/own.txt", "own");
    dir.WriteFile(rel + "/dst/r.txt", "old-r");
    dir.WriteFile(rel + "/dst/M/same.txt", "old");
    dir.WriteFile(rel + "/dst/M/keep.txt", "keep");
}

QStringList Lines(const QString& name, const QStringList& tree) {
    QStringList out;
    for (const QString& line : tree) out << name + line;
    return out;
}

QStringList Sorted(QStringList l) {
    l.sort();
    return l;
}

// Tree() without F, whose big file is looked at on its own.
QStringList TreeWithoutF(const QString& folder) {
    QStringList t = Tree(folder);
    t.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("F/")) || line.startsWith(QStringLiteral("F copy/")); });
    return t;
}

// What one row expects.
struct Expected {
    QStringList src, dst;   // dst: empty for a duplicate (the copies are in src)
    QStringList failures;
    QStringList moved;      // item names recorded for undo, in item order
    int held = 0;           // files held at once before the stop
};

// started: the z files that had started when the stop landed (those after them never start).
Expected Expect(const OpInfo& op, Stop stop, const QStringList& itemOrder, const QStringList& started) {
    const bool dup = op.op == Op::Duplicate;
    // The name each item gets where it goes.
    auto target = [&](const Item& item) {
        if (dup) {
            const qsizetype dot = item.name.lastIndexOf(u'.');
            return dot < 0 ? item.name + " copy" : item.name.left(dot) + " copy" + item.name.mid(dot);
        }
        if (!op.replaces && (item.name == "M" || item.name == "r.txt")) return item.name == "M" ? QStringLiteral("M copy") : QStringLiteral("r copy.txt");
        return item.name;
    };
    QList<const Item*> finished = op.renames ? QList<const Item*>{&kA, &kB, &kC, &kD} : QList<const Item*>{&kA, &kC};
    const QList<const Item*> inFlight = op.renames ? QList<const Item*>{&kM} : QList<const Item*>{&kB, &kD, &kM};
    // Files held as they started: r.txt (copied even by a move on one volume, as it
    // replaces) and the z files that had started. "Cancel after this file" lets them finish.
    QList<const Item*> filesInFlight;
    const auto startedFile = [&](const Item* item) {
        if (stop == Stop::AfterThisFile) finished << item;
        else filesInFlight << item;
    };
    startedFile(&kR);
    for (const Item& z : kZ) {
        if (op.renames) finished << &z;   // renamed whole
        else if (started.contains(z.name)) startedFile(&z);
    }
    const bool merge = op.replaces;   // M onto dst's M
    const bool keepsPart = stop == Stop::AfterThisFile && !op.move;

    Expected e;
    QStringList sources;
    for (const Item* item : {&kA, &kB, &kC, &kD, &kM, &kR}) sources << Lines(item->name, item->whole);
    for (const Item& z : kZ) sources << Lines(z.name, z.whole);
    QStringList arrived = dup ? sources : kDstOwn;
    for (const Item* item : finished) {
        if (merge && item->name == "r.txt") arrived.removeAll(QStringLiteral("r.txt=old-r"));
        arrived << Lines(target(*item), item->whole);
    }
    if (keepsPart)
        for (const Item* item : inFlight) {
            if (merge && item->name == "M") {
                arrived.removeAll(QStringLiteral("M/same.txt=old"));
                arrived.removeAll(QStringLiteral("M/"));
            }
            arrived << Lines(target(*item), item->untilHeld);
            e.failures << target(*item) + ": incomplete: stopped after the current file";
        }
    e.src = sources;
    if (op.move)
        for (const Item* item : finished) {
            for (const QString& line : Lines(item->name, item->whole)) e.src.removeAll(line);
            e.moved << item->name;
        }
    if (dup) e.src = arrived;
    else e.dst = arrived;
    e.src = Sorted(e.src);
    e.dst = Sorted(e.dst);
    // In item order, as the pane lists them.
    e.moved = Sorted(e.moved);
    std::sort(e.moved.begin(), e.moved.end(), [&](const QString& x, const QString& y) { return itemOrder.indexOf(x) < itemOrder.indexOf(y); });
    if (!e.failures.isEmpty()) e.failures = {QStringLiteral("Some items couldn't be ") + op.failed + ".\n" + e.failures.join(u'\n')};
    if (stop == Stop::Full) {
        // Every item the stop took away, in item order.
        QStringList lines;
        for (const char* name : {"B", "D", "F", "M"})
            if (QString(name) == "F" || !op.renames || QString(name) == "M") lines << QString(name) + ": " + platform::ErrorText(ENOSPC);
        for (const Item* f : filesInFlight) lines << f->name + ": " + platform::ErrorText(ENOSPC);
        e.failures = {QString(op.gerund) + " stopped because the destination is full.\n" +
                      (lines.size() == 1 ? "What was finished stays. The unfinished item was removed; its source is untouched."
                                         : "What was finished stays. The unfinished items were removed; their sources are untouched.") +
                      "\n" + lines.join(u'\n')};
    }
    // Every thread of the run holds a file, unless renames leave it nothing to hold.
    e.held = op.renames ? int(inFlight.size()) + 1 : copyengine::detail::CrewThreads() + 1;
    return e;
}

// The held files: each in-flight folder's hold-*.txt, F's big file, r.txt, each z file.
bool Held(const QString& name) {
    return name.startsWith(QStringLiteral("hold-")) || name == QStringLiteral("big.bin") || name == QStringLiteral("r.txt") || name.startsWith(u'z');
}

// The finished items are whole where they go (and gone from src for a move).
bool FinishedArrived(const QString& root, const OpInfo& op) {
    const QString src = root + "/src", dst = op.op == Op::Duplicate ? src : root + "/dst";
    const QString suffix = op.op == Op::Duplicate ? " copy" : "";
    QList<const Item*> finished = op.renames ? QList<const Item*>{&kA, &kB, &kC, &kD} : QList<const Item*>{&kA, &kC};
    if (op.renames)
        for (const Item& z : kZ) finished << &z;
    for (const Item* item : finished) {
        QString name = item->name;
        if (op.op == Op::Duplicate) name = name.left(name.lastIndexOf(u'.')) + suffix + name.mid(name.lastIndexOf(u'.'));
        else if (!op.replaces && name == "r.txt") name = "r copy.txt";
        const QString there = dst + "/" + name;
        if (item->whole.first().startsWith(u'=') ? ReadAll(there) != item->whole.first().mid(1).toUtf8() : !platform::IsDirectory(there)) return false;
        if (op.move && platform::Exists(src + "/" + item->name)) return false;
    }
    return true;
}

// Drags the selected rows from the left pane onto the blank part of the right one, Ctrl held.
void DropOnOtherPane(Launched& l) {
    FileFinderView::FileOutlineView* left = l.View().LeftOutline();
    FileFinderView::FileOutlineView* right = l.View().RightOutline();
    testsupport::ScopedDragResponder responder([right](QDrag& drag, Qt::DropActions offered) {
        testsupport::DragDelivery d(drag.mimeData(), offered);
        const QPoint blank(right->viewport()->width() / 2, right->viewport()->height() - 4);
        d.MoveTo(right->viewport(), blank, Qt::ControlModifier);
        return d.Release(Qt::ControlModifier);
    });
    QWidget* vp = left->viewport();
    const QPoint p = NamePoint(left, RowNamed(left, "a.txt"));
    QTest::mousePress(vp, Qt::LeftButton, {}, p);
    QTest::mouseMove(vp, p + QPoint(0, 6));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, p + QPoint(0, 6));
}

// Ctrl+A in the left pane, then the operation as a person starts it.
void Act(Launched& l, Op op) {
    l.Press(Qt::Key_A, Qt::ControlModifier);
    switch (op) {
    case Op::Paste:
        l.Press(Qt::Key_C, Qt::ControlModifier);
        filerequests::PressInOtherPane(l, Qt::Key_V);
        break;
    case Op::CutPaste:
    case Op::MoveAcross:
        l.Press(Qt::Key_X, Qt::ControlModifier);
        filerequests::PressInOtherPane(l, Qt::Key_V);
        break;
    case Op::CopyToOtherPane: l.Press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier); break;
    case Op::Drop: DropOnOtherPane(l); break;
    case Op::Duplicate: l.Press(Qt::Key_D, Qt::ControlModifier); break;
    }
}

void ClickPanelButton(Launched& l, const char* button) {
    QWidget* panel = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (panel = l.app.MainWindow->findChild<QWidget*>("FileCopyProgressPanel")) != nullptr; }));
    auto* b = panel->findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Sets a row up in rel: the files, a volume that fills or that a move crosses to.
struct Row {
    std::optional<testsupport::Tmpfs> volume;
    QString why;   // set when no volume could be had
    Row(const TempDir& dir, const QString& rel, const OpInfo& op, Stop stop) {
        const bool full = stop == Stop::Full;
        if (full || op.otherVolume) {
            // Room for what stays, not for F; a duplicate's copies go beside the sources.
            const bool dup = op.op == Op::Duplicate;
            volume.emplace(dir, rel + (dup ? "/src" : "/dst"), dup ? kBig + (1 << 20) : (full ? (1 << 20) : (16 << 20)));
            if (!volume->ok) why = volume->why;
        }
        if (why.isEmpty()) MakeItems(dir, rel, op, full);
    }
};

QStringList RecordedNames(const FileFinderView& v) {
    QStringList names;
    if (v.LastFileOperation)
        for (const auto& [from, to] : v.LastFileOperation->Pairs) names << platform::FileName(from);
    return names;
}

} // namespace

// Every operation with every stop that lands in the window; quitting is the child's below.
TEST(ManyItems, AStopWithSeveralItemsInFlightKeepsWhatFinishedAndTakesBackTheRest) {
    TempDir dir;
    Launched l(dir.Path());
    l.View().ToggleDualPaneInternal();
    int n = 0;
    for (const OpInfo& op : kOps)
        for (const Stop stop : {Stop::Cancel, Stop::AfterThisFile, Stop::Full}) {
            // Renames fill nothing.
            if (stop == Stop::Full && op.renames) continue;
            SCOPED_TRACE(std::string(op.name) + ", " + StopName(stop));
            const QString rel = QString::number(++n);
            Row row(dir, rel, op, stop);
            if (!row.why.isEmpty()) GTEST_SKIP() << row.why.toStdString();
            const QString src = dir(rel + "/src"), dst = dir(rel + "/dst");
            if (op.op == Op::Duplicate) dir.MakeDir(rel + "/dst");
            filerequests::ShowPanes(l, src, dst);
            const QStringList order = l.Rows().mid(1);
            l.View().LastFileOperation.reset();

            Person person;
            person.paletteQuery = QStringLiteral("Copy Selection to");
            testsupport::LogCapture log;
            testsupport::HeldCopy held([](const QString& name, int) { return Held(name); });
            testsupport::ScopedTimingScale fast(0.01);   // the progress panel shows at once
            Act(l, op.op);
            const int toHold = Expect(op, stop, order, {}).held;
            ASSERT_TRUE(held.WaitHeld(toHold)) << held.Held() << " held of " << toHold << ", started " << held.Started().join(", ").toStdString();
            ASSERT_TRUE(WaitFor([&] { return FinishedArrived(dir(rel), op); })) << "the finished items";
            const Expected e = Expect(op, stop, order, held.Started());
            switch (stop) {
            case Stop::Cancel: ClickPanelButton(l, "CancelButton"); break;
            case Stop::AfterThisFile:
                ClickPanelButton(l, "CancelAfterFileButton");
                held.Release();
                break;
            case Stop::Full:
                held.Release(QStringLiteral("big.bin"));
                ASSERT_TRUE(WaitFor([&] { return log.Contains("big.bin: " + platform::ErrorText(ENOSPC)); }));
                held.Release();
                break;
            case Stop::Quit: break;
            }
            Settle();
            ASSERT_TRUE(WaitFor([&] { return platform::WorkPool().ActiveCount() == 0; }));
            Settle();
            EXPECT_EQ(TreeWithoutF(src), e.src);
            if (op.op != Op::Duplicate) {
                EXPECT_EQ(TreeWithoutF(dst), e.dst);
            }
            EXPECT_EQ(person.failures, e.failures);
            if (stop == Stop::Full) {
                EXPECT_EQ(QFileInfo(src + "/F/big.bin").size(), kBig) << "F's source stays";
                EXPECT_FALSE(platform::Exists(dst + "/F"));
                EXPECT_FALSE(platform::Exists(src + "/F copy"));
            }
            if (op.move) EXPECT_EQ(RecordedNames(l.View()), e.moved);
            else EXPECT_FALSE(l.View().LastFileOperation.has_value());
        }
}

// ---- quitting: the launched window in a child process, Ctrl+Q while the items are held ----

namespace {

std::string QuitCaseEnv(const OpInfo& op) { return std::string("CORVALUME_MANY_ITEMS_OP=") + op.name; }

const OpInfo* OpNamed(const QString& name) {
    for (const OpInfo& op : kOps)
        if (name == QLatin1String(op.name)) return &op;
    return nullptr;
}

// The launched window of a quit case: start begins the operation as a person does and holds
// it; the pause is reported, and Ctrl+Q pressed when the parent asks.
using HeldStart = std::function<void(Launched&, const OpInfo&, const QString& root, std::optional<testsupport::HeldCopy>& held)>;
void RunQuitChild(const HeldStart& start) {
    const OpInfo* op = OpNamed(qEnvironmentVariable("CORVALUME_MANY_ITEMS_OP"));
    ASSERT_NE(op, nullptr);
    const QString root = platform::DecodePath(std::string_view(qgetenv("CORVALUME_MANY_ITEMS_ROOT").constData()));
    MainClass::InstallTerminationSignals();
    Launched l(root);
    MainClass::FollowTerminationSignals(l.app);
    l.View().ToggleDualPaneInternal();
    filerequests::ShowPanes(l, root + "/src", root + "/dst");
    QSocketNotifier control(pausedchild::kControlFd, QSocketNotifier::Read);
    QObject::connect(&control, &QSocketNotifier::activated, [&] {
        char byte;
        if (::read(pausedchild::kControlFd, &byte, 1) == 1 && byte == 'q') l.Press(Qt::Key_Q, Qt::ControlModifier);
    });
    Person person;
    person.paletteQuery = QStringLiteral("Copy Selection to");
    std::optional<testsupport::HeldCopy> held;
    ASSERT_NO_FATAL_FAILURE(start(l, *op, root, held));
    const char byte = 'p';
    ASSERT_EQ(::write(pausedchild::kPauseFd, &byte, 1), 1);
    const int code = QApplication::exec();
    l.app.WillTerminate();
    MainClass::EndProcess(code);
}

} // namespace

TEST(ManyItems, QuitWithSeveralItemsInFlightKeepsWhatFinishedAndTakesBackTheRest) {
    for (const OpInfo& op : kOps) {
        SCOPED_TRACE(op.name);
        TempDir dir;
        Row row(dir, "q", op, Stop::Quit);
        if (!row.why.isEmpty()) GTEST_SKIP() << row.why.toStdString();
        if (op.op == Op::Duplicate) dir.MakeDir("q/dst");
        pausedchild::Child child("ManyItems.DISABLED_QuitChild", {QuitCaseEnv(op), "CORVALUME_MANY_ITEMS_ROOT=" + *platform::EncodePath(dir("q"))},
                                 dir.MakeDir("child-tmp"));
        ASSERT_TRUE(child.Paused()) << "the items were never held";
        ASSERT_NO_FATAL_FAILURE(pausedchild::StopAndWait(child, pausedchild::Stop::CtrlQ));
        // What the child had started is taken away as a cancel takes it.
        const Expected e = Expect(op, Stop::Cancel, {}, {});
        EXPECT_EQ(TreeWithoutF(dir("q/src")), e.src);
        if (op.op != Op::Duplicate) {
            EXPECT_EQ(TreeWithoutF(dir("q/dst")), e.dst);
        }
    }
}

TEST(ManyItems, DISABLED_QuitChild) {
    RunQuitChild([](Launched& l, const OpInfo& op, const QString& root, std::optional<testsupport::HeldCopy>& held) {
        held.emplace([](const QString& name, int) { return Held(name); });
        Act(l, op.op);
        ASSERT_TRUE(held->WaitHeld(Expect(op, Stop::Cancel, {}, {}).held));
        ASSERT_TRUE(WaitFor([&] { return FinishedArrived(root, op); }));
    });
}

// A list from another application names a folder x and then a file x. The folder is held
// inside its file until the file has arrived, yet the names follow the list: the folder is
// x, the file x copy.
TEST(ManyItems, TwoPastedItemsOfOneNameGetTheirNamesInItemOrder) {
    TempDir dir;
    dir.WriteFile("one/x/inner.txt", "inner");
    dir.WriteFile("two/x", "the file");
    dir.MakeDir("dst");
    Launched l(dir("dst"));
    l.View().LeftOutline()->setFocus();
    platform::Pasteboard::General().WriteFileUrls({dir("one/x"), dir("two/x")}, false);
    testsupport::HeldCopy held([](const QString& name, int) { return name == QStringLiteral("inner.txt"); });
    filerequests::Person person;
    l.Press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(held.WaitHeld(1));
    ASSERT_TRUE(WaitFor([&] { return ReadAll(dir("dst/x copy")) == "the file"; })) << "the second item finished first";
    held.Release();
    Settle();
    EXPECT_EQ(Tree(dir("dst")), QStringList({"x copy=the file", "x/", "x/inner.txt=inner"}));
    EXPECT_TRUE(person.failures.isEmpty()) << person.failures.join(u'\n').toStdString();
}

// Pasted items whose name the folder already has, or an earlier item took, get the next
// " copy" name free on disk and not given to an item before them, in item order.
TEST(ManyItems, PastedNamesSkipWhatTheFolderHasAndWhatEarlierItemsGot) {
    TempDir dir;
    for (const char* from : {"one", "two", "three"}) dir.WriteFile(QStringLiteral("%1/x.txt").arg(from), from);
    dir.WriteFile("one/y.txt", "y1");
    dir.WriteFile("two/y.txt", "y2");
    dir.WriteFile("dst/x.txt", "old");
    dir.WriteFile("dst/x copy 3.txt", "old3");
    Launched l(dir("dst"));
    l.View().LeftOutline()->setFocus();
    platform::Pasteboard::General().WriteFileUrls(
        {dir("one/x.txt"), dir("two/x.txt"), dir("three/x.txt"), dir("one/y.txt"), dir("two/y.txt")}, false);
    filerequests::Person person;
    l.Press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return Tree(dir("dst")).size() == 7; }));
    Settle();
    EXPECT_EQ(Tree(dir("dst")), QStringList({"x copy 3.txt=old3", "x copy 4.txt=two", "x copy 5.txt=three", "x copy.txt=one", "x.txt=old",
                                             "y copy.txt=y2", "y.txt=y1"}));
    EXPECT_TRUE(person.failures.isEmpty()) << person.failures.join(u'\n').toStdString();
}

// A Ctrl+drop onto the other pane and "Copy Selection to" it look at their items in a task of
// their own, not on the window's thread: while the pool is busy the request has asked
// nothing and written nothing; once it is free the one conflict prompt comes, and its answer
// holds.
TEST(ManyItems, CopiesToTheOtherPaneLookAtTheirItemsInTheirOwnTask) {
    for (const Op op : {Op::Drop, Op::CopyToOtherPane}) {
        SCOPED_TRACE(int(op));
        TempDir dir;
        dir.WriteFile("src/a.txt", "new");
        dir.WriteFile("src/b.txt", "b");
        dir.WriteFile("dst/a.txt", "old");
        Launched l(dir("src"));
        // The first run's dual mode is stored and comes back with the second.
        if (!l.View().DualPane) l.View().ToggleDualPaneInternal();
        filerequests::ShowPanes(l, dir("src"), dir("dst"));
        Person person;
        person.paletteQuery = QStringLiteral("Copy Selection to");
        {
            BusyPool held(platform::WorkPool());
            Act(l, op);
            QTest::qWait(20);
            EXPECT_EQ(person.asked, QStringList()) << "the items were looked at on the window's thread";
            EXPECT_EQ(Tree(dir("dst")), QStringList({"a.txt=old"}));
        }
        ASSERT_TRUE(WaitFor([&] { return !person.asked.isEmpty(); }));
        Settle();
        EXPECT_EQ(person.asked, QStringList({"An item named \"a.txt\" already exists in \"dst\""}));
        EXPECT_EQ(Tree(dir("dst")), QStringList({"a.txt=new", "b.txt=b"}));
        EXPECT_EQ(Tree(dir("src")), QStringList({"a.txt=new", "b.txt=b"}));
        EXPECT_TRUE(person.failures.isEmpty()) << person.failures.join(u'\n').toStdString();
    }
}

// ---- a stop while the items are looked at, before any of them is copied ----

namespace {

// Enough files that the items are looked at in several pieces side by side, one on each
// thread of the run, and that a duplicate reads its folder's " copy" names in one pass; a
// name a duplicate passes by is taken already.
constexpr int kLookedAt = 1500;

struct LookRow {
    std::optional<testsupport::Tmpfs> volume;
    QString why;
    LookRow(const TempDir& dir, const QString& rel, const OpInfo& op) {
        if (op.otherVolume) {
            volume.emplace(dir, rel + "/dst", 16 << 20);
            if (!volume->ok) {
                why = volume->why;
                return;
            }
        }
        for (int i = 0; i < kLookedAt; ++i) dir.WriteFile(QStringLiteral("%1/src/f%2.txt").arg(rel).arg(i, 4, 10, QChar(u'0')), QByteArray::number(i));
        dir.WriteFile(rel + "/src/f0001 copy.txt", "taken");
        dir.WriteFile(rel + "/dst/own.txt", "own");
    }
};

// Every thread of the run is held looking at an item.
int LookThreads() { return copyengine::detail::CrewThreads() + 1; }

// The operations whose items the run looks at; a drop reaches the same look, but the
// test's drag does not carry this many rows onto the other pane.
bool LooksHere(const OpInfo& op) { return op.op != Op::Drop; }

} // namespace

// Cancel lands while every thread of the run is looking at an item: the look ends there,
// no other item is looked at, nothing is copied or moved, no work file is left, and there
// is nothing to undo.
TEST(ManyItems, CancelWhileTheItemsAreLookedAtLeavesEveryFileWhereItWas) {
    TempDir dir;
    Launched l(dir.Path());
    l.View().ToggleDualPaneInternal();
    int n = 0;
    for (const OpInfo& op : kOps) {
        SCOPED_TRACE(op.name);
        if (!LooksHere(op)) continue;
        const QString rel = QStringLiteral("c%1").arg(++n);
        LookRow row(dir, rel, op);
        if (!row.why.isEmpty()) GTEST_SKIP() << row.why.toStdString();
        const QString src = dir(rel + "/src"), dst = dir(rel + "/dst");
        const QStringList srcBefore = Tree(src), dstBefore = Tree(dst);
        filerequests::ShowPanes(l, src, dst);
        l.View().LastFileOperation.reset();

        Person person;
        person.paletteQuery = QStringLiteral("Copy Selection to");
        testsupport::HeldCopy held([](const QString&, int) { return true; }, testsupport::HeldCopy::At::Look);
        testsupport::ScopedTimingScale fast(0.01);   // the progress panel shows at once
        Act(l, op.op);
        ASSERT_TRUE(held.WaitHeld(LookThreads())) << held.Held() << " held, looked at " << held.Started().join(", ").toStdString();
        const QStringList lookedAt = held.Started();   // the items each thread holds
        ClickPanelButton(l, "CancelButton");
        Settle();
        ASSERT_TRUE(WaitFor([&] { return platform::WorkPool().ActiveCount() == 0; }));
        Settle();
        EXPECT_EQ(held.Started().size(), lookedAt.size()) << "items were looked at after the stop";
        EXPECT_EQ(Tree(src), srcBefore);
        EXPECT_EQ(Tree(dst), dstBefore);
        EXPECT_TRUE(person.failures.isEmpty()) << person.failures.join(u'\n').toStdString();
        EXPECT_FALSE(l.View().LastFileOperation.has_value());
    }
}

// The same with Ctrl+Q: the window quits with the items held in the look, and every file
// is where it was.
TEST(ManyItems, QuitWhileTheItemsAreLookedAtLeavesEveryFileWhereItWas) {
    for (const OpInfo& op : kOps) {
        if (!LooksHere(op)) continue;
        SCOPED_TRACE(op.name);
        TempDir dir;
        LookRow row(dir, "q", op);
        if (!row.why.isEmpty()) GTEST_SKIP() << row.why.toStdString();
        const QStringList srcBefore = Tree(dir("q/src")), dstBefore = Tree(dir("q/dst"));
        pausedchild::Child child("ManyItems.DISABLED_LookQuitChild",
                                 {QuitCaseEnv(op), "CORVALUME_MANY_ITEMS_ROOT=" + *platform::EncodePath(dir("q"))}, dir.MakeDir("child-tmp"));
        ASSERT_TRUE(child.Paused()) << "the look was never held";
        ASSERT_NO_FATAL_FAILURE(pausedchild::StopAndWait(child, pausedchild::Stop::CtrlQ));
        EXPECT_EQ(Tree(dir("q/src")), srcBefore);
        EXPECT_EQ(Tree(dir("q/dst")), dstBefore);
    }
}

TEST(ManyItems, DISABLED_LookQuitChild) {
    RunQuitChild([](Launched& l, const OpInfo& op, const QString&, std::optional<testsupport::HeldCopy>& held) {
        held.emplace([](const QString&, int) { return true; }, testsupport::HeldCopy::At::Look);
        Act(l, op.op);
        ASSERT_TRUE(held->WaitHeld(LookThreads()));
    });
}
