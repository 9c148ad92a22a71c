// Replace onto a folder of the same name merges into it, as one item. When that item stops
// (the volume fills, or an entry of another kind stands in its way) the destination is put
// back as it was: what the merge added goes, what it replaced comes back with its old
// content, and the source stays whole. Undo of a merging move takes back only what the move
// brought. Driven through the launched window.
#include "FileRequests.h"
#include "HeldCopy.h"

#include <QPushButton>

#include <cerrno>
#include <optional>

using testsupport::ReadAll;
using testsupport::TempDir;
using namespace launched;
using filerequests::Person;
using filerequests::Tree;

// A volume of its own that fills up.
static testsupport::RequestPrivateMountNamespace kNs;

namespace {

constexpr int kBig = 2 << 20;

QByteArray Big() { return QByteArray(kBig, 'x'); }

const QString kRemoved = QStringLiteral("What was finished stays. The unfinished item was removed; its source is untouched.");

// The palette's "Copy Selection to" the other pane, from its key.
void CopyToOtherPane(Launched& l) { l.Press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier); }

void CutAndPaste(Launched& l) {
    l.Press(Qt::Key_X, Qt::ControlModifier);
    filerequests::PressInOtherPane(l, Qt::Key_V);
}

// In rel: src/B brings a new version of same.txt, a new add.txt and sub/in.bin holding
// inSub; dst/B holds the old same.txt and keep.txt. Both panes show them, B picked.
void MakeMerge(Launched& l, const TempDir& dir, const QString& rel, const QByteArray& inSub) {
    dir.WriteFile(rel + "/src/B/same.txt", "new");
    dir.WriteFile(rel + "/src/B/add.txt", "add");
    dir.WriteFile(rel + "/src/B/sub/in.bin", inSub);
    dir.WriteFile(rel + "/dst/B/same.txt", "old");
    dir.WriteFile(rel + "/dst/B/keep.txt", "keep");
    filerequests::ShowPanes(l, dir(rel + "/src"), dir(rel + "/dst"));
    filerequests::ClickPath(l.View().LeftOutline(), dir(rel + "/src/B"));
}

// The launched window in dual-pane mode over a temporary folder; each case works in a
// folder of its own.
struct DualPanes {
    TempDir dir;
    Launched l{dir.Path()};
    int cases = 0;
    DualPanes() { l.View().ToggleDualPaneInternal(); }
    QString NextCase() { return QString::number(++cases); }
};

} // namespace

// src/B brings a new version of same.txt, a new add.txt, and a subfolder that cannot go in:
// it does not fit on the volume, or dst/B/sub is a file.
TEST(MergeStop, TheDestinationIsPutBackAsItWasAndTheSourceStays) {
    enum class Stop { Full, Refused };
    const struct Case {
        const char* what;
        Stop stop;
        bool move;
        std::function<void(Launched&)> act;
        QString alert;
    } cases[] = {
        {"copy to the other pane, the volume fills", Stop::Full, false, CopyToOtherPane,
         "Copying stopped because the destination is full.\n" + kRemoved + "\nB: " + platform::ErrorText(ENOSPC)},
        {"copy to the other pane, a file in the way", Stop::Refused, false, CopyToOtherPane,
         "Some items couldn't be copied.\nsub: " + platform::ErrorText(ENOTDIR) + "\nB: merge taken back, the folder is as it was"},
        {"cut and paste across volumes, the volume fills", Stop::Full, true, CutAndPaste,
         "Pasting stopped because the destination is full.\n" + kRemoved + "\nB: " + platform::ErrorText(ENOSPC)},
        {"cut and paste, a file in the way", Stop::Refused, true, CutAndPaste,
         "Some items couldn't be pasted.\nsub: " + platform::ErrorText(ENOTDIR) + "\nB: merge taken back, the folder is as it was"},
    };
    DualPanes w;
    auto& [dir, l, _] = w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString rel = w.NextCase();
        std::optional<testsupport::Tmpfs> volume;
        if (c.stop == Stop::Full && !volume.emplace(dir, rel + "/dst", 1 << 20).ok) GTEST_SKIP() << volume->why.toStdString();
        if (c.stop == Stop::Refused) dir.WriteFile(rel + "/dst/B/sub", "a file");
        MakeMerge(l, dir, rel, c.stop == Stop::Full ? Big() : QByteArray("in"));
        const QStringList before = Tree(dir(rel + "/dst"));
        l.View().LastFileOperation.reset();

        Person person;
        person.paletteQuery = QStringLiteral("Copy Selection to");
        c.act(l);
        ASSERT_TRUE(testsupport::WaitFor([&] { return !person.failures.isEmpty(); }));
        Settle();
        EXPECT_EQ(person.asked, QStringList({"An item named \"B\" already exists in \"dst\""}));
        EXPECT_EQ(person.failures, QStringList({c.alert}));
        EXPECT_EQ(Tree(dir(rel + "/dst")), before);
        EXPECT_EQ(ReadAll(dir(rel + "/dst/B/same.txt")), "old");
        EXPECT_EQ(testsupport::SortedEntryNames(dir(rel + "/src/B")), QStringList({"add.txt", "same.txt", "sub"}));
        EXPECT_EQ(ReadAll(dir(rel + "/src/B/same.txt")), "new");
        EXPECT_TRUE(ReadAll(dir(rel + "/src/B/sub/in.bin")) == (c.stop == Stop::Full ? Big() : QByteArray("in")));
        EXPECT_FALSE(l.View().LastFileOperation.has_value()) << "nothing moved";
    }
}

namespace {

// Clicks a button of the copy's progress panel, once the panel shows.
void ClickPanelButton(Launched& l, const char* button) {
    QWidget* panel = nullptr;
    ASSERT_TRUE(testsupport::WaitFor([&] { return (panel = l.app.MainWindow->findChild<QWidget*>("FileCopyProgressPanel")) != nullptr; }));
    auto* b = panel->findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

// A merge that ends keeps nothing aside: whole, or stopped by "Cancel after this file" (a
// copy keeps what is finished and drops what that replaced; a move keeps its source and
// puts the destination back).
TEST(MergeStop, WhatAMergeThatEndsReplacedIsNotKeptAside) {
    const QStringList whole = {"B/", "B/add.txt=add", "B/keep.txt=keep", "B/same.txt=new", "B/sub/", "B/sub/in.bin=in"};
    const QStringList source = {"B/", "B/add.txt=add", "B/same.txt=new", "B/sub/", "B/sub/in.bin=in"};
    const QStringList untouched = {"B/", "B/keep.txt=keep", "B/same.txt=old"};
    const struct Case {
        const char* what;
        std::function<void(Launched&)> act;
        bool afterThisFile;   // pressed while the second file is being copied
        QStringList dst, src, failures;
    } cases[] = {
        {"copy", CopyToOtherPane, false, whole, source, {}},
        {"cut and paste", CutAndPaste, false, whole, {}, {}},
        {"copy, Cancel after this file", CopyToOtherPane, true, {"B/", "B/add.txt=add", "B/keep.txt=keep", "B/same.txt=new"}, source,
         {"Some items couldn't be copied.\nB: incomplete: stopped after the current file"}},
        {"cut and paste, Cancel after this file", CutAndPaste, true, untouched, source, {}},
    };
    DualPanes w;
    auto& [dir, l, _] = w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString rel = w.NextCase();
        MakeMerge(l, dir, rel, "in");

        Person person;
        person.paletteQuery = QStringLiteral("Copy Selection to");
        testsupport::HeldCopy held([&](const QString&, int k) { return c.afterThisFile && k == 2; });
        testsupport::ScopedTimingScale fast(0.01);   // the copy's panel shows at once
        c.act(l);
        if (c.afterThisFile) {
            ASSERT_TRUE(held.WaitHeld(1));
            ClickPanelButton(l, "CancelAfterFileButton");
            held.Release();
        }
        Settle();
        EXPECT_EQ(person.asked, QStringList({"An item named \"B\" already exists in \"dst\""}));
        EXPECT_EQ(Tree(dir(rel + "/dst")), c.dst);
        EXPECT_EQ(Tree(dir(rel + "/src")), c.src);
        EXPECT_EQ(person.failures, c.failures);
    }
}


// src/B moved onto dst/B with Replace, then Ctrl+Z: what the move brought goes back to
// src/B, and dst/B keeps its own entries, on one volume as across volumes.
TEST(MergeUndo, CtrlZTakesBackOnlyWhatTheMoveBrought) {
    DualPanes w;
    auto& [dir, l, _] = w;
    for (const bool acrossVolumes : {false, true}) {
        SCOPED_TRACE(acrossVolumes ? "across volumes" : "on one volume");
        const QString rel = w.NextCase();
        std::optional<testsupport::Tmpfs> volume;
        if (acrossVolumes && !volume.emplace(dir, rel + "/dst", 8 << 20).ok) GTEST_SKIP() << volume->why.toStdString();
        dir.WriteFile(rel + "/src/B/moved.txt", "moved");
        dir.WriteFile(rel + "/src/B/same.txt", "new");
        dir.WriteFile(rel + "/src/B/sub/deep.txt", "deep");
        dir.WriteFile(rel + "/src/B/sub/new/n.txt", "n");
        dir.WriteFile(rel + "/dst/B/keep.txt", "keep");
        dir.WriteFile(rel + "/dst/B/same.txt", "old");
        dir.WriteFile(rel + "/dst/B/sub/mine.txt", "mine");
        filerequests::ShowPanes(l, dir(rel + "/src"), dir(rel + "/dst"));
        filerequests::ClickPath(l.View().LeftOutline(), dir(rel + "/src/B"));

        Person person;
        CutAndPaste(l);
        Settle();
        ASSERT_EQ(person.asked, QStringList({"An item named \"B\" already exists in \"dst\""}));
        ASSERT_EQ(Tree(dir(rel + "/dst")), QStringList({"B/", "B/keep.txt=keep", "B/moved.txt=moved", "B/same.txt=new", "B/sub/", "B/sub/deep.txt=deep",
                                                        "B/sub/mine.txt=mine", "B/sub/new/", "B/sub/new/n.txt=n"}));
        ASSERT_EQ(Tree(dir(rel + "/src")), QStringList());

        l.Press(Qt::Key_Z, Qt::ControlModifier);
        Settle();
        // The old same.txt was replaced when the move finished: it cannot come back.
        EXPECT_EQ(Tree(dir(rel + "/dst")), QStringList({"B/", "B/keep.txt=keep", "B/sub/", "B/sub/mine.txt=mine"}));
        EXPECT_EQ(Tree(dir(rel + "/src")),
                  QStringList({"B/", "B/moved.txt=moved", "B/same.txt=new", "B/sub/", "B/sub/deep.txt=deep", "B/sub/new/", "B/sub/new/n.txt=n"}));
        EXPECT_TRUE(person.failures.isEmpty()) << person.failures.join(u'\n').toStdString();
    }
}
