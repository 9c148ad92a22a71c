/*
 * Exercises the copy engine's calls against real trees on disk: name choice with UniquePath and
 * CopyName, single files, folders, moves, measuring, deleting, refusals and batches through
 * TransferItems. Each test builds a tree in a TempDir, sometimes on a small Tmpfs volume, and runs
 * one operation with a Progress. The Progress report, token and cancelAfterFile callbacks inject
 * stops, deletions or listings while the copy runs. Afterwards the test checks target and source
 * on disk. Several tests repeat under each of testsupport::kNamingRoutes, calling Look from report
 * and expecting TookPlace to be true afterwards.
 */
#include "UI/FileFinderView/CopyEngine.h"

#include "TestSupport.h"
#include "platform/Path.h"

#include <gtest/gtest.h>
#include <QThread>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <dirent.h>
#include "platform/Dispatch.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace copyengine;
using testsupport::ReadAll;
using testsupport::TempDir;

// Static, so it is constructed before any test body runs and lasts for the whole process.
static testsupport::RequestPrivateMountNamespace kNs;
// Copies follow the umask; it is read once, so it is set before anything runs.
static const mode_t kTestUmask = (::umask(022), mode_t(022));

namespace {

// Turns a QString path into the raw byte path that the POSIX calls below take, by dereferencing
// EncodePath's result.
std::string B(const QString& p) { return *platform::EncodePath(p); }

// Deterministic content: byte i is (i*31 + seed) & 0xFF. Byte 0 is seed, byte 1 is seed+31, and so
// on. Different seeds give different bytes for the same length, so a copy taken from the wrong
// source shows up.
QByteArray Pattern(qsizetype n, char seed = 0) {
    QByteArray d(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) d[i] = char((i * 31 + seed) & 0xFF);
    return d;
}

// lstat reports the entry itself, so a link's own mode is read and not its target's. The mask
// keeps setuid, setgid and sticky bits as well as rwx. The zero-initialised stat makes an
// unreadable path come out as 0.
unsigned ModeOf(const QString& p) {
    struct stat st {};
    ::lstat(B(p).c_str(), &st);
    return st.st_mode & 07777;
}

// A umask can only be read by setting it, so it is set to 022 and then put straight back to the
// value returned.
mode_t Umask() {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
}

// One captured call of Progress::report: bytes done and total, files done and total, and the name
// passed with them.
struct Report {
    int64_t done, total;
    int32_t files, totalFiles;
    QString name;
};

using testsupport::Tmpfs;

} // namespace

namespace {
// The names in a folder right now.
std::set<std::string> Listing(const QString& folder) {
    std::vector<platform::DirEntry> entries;
    platform::ReadDirectory(folder, entries);
    std::set<std::string> names;
    // A set, so listings compare equal whatever order the directory returns them in.
    for (const auto& e : entries) names.insert(e.name);
    return names;
}
} // namespace

TEST(UniquePath, FollowsTheCopyNamingTable) {
    struct Case { QString name; QStringList taken; QString expected; };
    // The expected names go name, "name copy", then "name copy 3"; no "copy 2" is ever produced.
    // Only the part after the last dot counts as the extension, so archive.tar.gz keeps ".gz".
    // ".profile" has an empty base, and a trailing dot is dropped, so "notes." gives "notes copy".
    const std::vector<Case> cases = {
        {"report.pdf", {}, "report.pdf"},
        {"report.pdf", {"report.pdf"}, "report copy.pdf"},
        {"report.pdf", {"report.pdf", "report copy.pdf"}, "report copy 3.pdf"},
        {"report.pdf", {"report.pdf", "report copy.pdf", "report copy 3.pdf"}, "report copy 4.pdf"},
        {"Photos", {"Photos/"}, "Photos copy"},
        {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar copy.gz"},
        {".profile", {".profile"}, " copy.profile"},
        {"notes.", {"notes."}, "notes copy"},
        {"a.txt", {"a.txt/", "a copy.txt"}, "a copy 3.txt"},   // folders and files are both taken
    };
    for (const auto& c : cases) {
        TempDir dir;
        // A fresh TempDir per case, so names made by earlier cases do not count as taken. A
        // trailing slash in taken means a folder, made without the slash.
        for (const QString& t : c.taken) t.endsWith(u'/') ? (void)dir.MakeDir(t.chopped(1)) : (void)dir.WriteFile(t);
        EXPECT_EQ(UniquePath(dir.Path(), c.name), dir(c.expected)) << c.name.toStdString();
    }
}

TEST(UniquePath, ABrokenLinkTakesItsName) {
    TempDir dir;
    // The link points to a name that does not exist, so a check that followed links would see
    // a.txt as free. The expected "a copy.txt" shows the link itself occupies the name.
    dir.Symlink(dir("missing"), "a.txt");
    EXPECT_EQ(UniquePath(dir.Path(), "a.txt"), dir("a copy.txt"));
}

TEST(UniquePath, EveryCopyNameOfTheLongestNamesFitsAndTheSearchEnds) {
    for (int length : {250, 255}) {
        TempDir dir;
        // length-6 'n' bytes plus the six-byte tail give exactly length bytes: 244 + 6 = 250 and
        // 249 + 6 = 255.
        std::string raw(size_t(length - 6), 'n');
        raw += "\xc3\xa9.bin";   // "é" right where " copy" has to cut
        ASSERT_EQ(raw.size(), size_t(length));
        const QString src = dir.WriteFileBytes(raw, "data");
        const QString name = platform::FileName(src);
        // Duplicate: the copy of a name that fills the limit gets a shortened base.
        const QString target = UniquePath(dir.Path(), name);
        // The copy name must be cut in bytes so it stays within 255, without splitting the
        // two-byte character. The test still requires it to end with " copy.bin".
        const std::string made = B(platform::FileName(target));
        EXPECT_LE(made.size(), 255u);
        EXPECT_TRUE(made.ends_with(" copy.bin")) << made;
        Progress p;
        auto r = CopyItem(src, target, p);
        EXPECT_TRUE(r.complete);
        EXPECT_EQ(ReadAll(target), "data");
        // After CopyItem made the " copy" name, the next free one is CopyName(name, 3) joined to
        // the folder. This is the "copy 3" step of the table, shortened the same way.
        EXPECT_EQ(UniquePath(dir.Path(), name), platform::JoinPath(dir.Path(), CopyName(name, 3)));
        // Keep Both onto the taken name itself: the engine's own search for a free name ends.
        r = CopyFileWithProgress(src, src, p);
        EXPECT_TRUE(r.complete);
        // Target equal to the source: the name and its " copy" form are both taken by now, so the
        // engine's own search ends at the copy-3 name, still within 255 bytes.
        EXPECT_TRUE(B(platform::FileName(r.target)).ends_with(" copy 3.bin"));
        EXPECT_LE(B(platform::FileName(r.target)).size(), 255u);
    }
}

TEST(CopyFile, KeepBothAfterARaceCountsOnFromTheCopyNameItWasGiven) {
    TempDir dir;
    const QString src = dir.WriteFile("src/same.bin", "new");
    dir.WriteFile("dst/same.bin", "first");
    // The pane chose "same copy.bin"; someone took that name before the copy started.
    dir.WriteFile("dst/same copy.bin", "raced");
    Progress p;
    // The target handed in is already a copy name and it is taken. The engine counts on from it to
    // "same copy 3.bin" rather than appending another " copy".
    const auto r = CopyFileWithProgress(src, dir("dst/same copy.bin"), p);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.target, dir("dst/same copy 3.bin"));
    EXPECT_EQ(ReadAll(dir("dst/same copy 3.bin")), "new");
    EXPECT_EQ(ReadAll(dir("dst/same copy.bin")), "raced");
}

TEST(CopyFile, ReportsEveryStepAndCopiesTheBytes) {
    TempDir dir;
    const QByteArray data = Pattern(600000);
    const QString src = dir.WriteFile("big.bin", data);
    std::vector<Report> reports;
    Progress p;
    // The caller supplies the totals; every report echoes totalBytes back as its total.
    p.totalBytes = 600000;
    p.totalFiles = 1;
    p.report = [&](int64_t d, int64_t t, int32_t f, int32_t tf, const QString& n) { reports.push_back({d, t, f, tf, n}); };
    const auto r = CopyFileWithProgress(src, dir("out.bin"), p);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.target, dir("out.bin"));
    EXPECT_EQ(ReadAll(dir("out.bin")), data);
    // Four reports: one at 0 before any byte, one after each 262144-byte chunk (262144, 524288),
    // and a last one at 600000 for the remaining 75712 bytes.
    ASSERT_EQ(reports.size(), 4u);
    const int64_t expected[] = {0, 262144, 524288, 600000};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reports[i].done, expected[i]);
        // files is already 1 in the report at 0 bytes, so it counts the file under way, not only
        // finished ones.
        EXPECT_EQ(reports[i].files, 1);
        EXPECT_EQ(reports[i].total, 600000);
        EXPECT_EQ(reports[i].name, "big.bin");
    }
}

TEST(CopyFile, NewFilesNeverGetMorePermissionThanTheSource) {
    TempDir dir;
    const QString priv = dir.WriteFile("private.txt", "secret");
    testsupport::Chmod(priv, 0600);
    const QString open = dir.WriteFile("open.sh", "x");
    testsupport::Chmod(open, 0777);
    Progress p;
    CopyFileWithProgress(priv, dir("a"), p);
    CopyFileWithProgress(open, dir("b"), p);
    // 0600 & ~022 stays 0600. 0777 becomes 0755. A copy never has a permission bit its source
    // lacks.
    EXPECT_EQ(ModeOf(dir("a")), 0600u);
    EXPECT_EQ(ModeOf(dir("b")), 0777u & ~Umask());
}

TEST(CopyFile, CancelInTheMiddleOfALargeFileRemovesThePartialTarget) {
    // Runs once per naming route. Look is called from report so the route's check sees the folder
    // mid-copy, and TookPlace is expected true afterwards.
    for (const auto& route : testsupport::kNamingRoutes) {
        SCOPED_TRACE(route.name);
        testsupport::ScopedNamingRoute scoped(route);
        TempDir dir;
        // Four full chunks plus 17 bytes, so reports are still due after the stop at two chunks.
        const QByteArray data = Pattern(4 * 262144 + 17);
        const QString src = dir.WriteFile("big.bin", data);
        std::stop_source stop;
        Progress p;
        p.token = stop.get_token();
        p.report = [&](int64_t done, int64_t, int32_t, int32_t, const QString&) {
            scoped.Look(dir.Path());
            // Asks to stop once 2*262144 bytes are done. The copy must throw OperationCancelled
            // and leave no out.bin, while the source is untouched.
            if (done >= 2 * 262144) stop.request_stop();
        };
        EXPECT_THROW(CopyFileWithProgress(src, dir("out.bin"), p), OperationCancelled);
        EXPECT_TRUE(scoped.TookPlace());
        EXPECT_FALSE(platform::Exists(dir("out.bin")));
        EXPECT_EQ(ReadAll(src), data);

        // With Replace the old target stays whole when the new copy is cancelled.
        dir.WriteFile("old.bin", "old content");
        std::stop_source stop2;
        p.token = stop2.get_token();
        // Stops after the first nonzero report, so the new content is only partly written when
        // Replace is cancelled.
        p.report = [&](int64_t done, int64_t, int32_t, int32_t, const QString&) { if (done > 0) stop2.request_stop(); };
        EXPECT_THROW(CopyFileWithProgress(src, dir("old.bin"), p, {Existing::Replace, false}), OperationCancelled);
        EXPECT_EQ(ReadAll(dir("old.bin")), "old content");
        std::vector<platform::DirEntry> left;
        platform::ReadDirectory(dir.Path(), left);
        // Only big.bin and old.bin remain, so nothing made for the cancelled Replace survives
        // under any name.
        EXPECT_EQ(left.size(), 2u) << "no temporary file stays behind";
    }
}

TEST(CopyFile, TakenTargetsAreNeverWrittenThroughOrOverwritten) {
    TempDir dir;
    const QString outside = dir.WriteFile("outside.txt", "keep me");
    const QString src = dir.WriteFile("src/a.txt", "new");
    dir.MakeDir("dst");
    // dst/a.txt is a link to a file outside dst, and writing through it would change outside.txt.
    dir.Symlink(outside, "dst/a.txt");
    Progress p;
    // Keep Both: the name was taken meanwhile, so the copy gets the next free name.
    auto r = CopyFileWithProgress(src, dir("dst/a.txt"), p);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.target, dir("dst/a copy.txt"));
    EXPECT_EQ(ReadAll(outside), "keep me");
    // Replace onto a symlink replaces the link itself, never the file it points to.
    r = CopyFileWithProgress(src, dir("dst/a.txt"), p, {Existing::Replace, false});
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(ReadAll(outside), "keep me");
    // Stat with false inspects the entry itself: after Replace, a.txt is a regular file holding
    // the new bytes, no longer the link.
    EXPECT_FALSE(platform::Stat(dir("dst/a.txt"), false)->isSymlink);
    EXPECT_EQ(ReadAll(dir("dst/a.txt")), "new");
}

TEST(CopyDir, CopiesFilesFirstKeepsLinksAndSkipsSpecialFiles) {
    TempDir dir;
    dir.WriteFile("src/z.txt", "z");
    dir.WriteFile("src/sub/deep/d.txt", "d");
    dir.WriteFile("src/.hidden", "h");
    const QString outside = dir.WriteFile("outside/o.txt", "o");
    // A link to a folder outside the source tree. The copy must recreate the link, not copy
    // outside/ into dst.
    dir.Symlink(dir("outside"), "src/linkdir");
    // A FIFO is neither file, folder nor link. The copy skips it, logs its name and reports the
    // result as incomplete.
    ASSERT_EQ(::mkfifo(B(dir("src/fifo")).c_str(), 0644), 0);
    std::vector<QString> order;
    Progress p;
    // Records each distinct name in order, collapsing the repeated reports a file makes while its
    // chunks go.
    p.report = [&](int64_t, int64_t, int32_t, int32_t, const QString& n) { if (order.empty() || order.back() != n) order.push_back(n); };
    testsupport::LogCapture log;
    const auto r = CopyDirWithProgress(dir("src"), dir("dst"), p);
    EXPECT_FALSE(r.complete) << "the FIFO was skipped";
    EXPECT_EQ(ReadAll(dir("dst/z.txt")), "z");
    EXPECT_EQ(ReadAll(dir("dst/.hidden")), "h");
    EXPECT_EQ(ReadAll(dir("dst/sub/deep/d.txt")), "d");
    EXPECT_TRUE(platform::Stat(dir("dst/linkdir"), false)->isSymlink);
    EXPECT_FALSE(platform::Exists(dir("dst/fifo")));
    EXPECT_TRUE(log.Contains("fifo"));
    // d.txt is two levels down, so it comes last only if each folder's own files are copied before
    // any of its subfolders.
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), "d.txt") << "subfolders come after the folder's own files";
}

TEST(CopyDir, NewFoldersAndFilesFollowTheUmask) {
    // A small tree, finished by the walk, and one past 64 files, finished by the file threads.
    for (const int files : {2, 80}) {
        SCOPED_TRACE(files);
        TempDir dir;
        for (int i = 0; i < files; ++i) dir.WriteFile(QStringLiteral("src/T/f%1.txt").arg(i), "f");
        for (int i = 0; i < 5; ++i) dir.WriteFile(QStringLiteral("src/T/G/g%1.txt").arg(i), "g");
        // Both folders are 0777 in the source. The copies are expected at 0777 minus the umask,
        // 0755 under 022.
        for (const char* open : {"src/T", "src/T/G"}) testsupport::Chmod(dir(open), 0777);
        // g0.txt lies in the subfolder, so its 0666 shows the file path of the copy also masks: it
        // becomes 0644.
        testsupport::Chmod(dir("src/T/G/g0.txt"), 0666);
        dir.MakeDir("dst");
        Progress p;
        ASSERT_TRUE(CopyDirWithProgress(dir("src/T"), dir("dst/T"), p).complete);
        EXPECT_EQ(ModeOf(dir("dst/T")), 0777u & ~kTestUmask);
        EXPECT_EQ(ModeOf(dir("dst/T/G")), 0777u & ~kTestUmask);
        EXPECT_EQ(ModeOf(dir("dst/T/G/g0.txt")), 0666u & ~kTestUmask);
    }
}

TEST(CopyDir, ReplaceMergesIntoTheExistingFolder) {
    TempDir dir;
    dir.WriteFile("src/Photos/a.jpg", "new a");
    dir.WriteFile("src/Photos/sub/b.jpg", "new b");
    dir.WriteFile("dst/Photos/a.jpg", "old a");
    // only-old.jpg exists only in the target; a Replace of a folder merges, so it stays.
    dir.WriteFile("dst/Photos/only-old.jpg", "old only");
    Progress p;
    const auto r = CopyDirWithProgress(dir("src/Photos"), dir("dst/Photos"), p, {Existing::Replace, false});
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(ReadAll(dir("dst/Photos/a.jpg")), "new a");
    EXPECT_EQ(ReadAll(dir("dst/Photos/sub/b.jpg")), "new b");
    EXPECT_EQ(ReadAll(dir("dst/Photos/only-old.jpg")), "old only");
    // Keep Both of a folder onto a taken name makes "Photos copy".
    const auto k = CopyDirWithProgress(dir("src/Photos"), dir("dst/Photos"), p);
    EXPECT_EQ(k.target, dir("dst/Photos copy"));
    EXPECT_EQ(ReadAll(dir("dst/Photos copy/a.jpg")), "new a");
}

TEST(CopyDir, CancelAfterThisFileFinishesTheCurrentFileAtAnyDepth) {
    TempDir dir;
    // first.bin is three chunks, so the request set at its first nonzero report arrives while it
    // is still being copied.
    dir.WriteFile("src/a/b/c/first.bin", Pattern(3 * 262144));
    dir.WriteFile("src/a/b/c/second.bin", "2");
    dir.WriteFile("src/a/b/c/third.bin", "3");
    bool requested = false;
    Progress p;
    p.cancelAfterFile = [&] { return requested; };
    // The request becomes true during whichever file copies first. From then on cancelAfterFile
    // answers true.
    p.report = [&](int64_t done, int64_t, int32_t, int32_t, const QString&) { if (done > 0) requested = true; };
    const auto r = CopyDirWithProgress(dir("src"), dir("dst"), p);
    EXPECT_FALSE(r.complete);
    std::vector<platform::DirEntry> copied;
    platform::ReadDirectory(dir("dst/a/b/c"), copied);
    // Exactly one file arrives, whole. Which one is not fixed, since listing order picks the first
    // file.
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(ReadAll(dir("dst/a/b/c/" + QString::fromStdString(copied[0].name))),
              ReadAll(dir("src/a/b/c/" + QString::fromStdString(copied[0].name))));
}

TEST(CopyDir, SourceVanishingMidOperationLosesNothing) {
    TempDir dir;
    dir.WriteFile("src/a.txt", "a");
    dir.WriteFile("src/b.txt", "b");
    dir.WriteFile("src/c.txt", "c");
    bool removed = false;
    QString gone;
    Progress p;
    p.report = [&](int64_t, int64_t, int32_t, int32_t, const QString& n) {
        // Only the first report acts; later ones return at once.
        if (removed) return;
        removed = true;
        // Whatever is copied first, take away one of the others.
        gone = n == "a.txt" ? "b.txt" : "a.txt";
        ::unlink(B(dir("src/" + gone)).c_str());
    };
    testsupport::LogCapture log;
    const auto r = CopyDirWithProgress(dir("src"), dir("dst"), p);
    // One file could not be read, so the result is incomplete and the log carries the "CopyFile
    // error: " prefix.
    EXPECT_FALSE(r.complete);
    EXPECT_TRUE(log.Contains("CopyFile error: "));
    for (const QString n : {"a.txt", "b.txt", "c.txt"}) {
        // The removed file must not appear in dst, not even as an empty or partial copy.
        if (n == gone) { EXPECT_FALSE(platform::Exists(dir("dst/" + n))); continue; }
        EXPECT_EQ(ReadAll(dir("dst/" + n)), ReadAll(dir("src/" + n)));
        // Makes sure the source still has content, so the equality above compares real data.
        EXPECT_FALSE(ReadAll(dir("src/" + n)).isEmpty());
    }
}

TEST(Measure, CountsBytesAndFilesAndSkipsUnreadableFolders) {
    TempDir dir;
    dir.WriteFile("t/a", QByteArray(10, 'a'));
    dir.WriteFile("t/.h", QByteArray(5, 'h'));
    dir.WriteFile("t/sub/b", QByteArray(7, 'b'));
    dir.WriteFile("t/locked/c", QByteArray(100, 'c'));
    dir.WriteFile("t/zz/d", QByteArray(1, 'd'));
    // A link back to t itself. Measuring counts it as one entry and does not descend, or the walk
    // would never end.
    dir.Symlink(dir("t"), "t/loop");
    // Mode 0 makes locked unreadable where modes are enforced, so its 100 bytes are left out.
    testsupport::Chmod(dir("t/locked"), 0);
    const Totals t = MeasureDirectory(dir("t"), {});
    // Where modes are not enforced locked is read too, so the exact totals are checked only when
    // they are.
    if (testsupport::PermissionsEnforced()) {
        // 10 + 5 + 7 + 1 = 23 bytes from a, .h, sub/b and zz/d; the link adds to the file count
        // but no bytes.
        EXPECT_EQ(t.bytes, 23);
        EXPECT_EQ(t.files, 5);   // four files and the link
    }
    std::stop_source stop;
    stop.request_stop();
    // A token already stopped makes MeasureDirectory throw instead of returning totals.
    EXPECT_THROW(MeasureDirectory(dir("t"), stop.get_token()), OperationCancelled);
}

TEST(Refusal, TargetsThatWouldDestroyTheirOwnSource) {
    TempDir dir;
    dir.WriteFile("Folder/sub/x.txt", "x");
    dir.WriteFile("f.txt", "f");
    dir.Symlink(dir("Folder/sub"), "alias");
    // A non-empty reason means the pair is refused; a file onto its own path is refused.
    EXPECT_FALSE(RefusalReason(dir("f.txt"), dir("f.txt"), {}).isEmpty());
    // A folder into its own subtree is refused, also when the path reaches the subtree through a
    // link (alias leads to Folder/sub).
    EXPECT_FALSE(RefusalReason(dir("Folder"), dir("Folder/sub/Folder"), {}).isEmpty());
    EXPECT_FALSE(RefusalReason(dir("Folder"), dir("alias/Folder"), {}).isEmpty());
    // A target found in the third argument's list is refused; with a different path in the list,
    // the same target passes.
    EXPECT_FALSE(RefusalReason(dir("f.txt"), dir("Folder/f.txt"), {dir("Folder/f.txt")}).isEmpty());
    EXPECT_TRUE(RefusalReason(dir("f.txt"), dir("Folder/f.txt"), {dir("Folder/g.txt")}).isEmpty());
    // Moving a subfolder out to a sibling name destroys nothing and passes.
    EXPECT_TRUE(RefusalReason(dir("Folder/sub"), dir("Folder2"), {}).isEmpty());
}

TEST(Move, SameVolumeRenamesWithoutReplacing) {
    TempDir dir;
    dir.WriteFile("a/x.txt", "moving");
    dir.WriteFile("b/x.txt", "already here");
    Progress p;
    // Keep Both on a same-volume move: the existing x.txt stays as it was and the moved file takes
    // "x copy.txt". The source name is gone.
    auto r = MoveItem(dir("a/x.txt"), dir("b/x.txt"), Existing::KeepBoth, p, "Move error: ");
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.target, dir("b/x copy.txt"));
    EXPECT_EQ(ReadAll(dir("b/x.txt")), "already here");
    EXPECT_EQ(ReadAll(dir("b/x copy.txt")), "moving");
    EXPECT_FALSE(platform::Exists(dir("a/x.txt")));

    dir.WriteFile("a/y.txt", "new y");
    dir.WriteFile("b/y.txt", "old y");
    // Replace: the moved file takes the name and the old y.txt is replaced.
    r = MoveItem(dir("a/y.txt"), dir("b/y.txt"), Existing::Replace, p, "Move error: ");
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(ReadAll(dir("b/y.txt")), "new y");
    EXPECT_FALSE(platform::Exists(dir("a/y.txt")));

    // A folder moved with Replace onto a folder merges into it, then its source goes.
    dir.WriteFile("a/F/new.txt", "new");
    dir.WriteFile("a/F/both.txt", "from a");
    dir.WriteFile("b/F/old.txt", "old");
    dir.WriteFile("b/F/both.txt", "from b");
    // both.txt exists on both sides and ends up with the moved content; old.txt, only in the
    // target, stays.
    r = MoveItem(dir("a/F"), dir("b/F"), Existing::Replace, p, "Move error: ");
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(ReadAll(dir("b/F/new.txt")), "new");
    EXPECT_EQ(ReadAll(dir("b/F/old.txt")), "old");
    EXPECT_EQ(ReadAll(dir("b/F/both.txt")), "from a");
    EXPECT_FALSE(platform::Exists(dir("a/F")));
}

TEST(Move, NonUtf8NamesSurviveCopyAndMove) {
    TempDir dir;
    // A name that is not valid UTF-8. The target's raw bytes are compared through B, so any change
    // to the name would show.
    const std::string raw = std::string("caf\xe9-\xff.txt");
    const QString src = dir.WriteFileBytes("src/" + raw, "bytes");
    dir.MakeDir("dst");
    const QString name = platform::FileName(src);
    Progress p;
    auto r = CopyItem(src, platform::JoinPath(dir("dst"), name), p);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(B(r.target), B(dir("dst")) + "/" + raw);
    EXPECT_EQ(ReadAll(r.target), "bytes");
    // Moving into the parent, where the name is free, keeps the raw bytes unchanged.
    r = MoveItem(src, platform::JoinPath(dir.Path(), name), Existing::KeepBoth, p, "Move error: ");
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(B(r.target), B(dir.Path()) + "/" + raw);
    EXPECT_FALSE(platform::Exists(src));
}

TEST(Delete, NeverFollowsALinkOutOfTheTree) {
    TempDir dir;
    dir.WriteFile("keep/precious.txt", "p");
    dir.WriteFile("tree/a/b.txt", "b");
    // Links to a folder and a file outside the tree. DeleteTree must remove the links themselves
    // and leave keep/ whole.
    dir.Symlink(dir("keep"), "tree/a/link");
    dir.Symlink(dir("keep/precious.txt"), "tree/filelink");
    QString why;
    // why receives the reason when DeleteTree returns false; it is streamed into the failure
    // message.
    EXPECT_TRUE(DeleteTree(dir("tree"), {}, &why)) << why.toStdString();
    EXPECT_FALSE(platform::Exists(dir("tree")));
    EXPECT_EQ(ReadAll(dir("keep/precious.txt")), "p");
    // A link given directly is removed as a link.
    dir.Symlink(dir("keep"), "direct");
    EXPECT_TRUE(DeleteTree(dir("direct"), {}, &why));
    EXPECT_EQ(ReadAll(dir("keep/precious.txt")), "p");
}

TEST(Volumes, FullDestinationKeepsEveryByteOfTheSource) {
    for (const auto& route : testsupport::kNamingRoutes) {
        SCOPED_TRACE(route.name);
        testsupport::ScopedNamingRoute scoped(route);
        TempDir dir;
        // A 1 << 20 byte volume; the 3 << 20 byte source cannot fit.
        Tmpfs vol(dir, "small", 1 << 20);
        // Tests that need a volume skip, giving why, when it cannot be made.
        if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
        const QByteArray data = Pattern(3 << 20);
        const QString src = dir.WriteFile("src/big.bin", data);
        dir.WriteFile("src/tiny.txt", "tiny");
        testsupport::LogCapture log;
        // A full destination stops the operation: the item is taken away and is the one line.
        Progress p;
        p.report = [&](int64_t, int64_t, int32_t, int32_t, const QString&) { scoped.Look(vol.path); };
        // Running out of space ends the copy with OperationCancelled, like a cancel.
        EXPECT_THROW(CopyFileWithProgress(src, vol.path + "/big.bin", p), OperationCancelled);
        EXPECT_TRUE(scoped.TookPlace());
        EXPECT_TRUE(Listing(vol.path).empty()) << "the partial target is removed, under any name";
        EXPECT_TRUE(log.Contains("CopyFile error: "));
        // p.failures was never set here, so the call itself filled it in, and it is expected Full.
        ASSERT_TRUE(p.failures && p.failures->Full());
        EXPECT_EQ(p.failures->Lines(), QStringList({"big.bin: " + platform::ErrorText(ENOSPC)}));
        // A move that cannot copy everything keeps its whole source.
        dir.WriteFile("src/a-small.txt", "small");
        Progress move;
        // The move copies across volumes first. The copy cannot finish, so nothing of the source
        // may be deleted.
        EXPECT_THROW(MoveItem(dir("src"), vol.path + "/src", Existing::KeepBoth, move, "Move error: "), OperationCancelled);
        EXPECT_TRUE(Listing(vol.path).empty()) << "the partial target of the failed move is removed";
        // The failure line names the top item, src, not the file inside it that filled the volume.
        EXPECT_EQ(move.failures->Lines(), QStringList({"src: " + platform::ErrorText(ENOSPC)}));
        EXPECT_EQ(ReadAll(src), data);
        EXPECT_EQ(ReadAll(dir("src/tiny.txt")), "tiny");
    }
}

TEST(Volumes, CrossVolumeMoveKeepsModesAndTimesAndDeletesTheSourceLast) {
    TempDir dir;
    Tmpfs vol(dir, "other", 64 << 20);
    if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
    const QByteArray data = Pattern(700000);
    dir.WriteFile("src/Folder/big.bin", data);
    dir.WriteFile("src/Folder/sub/script.sh", "#!/bin/sh\n");
    // A relative link; the move must keep it a link.
    dir.Symlink("big.bin", "src/Folder/link");
    testsupport::Chmod(dir("src/Folder/sub/script.sh"), 0750);
    testsupport::Chmod(dir("src/Folder/sub"), 0711);
    // Seconds and nanoseconds; the copy must keep the nanoseconds too.
    testsupport::SetMTime(dir("src/Folder/big.bin"), 1000000000, 123);
    // Dates past 2262 and before 1970 move as they are (the disk here may not keep 2300).
    testsupport::SetMTime(dir.WriteFile("src/Folder/sub/1960.txt"), -315619200, 5);
    testsupport::SetMTime(dir.WriteFile("src/Folder/2300.txt"), 10428091200, 7);
    // Read back from the source, so the copy is compared with whatever value the disk stored.
    const platform::FileTime far = platform::Stat(dir("src/Folder/2300.txt"))->mtime;
    // Set after 1960.txt was written into sub, since adding an entry changes a folder's time.
    testsupport::SetMTime(dir("src/Folder/sub"), 1100000000);
    const QString file = dir.WriteFile("src/single.txt", "one");
    testsupport::Chmod(file, 0604);
    Progress p;
    auto r = MoveItem(dir("src/Folder"), vol.path + "/Folder", Existing::KeepBoth, p, "Move error: ");
    EXPECT_TRUE(r.complete);
    EXPECT_FALSE(platform::Exists(dir("src/Folder")));
    EXPECT_EQ(ReadAll(vol.path + "/Folder/big.bin"), data);
    EXPECT_EQ(platform::Stat(vol.path + "/Folder/big.bin")->mtime, (platform::FileTime{1000000000, 123}));
    EXPECT_EQ(platform::Stat(vol.path + "/Folder/sub")->mtime, (platform::FileTime{1100000000, 0}));
    EXPECT_EQ(platform::Stat(vol.path + "/Folder/sub/1960.txt")->mtime, (platform::FileTime{-315619200, 5}));
    EXPECT_EQ(platform::Stat(vol.path + "/Folder/2300.txt")->mtime, far);
    EXPECT_EQ(ModeOf(vol.path + "/Folder/sub/script.sh"), 0750u);
    EXPECT_EQ(ModeOf(vol.path + "/Folder/sub"), 0711u);
    EXPECT_TRUE(platform::Stat(vol.path + "/Folder/link", false)->isSymlink);
    // 700000 bytes of big.bin plus the 10 of "#!/bin/sh\n". The other files are empty and the link
    // adds no bytes.
    EXPECT_EQ(p.doneBytes, 700000 + 10);
    r = MoveItem(file, vol.path + "/single.txt", Existing::KeepBoth, p, "Move error: ");
    EXPECT_TRUE(r.complete);
    // A single file moved across volumes keeps its mode, 0604.
    EXPECT_EQ(ModeOf(vol.path + "/single.txt"), 0604u);
    EXPECT_FALSE(platform::Exists(file));
}

TEST(Volumes, CrossVolumeMoveWithAVanishingFileKeepsTheRestOfTheSource) {
    TempDir dir;
    Tmpfs vol(dir, "other", 16 << 20);
    if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
    dir.WriteFile("src/F/a.txt", "a");
    dir.WriteFile("src/F/b.txt", "b");
    bool removed = false;
    QString gone;
    Progress p;
    p.report = [&](int64_t, int64_t, int32_t, int32_t, const QString& n) {
        // Reports with an empty name are ignored, so the deletion waits for a report naming a file
        // inside F.
        if (removed || n.isEmpty()) return;
        removed = true;
        gone = n == "a.txt" ? "b.txt" : "a.txt";
        ::unlink(B(dir("src/F/" + gone)).c_str());
    };
    const auto r = MoveItem(dir("src/F"), vol.path + "/F", Existing::KeepBoth, p, "Move error: ");
    // One file's copy failed, so the move is incomplete and must not remove its source.
    EXPECT_FALSE(r.complete);
    const QString kept = gone == "a.txt" ? "b.txt" : "a.txt";
    // kept.left(1) is "a" or "b", the content written for that file.
    EXPECT_EQ(ReadAll(dir("src/F/" + kept)), kept.left(1).toUtf8()) << "the source stays when the copy was not whole";
}

TEST(Volumes, CancelAfterThisFileInACrossVolumeMoveLeavesNoFolderThereAndTheSourceWhole) {
    TempDir dir;
    Tmpfs vol(dir, "other", 16 << 20);
    if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
    // Asked during a file with more files after it in its folder, and during the only file
    // of a subfolder with another subfolder after it.
    struct Case { const char* name; QStringList askDuring; };
    const Case cases[] = {
        {"a file with others after it", {"a.txt", "b.txt"}},
        {"the last file of a subfolder", {"c.txt", "d.txt"}},
    };
    // The same dir serves both cases; the files are written again each round, and the source must
    // come back whole each time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.WriteFile("src/F/a.txt", "a");
        dir.WriteFile("src/F/b.txt", "b");
        dir.WriteFile("src/F/one/c.txt", "c");
        dir.WriteFile("src/F/two/d.txt", "d");
        bool requested = false;
        Progress p;
        // Set by the caller here, before the move starts.
        p.failures = std::make_shared<FailureList>();
        p.cancelAfterFile = [&] { return requested; };
        // The first of the names to start: listing order decides which one that is.
        p.report = [&](int64_t, int64_t, int32_t, int32_t, const QString& n) { if (c.askDuring.contains(n)) requested = true; };
        const auto r = MoveItem(dir("src/F"), vol.path + "/F", Existing::KeepBoth, p, "Move error: ");
        EXPECT_TRUE(requested);
        EXPECT_FALSE(r.complete);
        // The partial copy on the other volume is removed rather than left under the name F.
        EXPECT_TRUE(Listing(vol.path).empty());
        EXPECT_EQ(Listing(dir("src/F")), (std::set<std::string>{"a.txt", "b.txt", "one", "two"}));
        EXPECT_EQ(ReadAll(dir("src/F/one/c.txt")), "c");
        EXPECT_EQ(ReadAll(dir("src/F/two/d.txt")), "d");
    }
}

namespace {

// One GiB in bytes, the length of the two large sparse layouts.
constexpr qint64 kGiB = qint64(1) << 30;

// A sparse fixture: its length and where it holds data, the rest holes.
struct SparseLayout {
    const char* what;
    qint64 size;
    // Pairs of an offset and the bytes written there.
    std::vector<std::pair<qint64, QByteArray>> data;
};

std::vector<SparseLayout> SparseLayouts() {
    // 1 GiB with data at 5 MiB and 700 MiB and a hole up to the end. 1 GiB with data at offset 0
    // and in its last 200000 bytes. 16 MiB with two 300000-byte runs at 1 MiB and 10 MiB.
    return {{"ends in a hole", kGiB, {{5 << 20, Pattern(300000, 1)}, {700 << 20, Pattern((1 << 20) + 12345, 2)}}},
            {"starts and ends in data", kGiB, {{0, Pattern(100000, 3)}, {kGiB - 200000, Pattern(200000, 4)}}},
            // Small enough that reserving its whole length would succeed on the volume.
            {"16 MiB", 16 << 20, {{1 << 20, Pattern(300000, 5)}, {10 << 20, Pattern(300000, 6)}}}};
}

} // namespace

// Sparse files copy onto a 64 MiB volume on every road into a copy (1 GiB ones too): the
// holes stay holes, count as done bytes, and the copy ends where the source ends.
TEST(Sparse, HolesStayHolesOnEveryRoute) {
    TempDir dir;
    Tmpfs vol(dir, "vol", 64 << 20);
    if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
    // A second volume, so one road moves across volumes.
    Tmpfs other(dir, "other", 64 << 20);
    ASSERT_TRUE(other.ok);
    // The four ways a copy is made: a duplicate beside the source, Replace onto an existing file,
    // a file inside a copied folder, and a move to the other volume.
    enum Road { Duplicate, Replace, InAFolder, MoveAcrossVolumes };
    const char* roadNames[] = {"duplicate", "replace", "in a folder", "move across volumes"};
    for (const auto& naming : testsupport::kNamingRoutes) {
        testsupport::ScopedNamingRoute scoped(naming);
        for (const SparseLayout& layout : SparseLayouts()) {
            const QString expected = vol.path + "/expected.img";
            // expected.img, written with the same layout, is the reference for the byte
            // comparison.
            testsupport::WriteSparseFile(expected, layout.size, layout.data);
            for (Road road : {Duplicate, Replace, InAFolder, MoveAcrossVolumes}) {
                SCOPED_TRACE(std::string(naming.name) + ", " + layout.what + ", " + roadNames[road]);
                // For InAFolder the item is folder F, which holds disk.img; otherwise the item is
                // disk.img itself.
                const QString item = road == InAFolder ? vol.path + "/F" : vol.path + "/disk.img";
                const QString src = road == InAFolder ? item + "/disk.img" : item;
                testsupport::WriteSparseFile(src, layout.size, layout.data);
                // Replace's target is a real file, old.img, with other content. WriteFile returns
                // its path.
                const QString target = road == Duplicate  ? vol.path + "/disk copy.img"
                                       : road == Replace  ? dir.WriteFile("vol/old.img", "old content")
                                       : road == InAFolder ? vol.path + "/F copy"
                                                           : other.path + "/disk.img";
                // Blocks the source really uses. The copy may use at most 512 more, far below the
                // 1 GiB length, so holes must stay holes.
                const qint64 sourceBlocks = testsupport::AllocatedBlocks(src);
                Progress p;
                // MeasureItem counts the full length of a sparse file, holes included.
                p.totalBytes = MeasureItem(item, {}).bytes;
                EXPECT_EQ(p.totalBytes, layout.size);
                int64_t lastDone = -1;
                p.report = [&](int64_t done, int64_t, int32_t, int32_t, const QString&) {
                    lastDone = done;
                    scoped.Look(road == MoveAcrossVolumes ? other.path : vol.path);
                };
                const CopyResult r = road == MoveAcrossVolumes ? MoveItem(item, target, Existing::KeepBoth, p, "Move error: ")
                                                               : CopyItem(item, target, p, {road == Replace ? Existing::Replace : Existing::KeepBoth});
                EXPECT_TRUE(r.complete);
                const QString copy = road == InAFolder ? target + "/disk.img" : target;
                const auto st = platform::Stat(copy);
                ASSERT_TRUE(st.has_value());
                EXPECT_EQ(st->size, layout.size);
                EXPECT_LE(testsupport::AllocatedBlocks(copy), sourceBlocks + 512);
                EXPECT_TRUE(testsupport::SameBytes(copy, expected));
                EXPECT_EQ(lastDone, layout.size) << "skipped holes count as done";
                // Only the move removes its source.
                EXPECT_EQ(platform::Exists(item), road != MoveAcrossVolumes);
                QString why;
                // Both are removed so the next road starts with only expected.img on the volumes.
                DeleteTree(item, {}, &why);
                DeleteTree(target, {}, &why);
            }
            ::unlink(B(expected).c_str());
        }

        // Cancelled in the data after a hole: the partial copy goes as any other does.
        const QString src = vol.path + "/disk.img";
        // The first layout: its second data run starts at 700 MiB, so the stop at done > 700 << 20
        // falls in data after the long hole.
        testsupport::WriteSparseFile(src, kGiB, SparseLayouts().front().data);
        std::stop_source stop;
        Progress p;
        p.token = stop.get_token();
        p.report = [&](int64_t done, int64_t, int32_t, int32_t, const QString&) { if (done > (700 << 20)) stop.request_stop(); };
        EXPECT_THROW(CopyItem(src, vol.path + "/disk copy.img", p), OperationCancelled) << naming.name;
        // Only the source remains; the partial copy is gone under any name.
        EXPECT_EQ(Listing(vol.path), (std::set<std::string>{"disk.img"})) << naming.name;
        ::unlink(B(src).c_str());
        EXPECT_TRUE(scoped.TookPlace()) << naming.name;
    }
}

// Files of pseudo file systems say they hold nothing, yet have content: it is read.
TEST(CopyFile, PseudoFilesThatSayTheyAreEmptyAreRead) {
    TempDir dir;
    const QString pseudo = QStringLiteral("/proc/version");
    // The test relies on /proc/version stat-ing as size 0, yet the copy must read it to its end.
    ASSERT_EQ(platform::Stat(pseudo)->size, 0);
    Progress p;
    EXPECT_TRUE(CopyFileWithProgress(pseudo, dir("version"), p).complete);
    const QByteArray copied = ReadAll(dir("version"));
    EXPECT_FALSE(copied.isEmpty());
    EXPECT_EQ(copied, ReadAll(pseudo));
}

TEST(Quit, CancelAllLetsARunningCopyRemoveItsPartialTarget) {
    TempDir dir;
    const QByteArray data = Pattern(8 * 262144);
    const QString src = dir.WriteFile("big.bin", data);
    // A platform cancellation source rather than a std::stop_source; the test expects
    // quit::CancelAll to stop its token.
    platform::CancellationSource cancel;
    std::atomic<bool> started{false}, threw{false};
    // The copy runs on the work pool, so this thread can act as the code that quits.
    platform::WorkPool().Run([&] {
        Progress p;
        p.token = cancel.Token();
        p.report = [&](int64_t done, int64_t, int32_t, int32_t, const QString&) {
            // The report at 0 is let through; the callback only holds the copy once bytes have
            // been copied.
            if (done == 0) return;
            started = true;
            // Slow enough that quitting always meets the copy in the middle.
            while (!p.token.stop_requested()) QThread::msleep(1);
        };
        try {
            CopyFileWithProgress(src, dir("out.bin"), p);
        } catch (const OperationCancelled&) {
            threw = true;
        }
    });
    // Waits until the copy is inside the file before quitting.
    ASSERT_TRUE(testsupport::WaitFor([&] { return started.load(); }));
    // The running copy counts among the running operations.
    EXPECT_GE(platform::quit::RunningOperations(), 1);
    platform::quit::CancelAll();
    // CancelAll stops the token and report returns. The engine throws and removes out.bin, and the
    // operations end within 2 seconds.
    EXPECT_TRUE(platform::quit::WaitForOperations(std::chrono::seconds(2)));
    platform::WorkPool().WaitForDone(std::chrono::seconds(5));
    EXPECT_TRUE(threw.load());
    EXPECT_FALSE(platform::Exists(dir("out.bin")));
    EXPECT_EQ(ReadAll(src), data);
}

TEST(Unfinished, ANewFileHasNoNameUntilItIsWhole) {
    TempDir dir;
    const QByteArray data = Pattern(3 * 262144);
    const QString src = dir.WriteFile("big.bin", data);
    // An old big.bin in dst, so KeepBoth writes "big copy.bin" and Replace overwrites big.bin.
    dir.WriteFile("dst/big.bin", "old");
    for (Existing mode : {Existing::KeepBoth, Existing::Replace}) {
        const std::set<std::string> before = Listing(dir("dst"));
        std::set<std::string> during;
        Progress p;
        // Takes one listing at the first nonzero report, part way through the three chunks.
        p.report = [&](int64_t done, int64_t, int32_t, int32_t, const QString&) { if (done > 0 && during.empty()) during = Listing(dir("dst")); };
        const auto r = CopyFileWithProgress(src, dir("dst/big.bin"), p, {mode, false});
        EXPECT_TRUE(r.complete);
        // Half-way through, neither the real name nor a hidden one shows the partial content.
        EXPECT_EQ(during, before) << int(mode);
        EXPECT_EQ(ReadAll(r.target), data);
    }
    // After both rounds only two names: Replace reused big.bin and KeepBoth added one copy.
    EXPECT_EQ(Listing(dir("dst")), (std::set<std::string>{"big.bin", "big copy.bin"}));
}

TEST(Unfinished, ANewFolderIsBuiltUnderAHiddenNameAndCancelTakesItAway) {
    for (const auto& route : testsupport::kNamingRoutes) {
        SCOPED_TRACE(route.name);
        testsupport::ScopedNamingRoute scoped(route);
        // Cancelled in a subfolder, and among the top folder's own files.
        for (const char* cancelAt : {"b.jpg", "c.jpg"}) {
            TempDir dir;
            // Each file is two chunks, so a report names it before it ends.
            dir.WriteFile("src/Photos/a.jpg", Pattern(2 * 262144));
            dir.WriteFile("src/Photos/c.jpg", Pattern(2 * 262144, 2));
            dir.WriteFile("src/Photos/sub/b.jpg", Pattern(2 * 262144, 1));
            dir.MakeDir("dst");
            std::set<std::string> during;
            std::stop_source stop;
            Progress p;
            p.token = stop.get_token();
            p.report = [&](int64_t, int64_t, int32_t, int32_t, const QString& n) {
                scoped.Look(dir("dst"));
                // Acts once, at the first report of the chosen file.
                if (n != QLatin1String(cancelAt) || !during.empty()) return;
                during = Listing(dir("dst"));
                stop.request_stop();
            };
            EXPECT_THROW(CopyDirWithProgress(dir("src/Photos"), dir("dst/Photos"), p), OperationCancelled);
            EXPECT_TRUE(scoped.TookPlace()) << cancelAt;
            // Mid-copy dst holds a single entry: not Photos, and starting with a dot.
            ASSERT_EQ(during.size(), 1u) << cancelAt;
            EXPECT_NE(*during.begin(), "Photos");
            EXPECT_EQ(during.begin()->front(), '.') << "built under a hidden name";
            EXPECT_TRUE(Listing(dir("dst")).empty()) << "cancel removes the item in flight: " << cancelAt;
        }
    }
}

TEST(Unfinished, CancelInAMergeTakesAwayOnlyWhatThisItemAdded) {
    TempDir dir;
    dir.WriteFile("src/F/new.txt", "new");
    dir.WriteFile("src/F/old/added.txt", "added");
    dir.WriteFile("src/F/zz/big.bin", Pattern(2 * 262144));
    dir.WriteFile("src/F/both.txt", "from src");
    // dst/F already exists, so Replace merges into it rather than replacing the folder.
    dir.WriteFile("dst/F/mine.txt", "mine");
    dir.WriteFile("dst/F/old/kept.txt", "kept");
    dir.WriteFile("dst/F/both.txt", "from dst");
    std::stop_source stop;
    Progress p;
    p.token = stop.get_token();
    // big.bin lies in subfolder zz, so F's own files new.txt and both.txt are copied before the
    // stop comes.
    p.report = [&](int64_t done, int64_t, int32_t, int32_t, const QString& n) { if (n == "big.bin" && done > 0) stop.request_stop(); };
    EXPECT_THROW(CopyDirWithProgress(dir("src/F"), dir("dst/F"), p, {Existing::Replace, false}), OperationCancelled);
    // new.txt and old/added.txt are taken away again, while mine.txt and old/kept.txt, which were
    // there before, stay.
    EXPECT_EQ(Listing(dir("dst/F")), (std::set<std::string>{"mine.txt", "old", "both.txt"}));
    EXPECT_EQ(Listing(dir("dst/F/old")), (std::set<std::string>{"kept.txt"}));
    EXPECT_EQ(ReadAll(dir("dst/F/mine.txt")), "mine");
}

TEST(Unfinished, CancelAfterThisFileNamesThePartialFolderAndGivesFoldersTheirPermissions) {
    TempDir dir;
    dir.WriteFile("src/Docs/a.txt", "a");
    dir.WriteFile("src/Docs/sub/b.txt", "b");
    dir.WriteFile("src/Docs/sub/c.txt", "c");
    // Source modes are 0755 for sub and 0750 for Docs, applied before the copy.
    testsupport::Chmod(dir("src/Docs/sub"), 0755);
    testsupport::Chmod(dir("src/Docs"), 0750);
    dir.MakeDir("dst");
    bool requested = false;
    Progress p;
    p.failures = std::make_shared<FailureList>();
    p.cancelAfterFile = [&] { return requested; };
    // The request comes during b.txt or c.txt, whichever starts first. a.txt, Docs' own file, is
    // copied by then.
    p.report = [&](int64_t, int64_t, int32_t, int32_t, const QString& n) { if (n == "b.txt" || n == "c.txt") requested = true; };
    const auto r = CopyDirWithProgress(dir("src/Docs"), dir("dst/Docs"), p);
    EXPECT_FALSE(r.complete);
    // An incomplete copy after "Cancel after this file" still gets its real name, unlike Cancel,
    // which takes it away.
    EXPECT_EQ(Listing(dir("dst")), (std::set<std::string>{"Docs"})) << "renamed into place";
    EXPECT_EQ(ReadAll(dir("dst/Docs/a.txt")), "a");
    // Only one of b.txt and c.txt arrived.
    EXPECT_EQ(Listing(dir("dst/Docs/sub")).size(), 1u);
    // Folder modes are applied though the copy stopped early: 0750 and 0755, masked by the umask.
    EXPECT_EQ(ModeOf(dir("dst/Docs")), 0750u & ~Umask());
    EXPECT_EQ(ModeOf(dir("dst/Docs/sub")), 0755u & ~Umask());
    const QStringList lines = p.failures->Lines();
    ASSERT_EQ(lines.size(), 1);
    // One line, naming the top item, says the copy is incomplete.
    EXPECT_TRUE(lines[0].startsWith("Docs: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("incomplete"));
}

TEST(Failures, EachSkippedOrFailedEntryIsListedWithTheSystemsReason) {
    TempDir dir;
    dir.WriteFile("src/ok.txt", "ok");
    ASSERT_EQ(::mkfifo(B(dir("src/pipe")).c_str(), 0644), 0);
    dir.WriteFile("src/locked/x.txt", "x");
    // Mode 0 on locked; where modes are enforced its entry fails with EACCES.
    testsupport::Chmod(dir("src/locked"), 0);
    Progress p;
    p.failures = std::make_shared<FailureList>();
    const auto r = CopyDirWithProgress(dir("src"), dir("dst"), p);
    EXPECT_FALSE(r.complete);
    const QStringList lines = p.failures->Lines();
    // The FIFO gets a fixed text instead of an error code.
    EXPECT_TRUE(lines.contains("pipe: not a regular file, skipped")) << lines.join('\n').toStdString();
    if (testsupport::PermissionsEnforced()) {
        EXPECT_TRUE(lines.contains("locked: " + platform::ErrorText(EACCES))) << lines.join(QChar(10)).toStdString();
    }
    EXPECT_EQ(ReadAll(dir("dst/ok.txt")), "ok");
}

TEST(DeepTrees, AThousandLevelsAreCopiedMeasuredAndDeletedWhole) {
    TempDir dir;
    // 1 000 levels of 11-byte names: 12 000 bytes of path, three times PATH_MAX.
    const QString bottom = dir.MakeDeep("src/T", 1000, "level-01234");
    // rel is the bottom folder's path below src/T: the 1000 level names joined by slashes.
    const QString rel = bottom.mid(dir("src/T").size() + 1);
    dir.WriteFile("src/T/" + rel + "/bottom.txt", "deep");
    // Two files, bottom.txt and near.txt, of 4 bytes each, giving 2 files and 8 bytes.
    dir.WriteFile("src/T/level-01234/near.txt", "near");
    dir.MakeDir("dst");
    // Far fewer descriptors than levels: the walks must not hold one per level.
    testsupport::ScopedSoftFileLimit limit(200);
    const Totals t = MeasureDirectory(dir("src/T"), {});
    EXPECT_EQ(t.files, 2);
    EXPECT_EQ(t.bytes, 8);
    Progress p;
    p.failures = std::make_shared<FailureList>();
    const auto r = CopyDirWithProgress(dir("src/T"), dir("dst/T"), p);
    EXPECT_TRUE(r.complete) << p.failures->Lines().join('\n').toStdString();
    EXPECT_EQ(ReadAll(dir("dst/T/" + rel + "/bottom.txt")), "deep");
    EXPECT_EQ(ReadAll(dir("dst/T/level-01234/near.txt")), "near");
    QString why;
    EXPECT_TRUE(DeleteTree(dir("dst/T"), {}, &why)) << why.toStdString();
    EXPECT_FALSE(platform::Exists(dir("dst/T")));
    // A move within the volume and the source's own delete reach the bottom too.
    EXPECT_TRUE(DeleteTree(dir("src/T"), {}, &why)) << why.toStdString();
    EXPECT_TRUE(Listing(dir("src")).empty());
}

// ---- trees with enough files that they are copied on several threads ----

namespace {

constexpr int kManyFiles = 400;

// kManyFiles files over folders of different sizes, a few of them large, plus a link.
void MakeWideTree(const TempDir& dir, const QString& top) {
    for (int i = 0; i < kManyFiles; ++i) {
        // Files go to d0..d6 by i % 7, and every third one into that folder's inner. Every d has
        // an inner, so there are 14 folders.
        const QString folder = QStringLiteral("%1/d%2%3").arg(top).arg(i % 7).arg(i % 3 == 0 ? "/inner" : "");
        // Every 50th file, 8 of the 400, is 300000 bytes of Pattern; the rest hold their index as
        // text.
        const QByteArray body = i % 50 == 0 ? Pattern(300000, char(i)) : QByteArray::number(i);
        const QString file = dir.WriteFile(QStringLiteral("%1/f%2.txt").arg(folder).arg(i), body);
        // Odd-numbered files get 0640, even ones 0644.
        testsupport::Chmod(file, i % 2 ? 0640 : 0644);
    }
    // A relative link from d0 to d1/f1.txt: file 1 is in d1 (1 % 7) and not in inner (1 % 3 is not
    // 0).
    dir.Symlink("../d1/f1.txt", top + "/d0/link");
    testsupport::Chmod(dir(top + "/d2"), 0750);
    // d3 is read-only, so a copy can only give it its mode after d3's files are in.
    testsupport::Chmod(dir(top + "/d3"), 0555);
    // Folder times from long ago, after their entries were made.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // Links are not followed; the seven folders and their inner ones all get time 1000000000.
    for (int d = 0; d < 7; ++d)
        for (const QString& sub : {QString(), QStringLiteral("/inner")})
            ::utimensat(AT_FDCWD, B(dir(QStringLiteral("%1/d%2%3").arg(top).arg(d).arg(sub))).c_str(), old, AT_SYMLINK_NOFOLLOW);
}

// Every entry below the two folders, with what differs between them ("" when alike).
// checkTimes compares folder modification times too.
QString TreeDifference(const QString& a, const QString& b, bool checkTimes, int* entries = nullptr) {
    // Walks a and looks each name up in b, so entries found only in b are never reported.
    std::vector<platform::DirEntry> list;
    platform::ReadDirectory(a, list);
    for (const auto& e : list) {
        const QString name = platform::DecodePath(e.name);
        const QString x = a + u'/' + name, y = b + u'/' + name;
        struct stat sx {}, sy {};
        // lstat on both sides, so links are compared as links and never followed.
        if (::lstat(B(y).c_str(), &sy) != 0) return y + " missing";
        ::lstat(B(x).c_str(), &sx);
        // Counts each entry of a found in b, at every depth.
        if (entries) ++*entries;
        if ((sx.st_mode & S_IFMT) != (sy.st_mode & S_IFMT)) return y + " differs in kind";
        if (S_ISDIR(sx.st_mode)) {
            // Depth first: a difference inside a subfolder is returned before this folder's time
            // is checked.
            if (const QString d = TreeDifference(x, y, checkTimes, entries); !d.isEmpty()) return d;
            // Only whole seconds of folder times are compared.
            if (checkTimes && sx.st_mtim.tv_sec != sy.st_mtim.tv_sec) return y + " folder time not kept";
        } else if (S_ISREG(sx.st_mode) && ReadAll(x) != ReadAll(y)) {
            return y + " content differs";
        }
        // Link modes are not compared; every other kind must match in its permission bits.
        if (!S_ISLNK(sx.st_mode) && (sx.st_mode & 07777) != (sy.st_mode & 07777))
            return y + QStringLiteral(" mode %1 not %2").arg(sy.st_mode & 07777, 0, 8).arg(sx.st_mode & 07777, 0, 8);
    }
    return {};
}

// Regular files below a partial copy; *problem tells of the first one that differs from
// its source or has a temporary name.
int WholeCopies(const QString& copy, const QString& source, QString* problem) {
    std::vector<platform::DirEntry> list;
    platform::ReadDirectory(copy, list);
    int n = 0;
    for (const auto& e : list) {
        const QString name = platform::DecodePath(e.name);
        // Any name containing "corvcopy" is flagged as temporary; a later problem overwrites an
        // earlier one.
        if (e.name.find("corvcopy") != std::string::npos) *problem = copy + '/' + name + " is temporary";
        // Folders add their own regular files to the count; links and other types are not counted.
        if (e.type == DT_DIR) n += WholeCopies(copy + '/' + name, source + '/' + name, problem);
        if (e.type != DT_REG) continue;
        ++n;
        if (ReadAll(copy + '/' + name) != ReadAll(source + '/' + name)) *problem = copy + '/' + name + " differs";
    }
    return n;
}

} // namespace

TEST(ManyFiles, EveryFileArrivesAndFoldersGetTheirModesAndTimesLast) {
    TempDir dir;
    MakeWideTree(dir, "src/T");
    dir.MakeDir("dst");
    Progress p;
    p.failures = std::make_shared<FailureList>();
    const Totals t = MeasureDirectory(dir("src/T"), {});
    // 400 files plus the link.
    EXPECT_EQ(t.files, kManyFiles + 1);
    p.totalBytes = t.bytes;
    p.totalFiles = t.files;
    std::vector<Report> reports;
    bool namedEarly = false;
    p.report = [&](int64_t d, int64_t total, int32_t f, int32_t tf, const QString& n) {
        reports.push_back({d, total, f, tf, n});
        // Records whether dst/T exists at any report. It must only appear under its real name once
        // the copy is done.
        namedEarly = namedEarly || platform::Exists(dir("dst/T"));
    };
    // With times kept (as a move across volumes does), a folder's time shows whether it was
    // finished before its last file arrived.
    const auto r = CopyDirWithProgress(dir("src/T"), dir("dst/T"), p, {Existing::KeepBoth, true});
    EXPECT_TRUE(r.complete) << p.failures->Lines().join('\n').toStdString();
    int entries = 0;
    EXPECT_EQ(TreeDifference(dir("src/T"), dir("dst/T"), true, &entries), QString());
    // 400 files, the link and 14 folders (d0..d6 and their inner ones).
    EXPECT_EQ(entries, kManyFiles + 1 + 14);
    // Only T in dst, so no hidden name used while building remains.
    EXPECT_EQ(Listing(dir("dst")), (std::set<std::string>{"T"}));
    EXPECT_FALSE(namedEarly) << "the folder got its name before its last file was in";
    // Counts reach the totals and never go back, whichever thread reported.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().done, t.bytes);
    EXPECT_EQ(reports.back().files, t.files);
    // Reports come from several threads, yet done and files must never decrease.
    for (size_t i = 1; i < reports.size(); ++i) {
        ASSERT_GE(reports[i].done, reports[i - 1].done);
        ASSERT_GE(reports[i].files, reports[i - 1].files);
    }
    // Without kept times the copies get fresh permissions, still never more than the source.
    Progress fresh;
    ASSERT_TRUE(CopyDirWithProgress(dir("src/T"), dir("dst/U"), fresh).complete);
    // Fresh modes are the source's masked by the umask, so 0555 stays 0555 under 022 and d3 is
    // still read-only.
    EXPECT_EQ(ModeOf(dir("dst/U/d3")), 0555u & ~Umask());
    EXPECT_EQ(ModeOf(dir("dst/U/d2")), 0750u & ~Umask());
    EXPECT_EQ(ModeOf(dir("dst/U/d1/f1.txt")), 0640u & ~Umask());
}

TEST(ManyFiles, CancelTakesTheFolderAwayWithEveryThreadsWork) {
    for (const auto& route : testsupport::kNamingRoutes) {
        SCOPED_TRACE(route.name);
        testsupport::ScopedNamingRoute scoped(route);
        TempDir dir;
        MakeWideTree(dir, "src/T");
        dir.MakeDir("dst");
        std::stop_source stop;
        Progress p;
        p.token = stop.get_token();
        p.report = [&](int64_t, int64_t, int32_t files, int32_t, const QString&) {
            if (files % 16 == 0) scoped.Look(dir("dst"));
            // Stops once half the files, 200, have been counted.
            if (files >= kManyFiles / 2) stop.request_stop();
        };
        EXPECT_THROW(CopyDirWithProgress(dir("src/T"), dir("dst/T"), p), OperationCancelled);
        EXPECT_TRUE(scoped.TookPlace());
        EXPECT_TRUE(Listing(dir("dst")).empty());
        QString problem;
        // The source compared with itself, so only the count matters: all 400 regular files are
        // still there.
        EXPECT_EQ(WholeCopies(dir("src/T"), dir("src/T"), &problem), kManyFiles);
    }
}

TEST(ManyFiles, CancelAfterThisFileStopsSoonAndKeepsOnlyWholeFiles) {
    // Seen by every thread, and seen first by a file thread (the walk had passed its checks;
    // it may copy queued files too, and sees the request from then on).
    for (const bool onlyFileThreads : {false, true}) {
        SCOPED_TRACE(onlyFileThreads ? "a file thread sees the request first" : "every thread sees the request");
        TempDir dir;
        MakeWideTree(dir, "src/T");
        dir.MakeDir("dst");
        // The calling thread is taken as the walk's thread; file threads have other ids.
        const std::thread::id walk = std::this_thread::get_id();
        std::atomic<bool> requested{false}, seenByFileThread{false};
        // Files started so far, and how many had started when a thread first saw the request.
        std::atomic<int> started{0}, startedWhenSeen{-1};
        Progress p;
        p.failures = std::make_shared<FailureList>();
        p.cancelAfterFile = [&] {
            // Notes when a thread other than the caller's sees the request.
            if (requested && std::this_thread::get_id() != walk) seenByFileThread = true;
            // In the second round the caller's thread keeps getting false until some file thread
            // has seen the request.
            const bool stop = requested.load() && (!onlyFileThreads || seenByFileThread);
            int none = -1;
            // Records once, on the first true answer, how many files had started by then.
            if (stop) startedWhenSeen.compare_exchange_strong(none, started.load());
            return stop;
        };
        p.report = [&](int64_t, int64_t, int32_t files, int32_t, const QString&) {
            // started follows the files count of the latest report.
            started = files;
            if (files >= kManyFiles / 2) requested = true;
        };
        const auto r = CopyDirWithProgress(dir("src/T"), dir("dst/T"), p);
        EXPECT_FALSE(r.complete);
        EXPECT_EQ(Listing(dir("dst")), (std::set<std::string>{"T"})) << "named, though not whole";
        QString problem;
        const int copied = WholeCopies(dir("dst/T"), dir("src/T"), &problem);
        EXPECT_EQ(problem, QString());
        // Files already being copied finish; no file starts once the request is seen (the
        // walk may copy queued files itself before a file thread gets to look).
        EXPECT_GE(copied, kManyFiles / 2 - 1);
        ASSERT_GE(startedWhenSeen.load(), kManyFiles / 2);
        // Fewer than startedWhenSeen + 8 copied, which allows for the files already in flight.
        EXPECT_LT(copied, startedWhenSeen.load() + 8);
        EXPECT_EQ(ModeOf(dir("dst/T/d2")), 0750u & ~Umask());
        // The end alert says the folder is incomplete.
        EXPECT_EQ(p.failures->Lines().size(), 1);
        EXPECT_TRUE(p.failures->Lines().value(0).startsWith("T: ")) << p.failures->Lines().value(0).toStdString();
        EXPECT_TRUE(p.failures->Lines().value(0).contains("incomplete"));
    }
}

// The file threads are busy when the volume fills: every one of them stops, and the tree
// goes as for a cancel; the alert has the one line of the item.
TEST(ManyFiles, AFullVolumeStopsEveryThreadAndTakesTheTreeAway) {
    for (const auto& route : testsupport::kNamingRoutes) {
        SCOPED_TRACE(route.name);
        testsupport::ScopedNamingRoute scoped(route);
        TempDir dir;
        // Room for about half the tree.
        Tmpfs vol(dir, "small", 1 << 20);
        if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
        MakeWideTree(dir, "src/T");
        Progress p;
        p.failures = std::make_shared<FailureList>();
        std::atomic<int> started{0};
        p.report = [&](int64_t, int64_t, int32_t files, int32_t, const QString&) {
            // Keeps the highest files count seen across the threads' reports.
            started = std::max(started.load(), files);
            if (files % 16 == 0) scoped.Look(vol.path);
        };
        EXPECT_THROW(CopyDirWithProgress(dir("src/T"), vol.path + "/T", p), OperationCancelled);
        EXPECT_TRUE(scoped.TookPlace());
        EXPECT_TRUE(p.failures->Full());
        // One line for the whole item T, not one per file that failed.
        EXPECT_EQ(p.failures->Lines(), QStringList({"T: " + platform::ErrorText(ENOSPC)}));
        EXPECT_TRUE(Listing(vol.path).empty()) << "nothing of T stays, under any name";
        // Stopped where the volume filled, not tried file after file to the end.
        EXPECT_LT(started.load(), kManyFiles * 3 / 4);
    }
}

TEST(ManyFiles, FilesOnEveryLevelOfADeepTreeNeedFewDescriptors) {
    TempDir dir;
    const QString bottom = dir.MakeDeep("src/T", 300, "level-01234");
    QString level = dir("src/T");
    // Two files on each of the 300 levels, 600 in all. File k on level i holds i*2+k, so the
    // bottom f1.txt holds 599.
    for (int i = 0; i < 300; ++i) {
        level += "/level-01234";
        for (int k = 0; k < 2; ++k) dir.WriteFile(level.mid(dir.Path().size() + 1) + QStringLiteral("/f%1.txt").arg(k), QByteArray::number(i * 2 + k));
    }
    dir.MakeDir("dst");
    // 150 descriptors, fewer than the 300 levels.
    testsupport::ScopedSoftFileLimit limit(150);
    Progress p;
    p.failures = std::make_shared<FailureList>();
    const auto r = CopyDirWithProgress(dir("src/T"), dir("dst/T"), p);
    EXPECT_TRUE(r.complete) << p.failures->Lines().join('\n').toStdString();
    QString problem;
    EXPECT_EQ(WholeCopies(dir("dst/T"), dir("src/T"), &problem), 600);
    EXPECT_EQ(problem, QString());
    EXPECT_EQ(ReadAll(dir("dst/T/" + bottom.mid(dir("src/T").size() + 1) + "/f1.txt")), "599");
    QString why;
    EXPECT_TRUE(DeleteTree(dir("dst/T"), {}, &why)) << why.toStdString();
    EXPECT_TRUE(DeleteTree(dir("src/T"), {}, &why)) << why.toStdString();
}

TEST(Unfinished, FoldersAlreadyGivenAReadOnlyModeAreTakenAwayToo) {
    // The read-only folders only matter where modes are enforced, so the test requires that.
    ASSERT_TRUE(testsupport::PermissionsEnforced());
    // A cancel after one read-only subfolder was finished: its files must go with the rest.
    {
        TempDir dir;
        for (const char* sub : {"one", "two"}) {
            dir.WriteFile(QStringLiteral("src/C/%1/f.txt").arg(sub), "f");
            dir.WriteFile(QStringLiteral("src/C/%1/big.bin").arg(sub), Pattern(600000));
            testsupport::Chmod(dir(QStringLiteral("src/C/%1").arg(sub)), 0555);
        }
        dir.MakeDir("dst");
        std::stop_source stop;
        Progress p;
        p.token = stop.get_token();
        // Into the second big file: the first folder is finished by then.
        p.report = [&](int64_t done, int64_t, int32_t, int32_t, const QString&) { if (done > 600002) stop.request_stop(); };
        EXPECT_THROW(CopyDirWithProgress(dir("src/C"), dir("dst/C"), p), OperationCancelled);
        // Both folders are gone, including the finished read-only one.
        EXPECT_TRUE(Listing(dir("dst")).empty());
    }
    // A read-only folder moved onto a volume too small for it: the partial target goes.
    {
        TempDir dir;
        Tmpfs vol(dir, "small", 1 << 20);
        if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
        dir.WriteFile("src/R/ro/a.txt", "a");
        dir.WriteFile("src/R/ro/b.txt", "b");
        dir.WriteFile("src/R/big.bin", Pattern(3 << 20));
        // R itself is read-only as well as ro.
        testsupport::Chmod(dir("src/R/ro"), 0555);
        testsupport::Chmod(dir("src/R"), 0555);
        Progress p;
        EXPECT_THROW(MoveItem(dir("src/R"), vol.path + "/R", Existing::KeepBoth, p, "Move error: "), OperationCancelled);
        EXPECT_TRUE(Listing(vol.path).empty()) << "the partial target of the failed move is removed";
        EXPECT_EQ(ReadAll(dir("src/R/ro/a.txt")), "a");
        // Writable modes are restored on the source so it can be removed afterwards.
        testsupport::Chmod(dir("src/R/ro"), 0755);
        testsupport::Chmod(dir("src/R"), 0755);
    }
}

// ---- a stop at any moment of a threaded copy ----

namespace {

// Tiny files over three nested folders and one larger file in the folder the walk visits
// last, with few files listed after it: a stop can land while a file thread is inside it
// and the walk has nothing left to queue.
constexpr int kStopTreeFiles = 40 + 50 + 3;

void MakeStopTree(const TempDir& dir, const QString& top) {
    // 40 tiny files in the top folder, 50 in many/, and three in many/last.
    for (int i = 0; i < 40; ++i) dir.WriteFile(QStringLiteral("%1/t%2.txt").arg(top).arg(i), QByteArray::number(i));
    for (int i = 0; i < 50; ++i) dir.WriteFile(QStringLiteral("%1/many/m%2.txt").arg(top).arg(i), QByteArray::number(i * 7));
    // big.bin is four chunks plus 100 bytes, so a stop can land inside it.
    dir.WriteFile(top + "/many/last/big.bin", Pattern(4 * 262144 + 100, 9));
    dir.WriteFile(top + "/many/last/z1.txt", "z1");
    dir.WriteFile(top + "/many/last/z2.txt", "z2");
}

// Names below folder that only an unfinished copy makes.
QStringList Temporaries(const QString& folder) {
    std::vector<platform::DirEntry> list;
    platform::ReadDirectory(folder, list);
    QStringList found;
    for (const auto& e : list) {
        const QString path = folder + u'/' + platform::DecodePath(e.name);
        // Every entry whose name contains "corvcopy", at any depth.
        if (e.name.find("corvcopy") != std::string::npos) found << path;
        if (e.type == DT_DIR) found << Temporaries(path);
    }
    return found;
}

void Clear(const QString& path) {
    QString why;
    // A missing path is fine; any path that exists must delete.
    if (!platform::Exists(path)) return;
    ASSERT_TRUE(DeleteTree(path, {}, &why)) << why.toStdString();
}

} // namespace

TEST(ManyFiles, AStopAtAnyMomentLeavesOnlyWholeTreesAndEveryUnfinishedMoveItsSource) {
    for (const auto& route : testsupport::kNamingRoutes) {
        SCOPED_TRACE(route.name);
        testsupport::ScopedNamingRoute scoped(route);
        TempDir dir;
        Tmpfs here(dir, "here", 64 << 20);
        Tmpfs other(dir, "other", 64 << 20);
        if (!here.ok || !other.ok) GTEST_SKIP() << here.why.toStdString() << other.why.toStdString();
        // ref is an untouched tree to compare against; src is built again for every run.
        MakeStopTree(dir, "here/ref/T");
        const QString ref = dir("here/ref/T"), src = dir("here/src/T");

        enum class Op { Copy, CopyMerge, MoveAcross, MoveMerge };
        struct Run { Op op; const char* name; QString target; };
        const Run runs[] = {
            {Op::Copy, "copy", dir("here/dst/T")},
            {Op::CopyMerge, "copy with Replace onto a folder", dir("here/dst/T")},
            {Op::MoveAcross, "move across volumes", other.path + "/T"},
            {Op::MoveMerge, "move with Replace onto a folder", dir("here/dst/T")},
        };
        // A stop when the n-th file starts, for every n, and one inside the large file.
        for (int stopAt = 1; stopAt <= kStopTreeFiles + 1; ++stopAt) {
            // stopAt = kStopTreeFiles + 1, which is 94, means stopping inside big.bin instead of
            // at a file count.
            const bool insideBig = stopAt > kStopTreeFiles;
            for (const Run& run : runs) {
                const std::string where = std::string(run.name) + (insideBig ? ", stopped inside big.bin" : ", stopped at file " + std::to_string(stopAt));
                Clear(dir("here/src"));
                Clear(dir("here/dst"));
                Clear(other.path + "/T");
                MakeStopTree(dir, "here/src/T");
                dir.MakeDir("here/dst");
                const bool merge = run.op == Op::CopyMerge || run.op == Op::MoveMerge;
                // Merge runs start with keep.txt in dst/T, which must survive whatever happens.
                if (merge) dir.WriteFile("here/dst/T/keep.txt", "keep");

                std::stop_source stop;
                Progress p;
                p.token = stop.get_token();
                p.failures = std::make_shared<FailureList>();
                int bigReports = 0;
                p.report = [&](int64_t, int64_t, int32_t files, int32_t, const QString& name) {
                    // Either the second report naming big.bin (after its first chunk) or the first
                    // report whose files count reaches stopAt.
                    if (insideBig ? (name == "big.bin" && ++bigReports == 2) : files >= stopAt) {
                        scoped.Look(platform::ParentPath(run.target));
                        stop.request_stop();
                    }
                };
                bool cancelled = false;
                CopyResult r;
                try {
                    switch (run.op) {
                    case Op::Copy: r = CopyItem(src, run.target, p); break;
                    case Op::CopyMerge: r = CopyItem(src, run.target, p, {Existing::Replace, false}); break;
                    case Op::MoveAcross: r = MoveItem(src, run.target, Existing::KeepBoth, p, "Move error: "); break;
                    case Op::MoveMerge: r = MoveItem(src, run.target, Existing::Replace, p, "Move error: "); break;
                    }
                } catch (const OperationCancelled&) {
                    cancelled = true;
                }
                // Finished means no throw and a complete result.
                const bool finished = !cancelled && r.complete;
                const bool there = platform::Exists(run.target);
                // Folder times are not compared.
                const bool whole = there && TreeDifference(ref, run.target, false).isEmpty();
                EXPECT_TRUE(!finished || whole) << where << ": reported complete with " << TreeDifference(ref, run.target, false).toStdString();
                // No temporary names anywhere under the target's parent.
                EXPECT_EQ(Temporaries(platform::ParentPath(run.target)), QStringList()) << where;
                if (merge) {
                    EXPECT_EQ(ReadAll(run.target + "/keep.txt"), "keep") << where;
                    if (!finished) {
                        EXPECT_EQ(Listing(run.target), (std::set<std::string>{"keep.txt"})) << where << ": what the item added stays";
                    }
                } else {
                    // Outside a merge, a target that exists must be whole and must come from a
                    // finished run.
                    EXPECT_TRUE(!there || whole) << where << ": a partial tree under its real name";
                    EXPECT_TRUE(finished || !there) << where;
                }
                const bool move = run.op == Op::MoveAcross || run.op == Op::MoveMerge;
                if (move && finished) {
                    EXPECT_FALSE(platform::Exists(src)) << where;
                } else {
                    // Otherwise src must match ref exactly: an unfinished move leaves its whole
                    // source.
                    EXPECT_EQ(TreeDifference(ref, src, false), QString()) << where << (move ? ": the source of an unfinished move" : "");
                }
                // Ends at the first failing run, instead of repeating it over all 94 × 4 runs.
                if (HasFailure()) return;
            }
        }
        EXPECT_TRUE(scoped.TookPlace());
    }
}

// Many items at once, files and folders of files: every file and byte is counted once, and
// the counts only go up, never past the totals measured first.
TEST(ManyItems, ProgressCountsStayExactWhileItemsGoAtOnce) {
    TempDir dir;
    std::vector<Item> items;
    for (int i = 0; i < 600; ++i) {
        dir.WriteFile(QStringLiteral("src/f%1.txt").arg(i), Pattern(1 + i % 7, char(i)));
        // Each Item is source, target, Existing mode and a result, which TransferItems fills in.
        items.push_back({dir(QStringLiteral("src/f%1.txt").arg(i)), dir(QStringLiteral("dst/f%1.txt").arg(i)), Existing::KeepBoth, {}});
    }
    for (int k = 0; k < 4; ++k) {
        // Four folders of 400 three-byte files each.
        for (int i = 0; i < 400; ++i) dir.WriteFile(QStringLiteral("src/D%1/g%2.txt").arg(k).arg(i), Pattern(3, char(i)));
        items.push_back({dir(QStringLiteral("src/D%1").arg(k)), dir(QStringLiteral("dst/D%1").arg(k)), Existing::KeepBoth, {}});
    }
    dir.MakeDir("dst");
    Progress p;
    int64_t lastBytes = 0;
    int32_t lastFiles = 0;
    bool backwards = false, past = false;
    p.report = [&](int64_t done, int64_t total, int32_t files, int32_t totalFiles, const QString&) {
        backwards = backwards || done < lastBytes || files < lastFiles;
        past = past || done > total || files > totalFiles;
        lastBytes = done;
        lastFiles = files;
    };
    TransferItems(items, ItemsRequest{}, p);
    // TransferItems measures the totals itself: 600 + 1600 = 2200 files.
    EXPECT_EQ(p.totalFiles, 600 + 4 * 400);
    EXPECT_EQ(p.doneFiles, p.totalFiles);
    EXPECT_EQ(p.doneBytes, p.totalBytes);
    EXPECT_FALSE(backwards);
    EXPECT_FALSE(past);
    for (const Item& item : items) EXPECT_TRUE(item.result.complete) << item.source.toStdString();
}

// Items go to the threads while later ones are still being decided, yet a source found gone
// ends a run that does not leave such items out before any item is copied, however many
// come before it; a paste leaves it out and copies the rest.
TEST(ManyItems, ASourceGoneEndsTheRunBeforeAnythingIsCopied) {
    const struct {
        const char* name;
        ItemsRequest how;
        bool ends;
    } rows[] = {
        {"copy", {false, false, false, "Copy error: "}, true},
        {"move", {true, false, false, "Move error: "}, true},
        {"duplicate", {false, true, false, "Duplicate error: "}, true},
        {"paste", {false, true, true, "Paste error: "}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        std::vector<Item> items;
        std::set<std::string> names;
        for (int i = 0; i < 500; ++i) {
            // Zero-padded names f000 to f499.
            const QString name = QStringLiteral("f%1.txt").arg(i, 3, 10, QChar(u'0'));
            dir.WriteFile("src/" + name, name.toUtf8());
            items.push_back({dir("src/" + name), dir("dst/" + name), Existing::KeepBoth, {}});
            names.insert(name.toStdString());
        }
        // The last item names a source that was never written.
        items.push_back({dir("src/gone.txt"), dir("dst/gone.txt"), Existing::KeepBoth, {}});
        dir.MakeDir("dst");
        Progress p;
        p.failures = std::make_shared<FailureList>();
        if (row.ends) {
            // Throws runtime_error and copies nothing, though 500 items come before the gone one.
            EXPECT_THROW(TransferItems(items, row.how, p), std::runtime_error);
            EXPECT_EQ(Listing(dir("dst")), std::set<std::string>()) << "items were copied before the gone one was met";
            EXPECT_EQ(Listing(dir("src")), names);
            EXPECT_EQ(p.failures->Lines(), QStringList({QStringLiteral("gone.txt: ") + platform::ErrorText(ENOENT)}));
        } else {
            TransferItems(items, row.how, p);
            EXPECT_EQ(Listing(dir("dst")), names);
            EXPECT_TRUE(p.failures->Empty()) << p.failures->Lines().join(u'\n').toStdString();
        }
    }
}

// A stop that lands while the first items copy and later ones are still being decided and
// handed out: Cancel and a full destination take every item in flight away and hand out no
// other, "Cancel after this file" lets the started files finish and starts no other; what
// arrived is whole, under its own name, and the sources are untouched.
TEST(ManyItems, AStopWhileItemsAreStillBeingHandedOutKeepsOnlyWholeItems) {
    enum class Stop { Cancel, AfterThisFile, Full };
    for (const Stop stop : {Stop::Cancel, Stop::AfterThisFile, Stop::Full}) {
        SCOPED_TRACE(int(stop));
        TempDir dir;
        std::optional<Tmpfs> vol;
        QString dst = dir("dst");
        // Full copies onto a 1 << 20 byte volume; the other stops use a plain folder.
        if (stop == Stop::Full) {
            vol.emplace(dir, "small", 1 << 20);
            if (!vol->ok) GTEST_SKIP() << vol->why.toStdString();
            dst = vol->path;
        } else {
            dir.MakeDir("dst");
        }
        std::vector<Item> items;
        std::map<std::string, QByteArray> sources;
        auto add = [&](const QString& name, const QByteArray& data) {
            dir.WriteFile("src/" + name, data);
            items.push_back({dir("src/" + name), dst + u'/' + name, Existing::KeepBoth, {}});
            sources[name.toStdString()] = data;
        };
        // Too big for the small volume, and first: it fills it while the rest are decided.
        if (stop == Stop::Full) add(QStringLiteral("big.bin"), Pattern(2 << 20));
        // 8000 small items, far more than can start before the stop.
        for (int i = 0; i < 8000; ++i) add(QStringLiteral("f%1.txt").arg(i, 4, 10, QChar(u'0')), QByteArray::number(i));
        std::stop_source source;
        std::atomic<bool> afterFile{false};
        std::mutex m;
        std::set<std::string> started;
        std::string first;
        // Runs as each file starts, possibly on several threads, hence the mutex. The first start
        // triggers the stop.
        SetFileStartHookForTests([&](const QString& name, std::stop_token) {
            std::lock_guard lock(m);
            started.insert(name.toStdString());
            if (!first.empty()) return;
            first = name.toStdString();
            if (stop == Stop::Cancel) source.request_stop();
            if (stop == Stop::AfterThisFile) afterFile = true;
        });
        Progress p;
        p.token = source.get_token();
        // cancelAfterFile reads the flag the hook sets.
        p.cancelAfterFile = [&] { return afterFile.load(); };
        p.failures = std::make_shared<FailureList>();
        if (stop == Stop::AfterThisFile) EXPECT_NO_THROW(TransferItems(items, ItemsRequest{}, p));
        else EXPECT_THROW(TransferItems(items, ItemsRequest{}, p), OperationCancelled);
        // Cleared, so the hook does not outlive the locals it captured by reference.
        SetFileStartHookForTests({});
        const std::set<std::string> arrived = Listing(dst);
        // Only the files under way when it came may finish; a full volume lets what finished before it stay.
        if (stop != Stop::Full) {
            // At most 8 arrive after Cancel or "Cancel after this file".
            EXPECT_LE(arrived.size(), size_t(8)) << "items kept being started after the stop";
        }
        for (const std::string& name : arrived) {
            ASSERT_TRUE(sources.count(name)) << "not a name of the request: " << name;
            // Every file that arrived was seen starting by the hook.
            EXPECT_TRUE(started.count(name)) << name;
            EXPECT_EQ(ReadAll(dst + u'/' + QString::fromStdString(name)), sources[name]) << name;
        }
        if (stop == Stop::AfterThisFile) {
            EXPECT_TRUE(arrived.count(first)) << "the file under way when it was pressed finishes";
        } else if (stop == Stop::Cancel) {
            EXPECT_FALSE(arrived.count(first)) << "the item under way when it stopped is taken away";
        } else {
            // big.bin, at 2 << 20 bytes, cannot fit on the volume.
            EXPECT_FALSE(arrived.count("big.bin"));
        }
        if (stop == Stop::Full) {
            EXPECT_TRUE(p.failures->Full());
            const QStringList lines = p.failures->Lines();
            EXPECT_TRUE(lines.contains("big.bin: " + platform::ErrorText(ENOSPC))) << lines.join(u'\n').toStdString();
            // Every failure line is an out-of-space error.
            for (const QString& line : lines) EXPECT_TRUE(line.endsWith(platform::ErrorText(ENOSPC))) << line.toStdString();
        }
        EXPECT_EQ(Listing(dir("src")).size(), sources.size());
        for (const auto& [name, data] : sources) EXPECT_EQ(ReadAll(dir("src/" + QString::fromStdString(name))), data);
    }
}
