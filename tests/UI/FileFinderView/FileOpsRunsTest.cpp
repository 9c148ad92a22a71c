// The delayed panels of file-operation runs: their titles and texts, and Cancel of a Trash run.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>

#include "FileOpsFixture.h"
#include "HeldCopy.h"
#include "WindowHost.h"

using fileopstest::Names;
using fileopstest::Settle;
using testsupport::ReadAll;
using testsupport::TempDir;

namespace {
FileFinderView::NodeList Nodes(const QStringList& paths) { return FileFinderView::NodesForPaths(paths); }

// A view inside a window, so its runs have a window to show panels over.
struct WindowedView {
    QWidget window;
    FileFinderView* view = new FileFinderView(&window);
    WindowedView() {
        window.resize(800, 600);
        view->resize(800, 600);
        window.show();
    }
    QString PanelText(const char* panel, const char* label) {
        QString text;
        testsupport::WaitFor([&] {
            auto* p = window.findChild<QWidget*>(QString::fromLatin1(panel));
            auto* l = p ? p->findChild<QLabel*>(QString::fromLatin1(label)) : nullptr;
            if (l) text = l->text();
            return l != nullptr;
        });
        return text;
    }
};
} // namespace

TEST(FileOpsRuns, PanelTitlesNameOneItemOrCountSeveral) {
    TempDir dir;
    dir.WriteFile("src/a.txt", "a");
    dir.WriteFile("src/b.txt", "b");
    dir.WriteFile("src/F/x.txt", "x");
    dir.MakeDir("Dest");
    dir.WriteFile("Other/a.txt", "old");
    testsupport::ScopedTimingScale fast(0.001);
    // A move within a volume copies no file: its run is held by holding the pool once its
    // conflict is answered, after its plan's task is done.
    std::optional<BusyPool> heldAtPrompt;
    testsupport::ScopedModalResponder replace([&](QDialog&) {
        heldAtPrompt.emplace(platform::WorkPool());
        return int(FileFinderView::ConflictChoice::Replace);
    });
    struct Case {
        std::function<void(FileFinderView&)> start;
        QString title;
    };
    const std::vector<Case> cases = {
        {[&](FileFinderView& v) { v.CopyNodesTo(Nodes({dir("src/a.txt")}), dir("Dest")); }, "Copying \"a.txt\" to \"Dest\"…"},
        {[&](FileFinderView& v) { v.MoveNodesTo(Nodes({dir("src/a.txt"), dir("src/b.txt")}), dir("Other")); },
         "Moving 2 items to \"Other\"…"},
        {[&](FileFinderView& v) { v.DuplicateItems(Nodes({dir("Dest/a.txt")})); }, "Duplicating \"a.txt\"…"},
        // A folder with an entry of its own in the request is one item.
        {[&](FileFinderView& v) { v.CopyNodesTo(Nodes({dir("src/F"), dir("src/F/x.txt")}), dir("Dest")); }, "Copying \"F\" to \"Dest\"…"},
        // A duplicate's title counts the rows picked: which of them another one holds is
        // found by the run's own task, which reads the disk for it.
        {[&](FileFinderView& v) { v.DuplicateItems(Nodes({dir("src/F/x.txt"), dir("src/F")})); }, "Duplicating 2 items…"},
    };
    for (const Case& c : cases) {
        WindowedView w;
        {
            // Held in its first file: a copy or move makes its plan in a task before the run starts.
            testsupport::HeldCopy held([](const QString&, int) { return true; });
            c.start(*w.view);
            EXPECT_EQ(w.PanelText("FileCopyProgressPanel", "TitleLabel"), c.title);
            held.Release();
            heldAtPrompt.reset();
            // The run ends while the hold still exists: its threads leave the hold first.
            Settle();
        }
        Settle();
        EXPECT_EQ(w.window.findChild<QWidget*>("FileCopyProgressPanel"), nullptr) << "the panel goes when the run ends";
    }
    EXPECT_EQ(Names(dir("Dest")), QStringList({"F", "a copy.txt", "a.txt"}));
    EXPECT_EQ(Names(dir("src/F copy")), QStringList({"x.txt"}));
    EXPECT_EQ(Names(dir("Other")), QStringList({"a.txt", "b.txt"}));
    EXPECT_EQ(ReadAll(dir("Other/a.txt")), "a");
}

TEST(FileOpsRuns, CancelStopsATrashRunBeforeTheNextItem) {
    TempDir dir;
    QStringList paths;
    for (int i = 0; i < 10; ++i) paths << dir.WriteFile(QStringLiteral("f/%1.txt").arg(i), "x");
    testsupport::ScopedTimingScale fast(0.001);
    WindowedView w;
    {
        BusyPool held(platform::WorkPool());
        w.view->MoveToTrash(Nodes(paths));
        EXPECT_EQ(w.PanelText("FileOpProgressPanel", "MessageLabel"), "Moving items to Trash…");
        // Cancel before the first item: nothing is trashed, nothing recorded, no prompt.
        auto* cancel = w.window.findChild<QWidget*>("FileOpProgressPanel")->findChild<QPushButton*>("CancelButton");
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    }
    Settle();
    EXPECT_EQ(Names(dir("f")).size(), 10);
    EXPECT_FALSE(w.view->LastFileOperation.has_value());
}
