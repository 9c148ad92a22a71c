#include "platform/FolderWatcher.h"
#include "platform/Path.h"
#include "TestSupport.h"

#include <atomic>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

using platform::FolderWatcher;
using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

std::string B(const QString& p) { return *platform::EncodePath(p); }

struct Counted {
    std::atomic<int> calls{0};
    std::unique_ptr<FolderWatcher> watcher;
    explicit Counted(const QString& folder) {
        int err = 0;
        watcher = FolderWatcher::Create(folder, [this] { ++calls; }, &err);
        EXPECT_TRUE(watcher) << platform::ErrorText(err).toStdString();
    }
};

// Each change made directly inside the watched folder reaches the callback.
TEST(FolderWatcher, ReportsChangesOfTheFolderEntries) {
    TempDir dir;
    dir.WriteFile(QStringLiteral("a.txt"), "one");
    dir.WriteFile(QStringLiteral("old.txt"));
    dir.WriteFile(QStringLiteral("gone.txt"));
    struct Case { const char* what; std::function<void()> change; };
    const std::vector<Case> cases = {
        {"create", [&] { dir.WriteFile(QStringLiteral("new.txt")); }},
        {"rewrite", [&] { dir.WriteFile(QStringLiteral("a.txt"), "two"); }},
        {"rename", [&] { ::rename(B(dir("old.txt")).c_str(), B(dir("renamed.txt")).c_str()); }},
        {"delete", [&] { ::unlink(B(dir("gone.txt")).c_str()); }},
        {"mkdir", [&] { dir.MakeDir(QStringLiteral("sub")); }},
        {"touch", [&] { testsupport::SetMTime(dir("a.txt"), 1000000000); }},
    };
    for (const auto& c : cases) {
        Counted w(dir.Path());
        c.change();
        EXPECT_TRUE(WaitFor([&] { return w.calls > 0; })) << c.what;
    }
}

// Not recursive: a change inside a subfolder is not a change of the folder.
TEST(FolderWatcher, IgnoresChangesInsideSubfolders) {
    TempDir dir;
    const QString sub = dir.MakeDir(QStringLiteral("sub"));
    TempDir marker;
    Counted parent(dir.Path());
    Counted inner(sub);
    Counted fence(marker.Path());
    dir.WriteFile(QStringLiteral("sub/file.txt"), "x");
    ASSERT_TRUE(WaitFor([&] { return inner.calls > 0; }));
    // Events are read in order from one queue: once the fence has fired, anything the
    // parent would have received has been delivered.
    marker.WriteFile(QStringLiteral("fence"));
    ASSERT_TRUE(WaitFor([&] { return fence.calls > 0; }));
    EXPECT_EQ(parent.calls, 0);
}

// Two watchers of one folder share the kernel's watch: dropping one keeps the other.
TEST(FolderWatcher, WatchersOfOneFolderAreIndependent) {
    TempDir dir;
    Counted first(dir.Path());
    auto second = std::make_unique<Counted>(dir.Path());
    dir.WriteFile(QStringLiteral("a"));
    ASSERT_TRUE(WaitFor([&] { return first.calls > 0 && second->calls > 0; }));
    second.reset();
    const int before = first.calls;
    dir.WriteFile(QStringLiteral("b"));
    EXPECT_TRUE(WaitFor([&] { return first.calls > before; }));
}

// After destruction the callback never runs, even with events already queued.
TEST(FolderWatcher, DestroyedWatcherStaysSilent) {
    TempDir dir;
    TempDir fenceDir;
    auto calls = std::make_shared<std::atomic<int>>(0);
    int err = 0;
    auto w = FolderWatcher::Create(dir.Path(), [calls] { ++*calls; }, &err);
    ASSERT_TRUE(w);
    for (int i = 0; i < 20; ++i) dir.WriteFile(QStringLiteral("f%1").arg(i));
    w.reset();
    const int atReset = *calls;
    Counted fence(fenceDir.Path());
    fenceDir.WriteFile(QStringLiteral("x"));
    ASSERT_TRUE(WaitFor([&] { return fence.calls > 0; }));
    EXPECT_EQ(*calls, atReset);
}

// Catching up hands on every change made before it, whichever thread reads the events: when
// it returns, the callback has had each of them with a batch number no greater than its own.
// Numbers grow from batch to batch.
TEST(FolderWatcher, CatchingUpHandsOnEveryChangeMadeBefore) {
    TempDir dir;
    std::mutex mutex;
    std::vector<uint64_t> batches;
    int err = 0;
    auto w = FolderWatcher::Create(dir.Path(), [&](uint64_t batch) {
        std::lock_guard lock(mutex);
        batches.push_back(batch);
    }, &err);
    ASSERT_TRUE(w);
    uint64_t last = 0;
    for (int i = 0; i < 200; ++i) {
        dir.WriteFile(QStringLiteral("f%1").arg(i));
        const uint64_t caughtUp = w->CatchUp();
        std::lock_guard lock(mutex);
        ASSERT_FALSE(batches.empty()) << "change " << i << " not handed on";
        EXPECT_GE(caughtUp, batches.back()) << "change " << i;
        EXPECT_GT(batches.back(), last) << "change " << i << " handed on with an old number";
        last = batches.back();
        batches.clear();
    }
}

TEST(FolderWatcher, RefusesWhatIsNoFolder) {
    TempDir dir;
    const QString file = dir.WriteFile(QStringLiteral("plain.txt"));
    int err = 0;
    EXPECT_FALSE(FolderWatcher::Create(dir("missing"), [] {}, &err));
    EXPECT_EQ(err, ENOENT);
    EXPECT_FALSE(FolderWatcher::Create(file, [] {}, &err));
    EXPECT_EQ(err, ENOTDIR);
}

// The shown folder being deleted is a change too (the pane then lists nothing).
TEST(FolderWatcher, ReportsTheFolderItselfGoingAway) {
    TempDir dir;
    const QString shown = dir.MakeDir(QStringLiteral("shown"));
    Counted w(shown);
    ASSERT_EQ(::rmdir(B(shown).c_str()), 0);
    EXPECT_TRUE(WaitFor([&] { return w.calls > 0; }));
}

// A watcher whose folder is gone waits in the parent for the name to come back, sharing
// the parent's watch with a watcher of the parent itself: either may go first without
// taking the watch from the other, and a folder of another name is no news to it.
TEST(FolderWatcher, AFolderGoneIsAwaitedInItsParent) {
    for (const bool parentWatcherGoesFirst : {true, false}) {
        SCOPED_TRACE(parentWatcherGoesFirst);
        TempDir dir;
        const QString shown = dir.MakeDir(QStringLiteral("shown"));
        auto parent = std::make_unique<Counted>(dir.Path());
        Counted w(shown);
        ASSERT_EQ(::rmdir(B(shown).c_str()), 0);
        ASSERT_TRUE(WaitFor([&] { return w.calls > 0 && parent->calls > 0; }));
        EXPECT_FALSE(w.watcher->Rearm()) << "nothing at the path";
        const int seenParent = parent->calls;
        if (parentWatcherGoesFirst) parent.reset();
        w.calls = 0;
        dir.MakeDir(QStringLiteral("other"));
        if (!parentWatcherGoesFirst) {
            // Once a later change has reached the parent's watcher, the earlier one has
            // been handed to every watcher it concerns.
            ASSERT_TRUE(WaitFor([&] { return parent->calls > seenParent; }));
            const int seen = parent->calls;
            dir.WriteFile(QStringLiteral("note.txt"));
            ASSERT_TRUE(WaitFor([&] { return parent->calls > seen; }));
            EXPECT_EQ(w.calls, 0) << "a folder of another name is no news";
        }
        dir.MakeDir(QStringLiteral("shown"));
        ASSERT_TRUE(WaitFor([&] { return w.calls > 0; })) << "the name came back";
        EXPECT_TRUE(w.watcher->Rearm());
        if (!parentWatcherGoesFirst) {
            // Rearmed, it leaves the parent's watch to the parent's watcher.
            const int before = parent->calls;
            dir.WriteFile(QStringLiteral("note2.txt"));
            EXPECT_TRUE(WaitFor([&] { return parent->calls > before; }));
        }
        w.calls = 0;
        dir.WriteFile(QStringLiteral("shown/inside.txt"));
        EXPECT_TRUE(WaitFor([&] { return w.calls > 0; })) << "the new folder is watched";
    }
}

// A folder above the watched one deleted or moved away is news too (the folder at the path is
// then another one, or none); the wait moves up to the nearest folder that still exists, and
// the path is followed down again when it is made again. Other names up there are no news.
TEST(FolderWatcher, FoldersAboveAreFollowed) {
    struct Case { const char* name; std::vector<const char*> gone; };
    const Case cases[] = {
        {"parent moved away", {"a/b"}},
        {"grandparent moved away", {"a"}},
        {"parent deleted", {"a/b"}},
        {"parent, then grandparent deleted", {"a/b", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool moved = std::string(c.name).find("moved") != std::string::npos;
        TempDir dir;
        const QString shown = dir.MakeDir(QStringLiteral("a/b/c"));
        Counted w(shown);
        TempDir fenceDir;
        Counted fence(fenceDir.Path());
        const auto quiet = [&] {
            // Events are read in order from one queue: once the fence has fired, anything
            // before it has been delivered.
            const int seen = fence.calls;
            fenceDir.WriteFile(QStringLiteral("f%1").arg(seen));
            return WaitFor([&] { return fence.calls > seen; });
        };
        dir.MakeDir(QStringLiteral("a/other"));
        dir.MakeDir(QStringLiteral("a/b/other"));
        ASSERT_TRUE(quiet());
        EXPECT_EQ(w.calls, 0) << "another name above is no news";

        for (const char* step : c.gone) {
            w.calls = 0;
            const QString gone = dir(QString::fromUtf8(step));
            if (moved) ASSERT_EQ(::rename(B(gone).c_str(), B(gone + QStringLiteral(".old")).c_str()), 0);
            else ASSERT_TRUE(testsupport::RemoveTree(gone).isEmpty());
            ASSERT_TRUE(WaitFor([&] { return w.calls > 0; })) << step << " went unheard";
            EXPECT_FALSE(w.watcher->Rearm()) << "nothing at the path";
        }
        ASSERT_TRUE(quiet());
        w.calls = 0;
        dir.MakeDir(QStringLiteral("a/b/c"));
        ASSERT_TRUE(WaitFor([&] { return w.calls > 0; })) << "the path was made again";
        EXPECT_TRUE(w.watcher->Rearm());
        w.calls = 0;
        dir.WriteFile(QStringLiteral("a/b/c/inside.txt"));
        EXPECT_TRUE(WaitFor([&] { return w.calls > 0; })) << "the new folder is watched";
        // What was moved away is no longer followed.
        if (moved) {
            ASSERT_TRUE(quiet());
            w.calls = 0;
            const QString step = QString::fromUtf8(c.gone.front());
            dir.WriteFile(step + QStringLiteral(".old") + QStringLiteral("a/b/c").mid(step.size()) + QStringLiteral("/stale.txt"));
            ASSERT_TRUE(quiet());
            EXPECT_EQ(w.calls, 0) << "a change in the old folder";
        }
    }
}

TEST(FolderWatcher, WatchesFoldersWithNonUtf8Names) {
    TempDir dir;
    const QString file = dir.WriteFileBytes("caf\xe9/x.txt");
    const QString folder = platform::ParentPath(file);
    Counted w(folder);
    EXPECT_EQ(w.watcher->Folder(), folder);
    ::unlink(B(file).c_str());
    EXPECT_TRUE(WaitFor([&] { return w.calls > 0; }));
}

} // namespace
