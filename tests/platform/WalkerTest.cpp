/*
 * Tests the parallel directory walker by building small trees in a temporary folder and walking
 * them with a Recorder visitor. The Recorder writes each entry as "relative path:type:depth" into
 * a set, so the order of visits does not matter, and it takes a mutex because several workers call
 * it at once. The expected sets are built with the D, F and L helpers. The cases cover recursive
 * and flat walks, folders the visitor declines, wide trees and one huge folder split across
 * workers, unreadable folders, stopping and a missing root. The last case climbs a DirStack back
 * up through ".." after a folder has been moved.
 */
#include "platform/Path.h"
#include "platform/Walker.h"
#include "TestSupport.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <set>

using testsupport::TempDir;

namespace {

// Records every entry as "relative path:type:depth" and the folders that failed.
class Recorder : public platform::WalkVisitor {
public:
    // An empty descend means every folder is entered; otherwise its answer becomes Visit's return
    // value, which decides whether a folder's contents are walked.
    explicit Recorder(std::string root, std::function<bool(const platform::WalkEntry&)> descend = {})
        : root_(std::move(root)), descend_(std::move(descend)) {}
    // Rebuilds the full path and strips the root and its separator, so root "/tmp/t" and entry
    // "x/b.txt" under it record "x/b.txt". This relies on each reported dirPath starting with the
    // root bytes given to the constructor.
    bool Visit(int worker, const platform::WalkEntry& e) override {
        std::string path(e.dirPath);
        platform::AppendPathComponent(path, e.name);
        std::lock_guard lock(mutex_);
        // Worker indices are collected so tests can check that none reaches the thread count.
        workers.insert(worker);
        seen.insert(path.substr(root_.size() + 1) + ":" + std::to_string(int(e.type)) + ":" + std::to_string(e.depth));
        return descend_ ? descend_(e) : true;
    }
    // Stores the raw path bytes and errno, so tests compare them against Bytes(...) and EACCES.
    void FolderFailed(std::string_view path, int err) override {
        std::lock_guard lock(mutex_);
        failed.push_back({std::string(path), err});
    }
    std::set<std::string> seen;
    std::set<int> workers;
    std::vector<std::pair<std::string, int>> failed;
private:
    std::mutex mutex_;
    std::string root_;
    std::function<bool(const platform::WalkEntry&)> descend_;
};

// Converts a path to the byte form the walker reports, so the root prefix length in Visit matches.
std::string Bytes(const QString& s) { return *platform::EncodePath(s); }
std::string Entry(const std::string& rel, int type, int depth) { return rel + ":" + std::to_string(type) + ":" + std::to_string(depth); }
// D, F and L use the dirent type constants, the same integers Visit writes from e.type.
std::string D(const std::string& rel, int depth) { return Entry(rel, DT_DIR, depth); }
std::string F(const std::string& rel, int depth) { return Entry(rel, DT_REG, depth); }
std::string L(const std::string& rel, int depth) { return Entry(rel, DT_LNK, depth); }

} // namespace

// Entries directly under the root have depth 0. The link x/y/up points back to x, yet it appears
// only as a DT_LNK entry at depth 2 with nothing beneath it, so a link is never entered. The
// second walk reuses the options with recursive off and sees only the two top entries.
TEST(Walker, VisitsEverythingOnceWithDepthsAndNeverFollowsLinks) {
    TempDir t;
    t.WriteFile("a.txt");
    t.WriteFile("x/b.txt");
    t.WriteFile("x/y/c.txt");
    t.Symlink(t("x"), "x/y/up");
    Recorder r(Bytes(t.Path()));
    platform::WalkOptions options;
    options.threads = 4;
    int err = 0;
    ASSERT_TRUE(platform::Walk(t.Path(), r, options, &err));
    EXPECT_EQ(r.seen, (std::set<std::string>{F("a.txt", 0), D("x", 0), F("x/b.txt", 1), D("x/y", 1), F("x/y/c.txt", 2),
                                             L("x/y/up", 2)}));
    EXPECT_TRUE(r.failed.empty());

    Recorder flat(Bytes(t.Path()));
    options.recursive = false;
    ASSERT_TRUE(platform::Walk(t.Path(), flat, options));
    EXPECT_EQ(flat.seen, (std::set<std::string>{F("a.txt", 0), D("x", 0)}));
}

TEST(Walker, VisitorDecidesWhichFoldersToEnter) {
    TempDir t;
    t.WriteFile("keep/k.txt");
    t.WriteFile("skip/s.txt");
    Recorder r(Bytes(t.Path()), [](const platform::WalkEntry& e) { return e.name != "skip"; });
    ASSERT_TRUE(platform::Walk(t.Path(), r, {}));
    EXPECT_EQ(r.seen, (std::set<std::string>{D("keep", 0), F("keep/k.txt", 1), D("skip", 0)}));
}

// Builds 40 top folders with 10 subfolders each and one file per subfolder, 840 entries in all.
// Five rounds give differing thread interleavings a chance to lose or duplicate an entry.
TEST(Walker, WideTreeOnSeveralWorkersFindsEverythingOnce) {
    TempDir t;
    std::set<std::string> expected;
    for (int a = 0; a < 40; ++a) {
        // Appended piece by piece: GCC 12 warns falsely about operator+ chains here (-Wrestrict).
        std::string dir = "d";
        dir += std::to_string(a);
        expected.insert(D(dir, 0));
        for (int b = 0; b < 10; ++b) {
            std::string sub = dir;
            sub += "/s";
            sub += std::to_string(b);
            expected.insert(D(sub, 1));
            t.WriteFile(QString::fromStdString(sub + "/f"));
            expected.insert(F(sub + "/f", 2));
        }
    }
    platform::WalkOptions options;
    options.threads = 6;
    // With threads set to 6, WalkThreads reports 6, so worker indices must stay within 0..5.
    EXPECT_EQ(platform::WalkThreads(options), 6);
    for (int round = 0; round < 5; ++round) {
        Recorder r(Bytes(t.Path()));
        ASSERT_TRUE(platform::Walk(t.Path(), r, options));
        EXPECT_EQ(r.seen, expected);
        // The set is sorted, so rbegin is the highest worker index seen.
        EXPECT_LE(*r.workers.rbegin(), 5);
    }
}

// One folder with 5000 files and 20 subfolders tests that a single large listing is handed out to
// several workers. The highest worker index must stay at 3 or below for 4 threads, in both flat
// and recursive walks.
TEST(Walker, BigFolderIsSharedOutAmongWorkers) {
    TempDir t;
    std::set<std::string> top, all;
    for (int i = 0; i < 5000; ++i) {
        std::string name = "f";
        name += std::to_string(i);
        t.WriteFile(QString::fromStdString(name));
        top.insert(F(name, 0));
    }
    for (int i = 0; i < 20; ++i) {
        std::string dir = "d";
        dir += std::to_string(i);
        t.WriteFile(QString::fromStdString(dir + "/inner"));
        top.insert(D(dir, 0));
        all.insert(F(dir + "/inner", 1));
    }
    all.insert(top.begin(), top.end());
    platform::WalkOptions options;
    options.threads = 4;
    for (bool recursive : {false, true}) {
        options.recursive = recursive;
        Recorder r(Bytes(t.Path()));
        ASSERT_TRUE(platform::Walk(t.Path(), r, options));
        EXPECT_EQ(r.seen, recursive ? all : top);
        EXPECT_LE(*r.workers.rbegin(), 3);
    }
}

TEST(Walker, FailingSubfolderIsReportedAndSkipped) {
    // When permission bits are not enforced for this user (for example a superuser), mode 0 would
    // not make the folder unreadable.
    if (!testsupport::PermissionsEnforced()) GTEST_SKIP() << "permission bits are not enforced for this user";
    TempDir t;
    t.WriteFile("locked/hidden.txt");
    t.WriteFile("open/seen.txt");
    // Mode 0 makes opening "locked" fail while its own entry is still listed in the root.
    testsupport::Chmod(t("locked"), 0);
    Recorder r(Bytes(t.Path()));
    const bool ok = platform::Walk(t.Path(), r, {});
    // The permissions are restored before any assertion, because a failing ASSERT returns early
    // and TempDir must still be able to delete the tree.
    testsupport::Chmod(t("locked"), 0700);
    // A failure below the root is reported through FolderFailed and skipped; Walk itself still
    // succeeds.
    EXPECT_TRUE(ok);
    EXPECT_EQ(r.seen, (std::set<std::string>{D("locked", 0), D("open", 0), F("open/seen.txt", 1)}));
    ASSERT_EQ(r.failed.size(), 1u);
    EXPECT_EQ(r.failed[0].first, Bytes(t("locked")));
    EXPECT_EQ(r.failed[0].second, EACCES);

    // When the root itself cannot be opened, Walk returns false and reports the errno through err.
    testsupport::Chmod(t("locked"), 0);
    Recorder root(Bytes(t("locked")));
    int err = 0;
    EXPECT_FALSE(platform::Walk(t("locked"), root, {}, &err));
    testsupport::Chmod(t("locked"), 0700);
    EXPECT_EQ(err, EACCES);
}

// The tree holds 100 entries (50 folders, 50 files). Stop is requested on the 10th visit, so fewer
// than 100 visits shows the walk ended early with ECANCELED. A missing root then gives ENOENT.
TEST(Walker, StopsWhenAsked) {
    TempDir t;
    for (int i = 0; i < 50; ++i) t.WriteFile(QStringLiteral("d%1/f").arg(i));
    std::stop_source stop;
    std::atomic<int> visits{0};
    class Stopper : public platform::WalkVisitor {
    public:
        Stopper(std::stop_source& s, std::atomic<int>& n) : s_(s), n_(n) {}
        bool Visit(int, const platform::WalkEntry&) override {
            // The atomic pre-increment lets exactly one concurrent visit see 10, so stop is
            // requested once.
            if (++n_ == 10) s_.request_stop();
            return true;
        }
    private:
        std::stop_source& s_;
        std::atomic<int>& n_;
    } visitor(stop, visits);
    platform::WalkOptions options;
    options.stop = stop.get_token();
    int err = 0;
    EXPECT_FALSE(platform::Walk(t.Path(), visitor, options, &err));
    EXPECT_EQ(err, ECANCELED);
    EXPECT_LT(visits.load(), 100);
    // Default options carry no stop token, so the error comes from the missing root alone.
    EXPECT_FALSE(platform::Walk(t("missing"), visitor, {}, &err));
    EXPECT_EQ(err, ENOENT);
}

// Climbing back into a folder whose descriptor was given up goes through "..": it must be
// the very folder left, so a folder moved elsewhere meanwhile stops the climb.
TEST(DirStack, ClimbsBackThroughClosedFoldersAndNoticesAMovedOne) {
    TempDir dir;
    dir.MakeDir("a/b/c/d");
    dir.MakeDir("elsewhere");
    for (const bool move : {false, true}) {
        // The depth passed to DirStack limits how many descriptors stay open.
        platform::DirStack stack(1);   // only the deepest folder keeps its descriptor
        ASSERT_TRUE(stack.Push(platform::OpenDirectory(dir("a"))));
        for (const char* name : {"b", "c", "d"})
            ASSERT_TRUE(stack.Push(platform::UniqueFd(::openat(stack.Top(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC))));
        if (move) {
            // Moves c, with d inside it, while the stack still believes c sits under b.
            ASSERT_EQ(::rename(dir("a/b/c").toUtf8().constData(), dir("elsewhere/c").toUtf8().constData()), 0);
        }
        EXPECT_TRUE(stack.Pop());   // back in c, reopened through d's ".."
        if (!move) {
            EXPECT_TRUE(stack.Pop());
            EXPECT_TRUE(stack.Pop());
            // a is the one folder left after three pops, so the size is 1.
            EXPECT_EQ(stack.Size(), 1u);
            continue;
        }
        errno = 0;
        // c's ".." now leads to "elsewhere" rather than b, so the climb reports ESTALE and the
        // stack is emptied.
        EXPECT_FALSE(stack.Pop()) << "c's \"..\" is elsewhere now, not b";
        EXPECT_EQ(errno, ESTALE);
        EXPECT_TRUE(stack.Empty());
    }
}
