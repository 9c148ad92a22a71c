// Moving rows to the Trash from a real view: the row selected afterwards, undo, volumes with
// and without a trash, the permanent-delete prompt, and the alerts listing what stayed.
#include <gtest/gtest.h>
#include <unistd.h>

#include "FileOpsFixture.h"
#include "WindowHost.h"
#include "../../app/LaunchedApp.h"
#include "platform/Modal.h"
#include "platform/Trash.h"

using fileopstest::Names;
using fileopstest::Settle;
using panetest::ShownView;
using testsupport::ReadAll;
using testsupport::TempDir;

static testsupport::RequestPrivateMountNamespace kNs;

namespace {
FileFinderView::NodeList Nodes(const QStringList& paths) { return FileFinderView::NodesForPaths(paths); }

using testsupport::Tmpfs;

struct AlertSeen {
    QString message, informative;
    QStringList buttons;
    int style = -1;
    int count = 0;
};

// Every text the run's progress panel shows, in order: looked at before each posted call
// the main thread runs, so each per-item step is seen on its own. Other panels (a folder
// listing's) are told apart by their text.
struct PanelTexts : QObject {
    QWidget* root;
    QString verb;
    QStringList seen;
    PanelTexts(QWidget* r, QString v) : root(r), verb(std::move(v)) { qApp->installEventFilter(this); }
    ~PanelTexts() override { qApp->removeEventFilter(this); }
    QLabel* Label() const {
        for (QWidget* panel : root->findChildren<QWidget*>(QStringLiteral("FileOpProgressPanel"), Qt::FindDirectChildrenOnly))
            if (auto* label = panel->findChild<QLabel*>(QStringLiteral("MessageLabel")); label && label->text().startsWith(verb))
                return label;
        return nullptr;
    }
    QPushButton* Cancel() const {
        QLabel* label = Label();
        return label ? label->parentWidget()->findChild<QPushButton*>(QStringLiteral("CancelButton")) : nullptr;
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MetaCall) return false;
        if (QLabel* label = Label(); label && (seen.isEmpty() || seen.last() != label->text())) seen << label->text();
        return false;
    }
};

// A shown view inside a window: runs show their progress panels over the window.
struct Windowed {
    QWidget window;
    ShownView v;
    Windowed() {
        window.resize(800, 500);
        v.view.setParent(&window);
        v.view.show();
        window.show();
    }
};

// Starts a run with the work pool held until its delayed panel shows, so every item's text
// reaches the panel.
void StartHeld(const PanelTexts& panel, const std::function<void()>& start) {
    BusyPool held(platform::WorkPool());
    start();
    EXPECT_TRUE(testsupport::WaitFor([&] { return panel.Label() != nullptr; }));
}

testsupport::ScopedModalResponder AnswerAlerts(AlertSeen& seen, int code) {
    return testsupport::ScopedModalResponder([&seen, code](QDialog& d) {
        auto& alert = dynamic_cast<platform::ModalAlert&>(d);
        ++seen.count;
        seen.message = alert.MessageText();
        seen.informative = alert.InformativeText();
        seen.buttons = alert.ButtonTitles();
        seen.style = alert.Style();
        return code;
    });
}
} // namespace

TEST(TrashOps, BottomRowSelectsTheRowAboveAndUndoBringsItBack) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    dir.WriteFile("f/b.txt", "b");
    dir.WriteFile("f/c.txt", "c");
    dir.WriteFile("f/d.txt", "d");
    Windowed w;
    ShownView& v = w.v;
    ASSERT_TRUE(v.Load(dir("f")));
    ASSERT_EQ(v.Names(), QStringList({"..", "a.txt", "b.txt", "c.txt", "d.txt"}));
    PanelTexts texts(&w.window, "Moving");
    StartHeld(texts, [&] { v.view.MoveToTrash(Nodes({dir("f/b.txt"), dir("f/c.txt"), dir("f/d.txt")})); });
    Settle();
    EXPECT_EQ(texts.seen, QStringList({"Moving items to Trash…", "Moving item 1 of 3 to Trash…", "Moving item 2 of 3 to Trash…",
                                       "Moving item 3 of 3 to Trash…"}));
    EXPECT_EQ(v.Names(), QStringList({"..", "a.txt"}));
    ASSERT_EQ(v.Selected(), std::vector<int>{1});
    ASSERT_TRUE(v.view.LastFileOperation && v.view.LastFileOperation->FromTrash);
    const auto pairs = v.view.LastFileOperation->Pairs;
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].first, dir("f/b.txt"));
    EXPECT_TRUE(pairs[0].second.startsWith(platform::HomeTrashPath() + "/files/"));
    const QString info = platform::HomeTrashPath() + "/info/" + platform::FileName(pairs[0].second) + ".trashinfo";
    EXPECT_TRUE(platform::Exists(info));

    v.view.UndoLastFileOp();
    Settle();
    EXPECT_EQ(ReadAll(dir("f/b.txt")), "b");
    EXPECT_EQ(ReadAll(dir("f/c.txt")), "c");
    EXPECT_EQ(ReadAll(dir("f/d.txt")), "d");
    EXPECT_FALSE(platform::Exists(pairs[0].second));
    EXPECT_FALSE(platform::Exists(info)) << "undo removes the .trashinfo";
    EXPECT_EQ(v.Names(), QStringList({"..", "a.txt", "b.txt", "c.txt", "d.txt"}));
}

TEST(TrashOps, NonUtf8NameTrashedAndUndone) {
    TempDir dir;
    const QString item = dir.WriteFileBytes("na\xefve\xff.txt", "bytes");
    ShownView v;
    v.view.MoveToTrash(Nodes({item}));
    Settle();
    EXPECT_FALSE(platform::Exists(item));
    v.view.UndoLastFileOp();
    Settle();
    EXPECT_EQ(ReadAll(item), "bytes");
}

TEST(TrashOps, VolumeWithItsOwnTrashFolder) {
    TempDir dir;
    Tmpfs vol(dir, "vol");
    if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
    const QString trash = dir.MakeDir("vol/.Trash-" + QString::number(::getuid()));
    const QString item = dir.WriteFile("vol/doc.txt", "doc");
    ShownView v;
    AlertSeen seen;
    auto responder = AnswerAlerts(seen, platform::kFirstButtonReturn);
    v.view.MoveToTrash(Nodes({item}));
    Settle();
    EXPECT_EQ(seen.count, 0);
    EXPECT_EQ(ReadAll(trash + "/files/doc.txt"), "doc");
    v.view.UndoLastFileOp();
    Settle();
    EXPECT_EQ(ReadAll(item), "doc");
    EXPECT_FALSE(platform::Exists(trash + "/info/doc.txt.trashinfo"));
}

TEST(TrashOps, VolumeWithoutTrashOffersPermanentDeletion) {
    TempDir dir;
    Tmpfs vol(dir, "vol");
    if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
    // The per-user trash name is taken by a file: no trash can be had on this volume.
    dir.WriteFile("vol/.Trash-" + QString::number(::getuid()), "");
    const QString one = dir.WriteFile("vol/one.txt", "1");
    Windowed w;
    ShownView& v = w.v;
    ASSERT_TRUE(v.Load(vol.path));
    AlertSeen seen;
    {
        auto responder = AnswerAlerts(seen, platform::kFirstButtonReturn + 1);   // Cancel
        v.view.MoveToTrash(Nodes({one}));
        Settle();
    }
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.message, "\"one.txt\" can't be moved to the Trash.");
    EXPECT_EQ(seen.informative, "The volume doesn't have a Trash. Do you want to delete it permanently? This can't be undone.");
    EXPECT_EQ(seen.buttons, QStringList({"Delete", "Cancel"}));
    EXPECT_EQ(seen.style, platform::Critical);
    EXPECT_EQ(ReadAll(one), "1") << "Cancel deletes nothing";
    EXPECT_FALSE(v.view.LastFileOperation.has_value());

    // Cancel pressed on the run's panel while it still shows: its items were tried, but the
    // run ends without asking, and nothing is deleted.
    dir.WriteFile("vol/two.txt", "2");
    {
        AlertSeen after;
        auto responder = AnswerAlerts(after, platform::kFirstButtonReturn);   // Delete, if ever asked
        PanelTexts panel(&w.window, "Moving");
        {
            BusyPool held(platform::WorkPool());
            v.view.MoveToTrash(Nodes({one, dir("vol/two.txt")}));
            ASSERT_TRUE(testsupport::WaitFor([&] { return panel.Cancel() != nullptr; }));
        }
        // The pool has finished the run; its completion waits for the main thread.
        panel.Cancel()->click();
        Settle();
        EXPECT_EQ(after.count, 0);
        EXPECT_EQ(ReadAll(one), "1");
        EXPECT_EQ(ReadAll(dir("vol/two.txt")), "2");
    }

    dir.WriteFile("vol/F/three.txt", "3");
    {
        auto responder = AnswerAlerts(seen, platform::kFirstButtonReturn);   // Delete
        v.view.MoveToTrash(Nodes({one, dir("vol/two.txt"), dir("vol/F")}));
        Settle();
    }
    EXPECT_EQ(seen.message, "3 items can't be moved to the Trash.");
    EXPECT_EQ(seen.informative, "The volume doesn't have a Trash. Do you want to delete them permanently? This can't be undone.");
    EXPECT_EQ(Names(vol.path), QStringList({".Trash-" + QString::number(::getuid())}));
}

TEST(TrashOps, PermanentDeleteKeepsTheUndoRecordAndNeverFollowsLinks) {
    TempDir dir;
    dir.WriteFile("src/m.txt", "m");
    dir.MakeDir("dst");
    const QString keep = dir.WriteFile("keep/k.txt", "k");
    dir.Symlink(dir("keep"), "gone/link");
    Windowed w;
    ShownView& v = w.v;
    v.view.MoveNodesTo(Nodes({dir("src/m.txt")}), dir("dst"));
    Settle();
    dir.WriteFile("old1.txt", "1");
    dir.WriteFile("old2/x.txt", "2");
    PanelTexts texts(&w.window, "Deleting");
    StartHeld(texts, [&] { v.view.PermanentlyDelete({dir("gone"), dir("old1.txt"), dir("old2")}); });
    Settle();
    EXPECT_EQ(texts.seen, QStringList({"Deleting items…", "Deleting item 1 of 3…", "Deleting item 2 of 3…", "Deleting item 3 of 3…"}));
    EXPECT_FALSE(platform::Exists(dir("gone")));
    EXPECT_FALSE(platform::Exists(dir("old1.txt")));
    EXPECT_FALSE(platform::Exists(dir("old2")));
    EXPECT_EQ(ReadAll(keep), "k");
    ASSERT_TRUE(v.view.LastFileOperation.has_value());
    v.view.UndoLastFileOp();
    Settle();
    EXPECT_EQ(ReadAll(dir("src/m.txt")), "m");
}

namespace {
// Every alert of a run, answered as a person would: Delete in the no-Trash prompt, OK in
// the failure list.
struct Alert {
    QString message, informative;
    QStringList buttons;
    int style = -1;
};
struct AlertTrail {
    std::vector<Alert> alerts;
    testsupport::ScopedModalResponder responder{[this](QDialog& d) {
        auto& alert = dynamic_cast<platform::ModalAlert&>(d);
        alerts.push_back({alert.MessageText(), alert.InformativeText(), alert.ButtonTitles(), alert.Style()});
        return platform::kFirstButtonReturn;
    }};
};

// Selects the left pane's rows of these paths (expanded rows included) and gives it the focus.
void SelectPaths(launched::Launched& l, const QStringList& paths) {
    FileFinderView::FileOutlineView* outline = l.View().LeftOutline();
    auto rowOf = [outline](const QString& path) {
        for (int r = 0; r < outline->NumberOfRows(); ++r)
            if (const auto node = outline->ItemAtRow(r); node && !node->IsParentLink && node->Path() == path) return r;
        return -1;
    };
    std::vector<int> rows;
    for (const QString& p : paths) {
        ASSERT_TRUE(testsupport::WaitFor([&] { return rowOf(p) >= 0; })) << p.toStdString();
        rows.push_back(rowOf(p));
    }
    outline->setFocus();
    outline->SelectRows(rows);
}

void ExpandPath(launched::Launched& l, const QString& folder) {
    FileFinderView::FileOutlineView* outline = l.View().LeftOutline();
    for (int r = 0; r < outline->NumberOfRows(); ++r)
        if (const auto node = outline->ItemAtRow(r); node && !node->IsParentLink && node->Path() == folder) {
            outline->ExpandItem(node.get());
            return;
        }
    ADD_FAILURE() << "no row " << folder.toStdString();
}

void ExpectFailureAlert(const Alert& a, const QString& message, const QString& line) {
    EXPECT_EQ(a.message, message);
    EXPECT_EQ(a.informative, line);
    EXPECT_EQ(a.style, platform::Warning);
    EXPECT_EQ(a.buttons, QStringList({"OK"}));
}
} // namespace

// An item on a read-only volume cannot go to the Trash: the run trashes the others and ends
// with one warning that names it and says why. Put Back onto a name taken again says so too.
TEST(TrashOps, ItemsThatStayAreListedAndPutBackReportsATakenName) {
    TempDir dir;
    const QString ok = dir.WriteFile("top/ok.txt", "ok");
    Tmpfs ro(dir, "top/ro");
    if (!ro.ok) GTEST_SKIP() << ro.why.toStdString();
    const QString stuck = dir.WriteFile("top/ro/stuck.txt", "stuck");
    ASSERT_TRUE(ro.MakeReadOnly());
    launched::Launched l(dir("top"));
    ExpandPath(l, ro.path);
    SelectPaths(l, {ok, stuck});
    AlertTrail trail;
    l.Press(Qt::Key_Backspace, Qt::ControlModifier);
    Settle();
    EXPECT_FALSE(platform::Exists(ok));
    EXPECT_EQ(ReadAll(stuck), "stuck");
    ASSERT_EQ(trail.alerts.size(), 1u);
    ExpectFailureAlert(trail.alerts[0], "Some items couldn't be moved to the Trash.", "stuck.txt: " + platform::ErrorText(EROFS));

    // ok.txt's name is taken again before Put Back: the new file stays, the trashed one too.
    dir.WriteFile("top/ok.txt", "new");
    trail.alerts.clear();
    l.Press(Qt::Key_Z, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(ReadAll(ok), "new");
    ASSERT_EQ(trail.alerts.size(), 1u);
    ExpectFailureAlert(trail.alerts[0], "Some items couldn't be put back.", "ok.txt: " + platform::ErrorText(EEXIST));
}

// On a volume without a Trash the Delete key offers permanent deletion; a folder holding a
// read-only volume cannot be deleted whole, nor one holding a folder the user made
// read-only (which is never opened up), and the end alert says which and why.
TEST(TrashOps, ItemsThatCannotBeDeletedAreListed) {
    if (!testsupport::PermissionsEnforced()) GTEST_SKIP() << "permission bits are not enforced for this user";
    TempDir dir;
    Tmpfs vol(dir, "vol");
    if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
    dir.WriteFile("vol/.Trash-" + QString::number(::getuid()), "");
    const QString gone = dir.WriteFile("vol/gone.txt", "gone");
    Tmpfs inner(dir, "vol/F/ro");
    if (!inner.ok) GTEST_SKIP() << inner.why.toStdString();
    const QString kept = dir.WriteFile("vol/F/ro/kept.txt", "kept");
    ASSERT_TRUE(inner.MakeReadOnly());
    const QString inside = dir.WriteFile("vol/G/locked/inside.txt", "inside");
    const QString locked = dir("vol/G/locked");
    ASSERT_TRUE(testsupport::Chmod(locked, 0555));
    launched::Launched l(vol.path);
    SelectPaths(l, {gone, dir("vol/F"), dir("vol/G")});
    AlertTrail trail;
    l.Press(Qt::Key_Delete);
    Settle();
    EXPECT_FALSE(platform::Exists(gone));
    EXPECT_EQ(ReadAll(kept), "kept");
    EXPECT_EQ(ReadAll(inside), "inside");
    const auto lockedStatus = platform::Stat(locked, false);
    ASSERT_TRUE(lockedStatus.has_value());
    EXPECT_EQ(lockedStatus->mode & 07777, 0555u);
    ASSERT_EQ(trail.alerts.size(), 2u);
    EXPECT_EQ(trail.alerts[0].message, "3 items can't be moved to the Trash.");
    ExpectFailureAlert(trail.alerts[1], "Some items couldn't be deleted.",
                       "F: " + kept + ": " + platform::ErrorText(EROFS) + "\nG: " + inside + ": " + platform::ErrorText(EACCES));
}

// On a volume whose Trash works, an item the system refuses to move (a folder the user made
// read-only cannot take a new "..", a file inside a read-only folder cannot leave it) is
// no reason to offer permanent deletion: the run trashes what it can and lists the refused
// items with the system's reason, and nothing of theirs is deleted. Picked by the pointer,
// removed with the Delete key.
TEST(TrashOps, ARefusedMoveIsAFailureWithItsReasonNotAVolumeWithoutTrash) {
    if (!testsupport::PermissionsEnforced()) GTEST_SKIP() << "permission bits are not enforced for this user";
    TempDir dir;
    Tmpfs vol(dir, "vol");
    if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
    const QString other = dir.WriteFile("vol/other.txt", "other");
    const QString inside = dir.WriteFile("vol/locked/sub/f.txt", "inside");
    const QString inner = dir.WriteFile("vol/ro/inner.txt", "inner");
    ASSERT_TRUE(testsupport::Chmod(dir("vol/locked"), 0555));
    ASSERT_TRUE(testsupport::Chmod(dir("vol/ro"), 0555));
    launched::Launched l(vol.path);
    FileFinderView::FileOutlineView* outline = l.View().LeftOutline();
    ASSERT_TRUE(testsupport::WaitFor([&] { return l.Rows() == QStringList({"..", "locked", "other.txt", "ro"}); }));
    // ro opened in place with the Right key, then the three rows picked with Ctrl held.
    launched::ClickRow(outline, "ro");
    l.Press(Qt::Key_Right);
    ASSERT_TRUE(testsupport::WaitFor([&] { return l.Rows().contains("inner.txt"); }));
    launched::ClickRow(outline, "locked");
    launched::ClickRow(outline, "other.txt", Qt::ControlModifier);
    launched::ClickRow(outline, "inner.txt", Qt::ControlModifier);
    ASSERT_EQ(launched::SelectedNames(outline), QStringList({"locked", "other.txt", "inner.txt"}));
    AlertTrail trail;
    l.Press(Qt::Key_Delete);
    Settle();
    EXPECT_FALSE(platform::Exists(other));
    EXPECT_EQ(ReadAll(vol.path + "/.Trash-" + QString::number(::getuid()) + "/files/other.txt"), "other");
    EXPECT_EQ(ReadAll(inside), "inside");
    EXPECT_EQ(ReadAll(inner), "inner");
    ASSERT_EQ(trail.alerts.size(), 1u);
    const QString denied = platform::ErrorText(EACCES);
    ExpectFailureAlert(trail.alerts[0], "Some items couldn't be moved to the Trash.", "locked: " + denied + "\ninner.txt: " + denied);
}
