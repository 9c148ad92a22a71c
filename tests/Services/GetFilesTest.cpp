/*
 * Runs FileScannerService::GetFiles against real folders built in a TempDir. It covers ordering,
 * hidden names, symbolic links, entries whose status cannot be read, combined filters, names that
 * are not UTF-8, repeatable results across many folders, cancellation and very deep trees. The
 * List helper turns every filter off, so only recursion, hidden files and the search text vary.
 * Rel removes the root prefix so results compare as short relative paths.
 */
#include "Services/FileScannerService.h"
#include "TestSupport.h"

#include <QDateTime>
#include <gtest/gtest.h>

using testsupport::SetMTime;
using testsupport::TempDir;

namespace {

// The four nullopt arguments are the custom date and size bounds, which have no effect while every
// range filter is All.
std::vector<FileEntry> List(const QString& folder, bool recursive, bool showHidden, const QString& search = {}) {
    return FileScannerService::GetFiles(folder, search, FileTypeFilter::All, DateRangeFilter::All, SizeRangeFilter::All,
                                        std::nullopt, std::nullopt, std::nullopt, std::nullopt, recursive, showHidden);
}

// Paths relative to root, in result order.
QStringList Rel(const TempDir& root, const std::vector<FileEntry>& files) {
    QStringList out;
    // Cuts the root and one separator: with root /tmp/x, the path /tmp/x/a.txt becomes a.txt.
    // Every result must start with root plus "/".
    for (const FileEntry& f : files) out.append(f.path.mid(root.Path().size() + 1));
    return out;
}

// Used where a test checks which entries come back, not their order.
QStringList Sorted(QStringList l) { l.sort(); return l; }

} // namespace

// Newest first, with the sub-second part breaking ties: 5 sorts before 4 at the same second. Equal
// times fall back to UTF-16 code-unit order, so "Zebra" comes before "zebra", "...-10" before
// "...-2", and a name starting beyond ASCII comes last.
TEST(GetFiles, FlatListingNewestFirstWithStableTies) {
    TempDir t;
    SetMTime(t.WriteFile("old.txt", "1"), 1000000000);
    SetMTime(t.WriteFile("new.txt", "22"), 1700000000, 5);
    SetMTime(t.WriteFile("b-same.txt"), 1500000000);
    SetMTime(t.WriteFile("a-same.txt"), 1500000000);
    SetMTime(t.WriteFile("c-same.txt"), 1500000000);
    SetMTime(t.WriteFile("finer.txt"), 1700000000, 4);
    // Ties ordered by code unit, past long shared beginnings and beyond ASCII.
    for (const char* name : {"same-beginning-of-a-long-name-2", "same-beginning-of-a-long-name-10", "\xc3\xa9t\xc3\xa9", "zebra", "Zebra"})
        SetMTime(t.WriteFile(QString::fromUtf8(name)), 1200000000);
    // In a flat listing, neither the folder "sub" nor its file appears.
    t.WriteFile("sub/inner.txt");
    const auto files = List(t.Path(), false, false);
    EXPECT_EQ(Rel(t, files), (QStringList{"new.txt", "finer.txt", "a-same.txt", "b-same.txt", "c-same.txt", "Zebra",
                                          "same-beginning-of-a-long-name-10", "same-beginning-of-a-long-name-2", "zebra",
                                          QString::fromUtf8("\xc3\xa9t\xc3\xa9"), "old.txt"}));
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files[0].size, 2);
    EXPECT_EQ(files[0].MTime(), (platform::FileTime{1700000000, 5}));
    EXPECT_FALSE(files[0].isDir);
    EXPECT_EQ(files[0].Name(), u"new.txt");
    EXPECT_EQ(files[0].Extension(), u".txt");
    // A trailing separator on the folder changes nothing.
    EXPECT_EQ(Rel(t, List(t.Path() + "/", false, false)), Rel(t, files));
}

// A name counts as hidden only below the root. A dot-named folder hides everything inside it
// unless hidden files are shown. A dot inside a name, as in "not.hidden", does not hide it.
TEST(GetFiles, HiddenNamesAndHiddenFoldersBelowTheRoot) {
    TempDir t;
    const QString root = t.MakeDir(".config-root");
    t.WriteFile(".config-root/visible.txt");
    t.WriteFile(".config-root/.hidden.txt");
    t.WriteFile(".config-root/.git/objects/pack.idx");
    t.WriteFile(".config-root/src/.cache/x.o");
    t.WriteFile(".config-root/src/main.cpp");
    t.WriteFile(".config-root/src/not.hidden/file.txt");
    auto rel = [&](const std::vector<FileEntry>& files) {
        QStringList out;
        for (const FileEntry& f : files) out.append(f.path.mid(root.size() + 1));
        out.sort();
        return out;
    };
    // The hidden root itself does not hide its files.
    EXPECT_EQ(rel(List(root, true, false)), (QStringList{"src/main.cpp", "src/not.hidden/file.txt", "visible.txt"}));
    EXPECT_EQ(rel(List(root, true, true)), (QStringList{".git/objects/pack.idx", ".hidden.txt", "src/.cache/x.o",
                                                       "src/main.cpp", "src/not.hidden/file.txt", "visible.txt"}));
    EXPECT_EQ(rel(List(root, false, false)), QStringList{"visible.txt"});
    EXPECT_EQ(rel(List(root, false, true)), (QStringList{".hidden.txt", "visible.txt"}));
    // A trailing separator on the subfolder still yields paths with a single separator.
    EXPECT_EQ(rel(List(root + "/src/", true, false)), (QStringList{"src/main.cpp", "src/not.hidden/file.txt"}));
}

// Links are listed as entries, but links to folders are neither listed nor entered; this also
// keeps "loop" from recursing forever. A link to a file reports its target's size. A dangling link
// reports its own size, which is the length of the path it stores.
TEST(GetFiles, LinksAreListedButLinkedFoldersNeverEntered) {
    TempDir t;
    t.WriteFile("real/target.bin", QByteArray(300, 'x'));
    t.WriteFile("real/deep/inner.txt");
    t.Symlink(t("real"), "tree/linked-folder");
    t.Symlink(t("real/target.bin"), "tree/link-to-file");
    t.Symlink(t("nowhere"), "tree/dangling");
    t.Symlink(t("tree"), "tree/loop");
    t.WriteFile("tree/plain.txt");
    // Results for the linked folder and the self-referencing loop are absent from this listing.
    const auto files = List(t("tree"), true, false);
    EXPECT_EQ(Sorted(Rel(t, files)), (QStringList{"tree/dangling", "tree/link-to-file", "tree/plain.txt"}));
    for (const FileEntry& f : files) {
        if (f.Name() == u"link-to-file") {
            EXPECT_EQ(f.size, 300); // the target's status
        } else if (f.Name() == u"dangling") {
            EXPECT_EQ(f.size, t("nowhere").toUtf8().size()); // the link's own
        }
    }
    // The listed folder itself may be a link.
    EXPECT_EQ(Sorted(Rel(t, List(t("tree/linked-folder"), true, false))),
              (QStringList{"tree/linked-folder/deep/inner.txt", "tree/linked-folder/target.bin"}));
}

TEST(GetFiles, UnreadableSubfolderIsSkippedAndLogged) {
    // When permission bits do not stop this user, the locked folder would be read, so the test is
    // skipped.
    if (!testsupport::PermissionsEnforced()) GTEST_SKIP() << "permission bits are not enforced for this user";
    TempDir t;
    t.WriteFile("a.txt");
    t.WriteFile("locked/secret.txt");
    t.WriteFile("open/b.txt");
    const QString locked = t("locked");
    ASSERT_TRUE(testsupport::Chmod(locked, 0));
    testsupport::LogCapture log;
    const auto files = List(t.Path(), true, false);
    // Permissions are restored right after the scan, before any expectation runs, so the folder is
    // usable again whatever the results are.
    testsupport::Chmod(locked, 0700);
    EXPECT_EQ(Sorted(Rel(t, files)), (QStringList{"a.txt", "open/b.txt"}));
    EXPECT_TRUE(log.Contains(QStringLiteral("FileScannerService error: ")));
    EXPECT_TRUE(log.Contains(locked));
}

// A folder that can be listed but not searched: its names are read, their status is not.
TEST(GetFiles, FileWhoseStatusCannotBeReadIsLogged) {
    if (!testsupport::PermissionsEnforced()) GTEST_SKIP() << "permission bits are not enforced for this user";
    TempDir t;
    t.WriteFile("a.txt");
    t.WriteFile("listonly/unseen.txt");
    // Read but not execute permission: the scan can list the names inside but cannot stat them, so
    // the file is dropped and its full path is logged.
    ASSERT_TRUE(testsupport::Chmod(t("listonly"), 0444));
    testsupport::LogCapture log;
    const auto files = List(t.Path(), true, false);
    testsupport::Chmod(t("listonly"), 0700);
    EXPECT_EQ(Rel(t, files), QStringList{"a.txt"});
    EXPECT_TRUE(log.Contains(QStringLiteral("FileScannerService error: ")));
    EXPECT_TRUE(log.Contains(t("listonly/unseen.txt")));
}

// An empty path, a missing path, or a path naming a regular file gives an empty result with no
// log. Only an existing folder that cannot be opened logs an error.
TEST(GetFiles, UnreadableOrMissingFolderGivesNothing) {
    TempDir t;
    t.WriteFile("file.txt");
    testsupport::LogCapture log;
    EXPECT_TRUE(List(QString(), true, true).empty());
    EXPECT_TRUE(List(t("missing"), true, true).empty());
    EXPECT_TRUE(List(t("file.txt"), false, true).empty());
    EXPECT_TRUE(log.Messages().empty());
    if (testsupport::PermissionsEnforced()) {
        t.WriteFile("locked/inside.txt");
        testsupport::Chmod(t("locked"), 0);
        EXPECT_TRUE(List(t("locked"), false, true).empty());
        testsupport::Chmod(t("locked"), 0700);
        EXPECT_TRUE(log.Contains(QStringLiteral("FileScannerService error: ")));
    }
}

TEST(GetFiles, FiltersApplyTogether) {
    TempDir t;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    SetMTime(t.WriteFile("Report 2024.PDF", QByteArray(2048, 'r')), now - 60);
    SetMTime(t.WriteFile("report-old.pdf", QByteArray(2048, 'r')), now - 400 * 86400);
    SetMTime(t.WriteFile("report-small.pdf", "x"), now - 60);
    SetMTime(t.WriteFile("report.txt", QByteArray(2048, 'r')), now - 60);
    SetMTime(t.WriteFile("sub/REPORT-deep.pdf", QByteArray(4096, 'r')), now - 120);
    SetMTime(t.WriteFile("sub/summary.pdf", QByteArray(4096, 'r')), now - 120);
    // Every filter must pass together. The case-insensitive "report" drops summary.pdf, and the
    // PDF type accepts ".PDF". LastHour drops the 400-day-old file, and the 1024-byte minimum
    // drops the 1-byte one. Results come newest first, at 60 seconds old, then 120.
    const auto files = FileScannerService::GetFiles(t.Path(), QStringLiteral("report"), FileTypeFilter::PDFs,
                                                    DateRangeFilter::LastHour, SizeRangeFilter::Custom, std::nullopt,
                                                    std::nullopt, 1024, std::nullopt, true, false);
    EXPECT_EQ(Rel(t, files), (QStringList{"Report 2024.PDF", "sub/REPORT-deep.pdf"}));
    // A search of only spaces is treated as no search, so names without spaces still match. The
    // range starting two days ago drops report-old.pdf, and the flat scan leaves out sub.
    const auto blank = FileScannerService::GetFiles(t.Path(), QStringLiteral("   "), FileTypeFilter::All,
                                                    DateRangeFilter::Custom, SizeRangeFilter::All,
                                                    QDate::currentDate().addDays(-2), std::nullopt, std::nullopt,
                                                    std::nullopt, false, false);
    EXPECT_EQ(Sorted(Rel(t, blank)), (QStringList{"Report 2024.PDF", "report-small.pdf", "report.txt"}));
    // The glob matches the three top-level "rep…pdf" files plus the one in sub, whatever the case.
    EXPECT_EQ(Rel(t, List(t.Path(), true, false, QStringLiteral("rep*.pdf"))).size(), 4);
}

TEST(GetFiles, NamesThatAreNotUtf8) {
    TempDir t;
    // The path returned for the raw-byte name must come back unchanged from the scan, and search
    // must still match the readable parts around the odd byte.
    const QString odd = t.WriteFileBytes("caf\xe9-notes.txt", "abc");
    t.WriteFileBytes("d\xff/inner.txt");
    const auto files = List(t.Path(), true, false);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(std::find_if(files.begin(), files.end(), [&](const FileEntry& f) { return f.path == odd; }) != files.end());
    EXPECT_EQ(List(t.Path(), true, false, QStringLiteral("notes")).size(), 1u);
    EXPECT_EQ(List(t.Path(), true, false, QStringLiteral("caf*notes")).size(), 1u);
}

// 12 × 6 × 5 = 360 files with one shared time, so the order depends only on the path tie-break.
// Three rounds check that the parallel scan gives the same order each time.
TEST(GetFiles, ManyFoldersInParallelAndCancellation) {
    TempDir t;
    QStringList expected;
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 6; ++b)
            for (int f = 0; f < 5; ++f) {
                const QString rel = QStringLiteral("d%1/e%2/f%3.dat").arg(a).arg(b).arg(f);
                SetMTime(t.WriteFile(rel), 1600000000);
                expected.append(rel);
            }
    expected.sort();
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(Rel(t, List(t.Path(), true, false)), expected); // equal times: path order, every time
    std::stop_source stop;
    // A stop requested before the call yields an empty result.
    stop.request_stop();
    EXPECT_TRUE(FileScannerService::GetFiles(t.Path(), {}, FileTypeFilter::All, DateRangeFilter::All, SizeRangeFilter::All,
                                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, false,
                                             stop.get_token())
                    .empty());
}

TEST(GetFiles, RecursiveSearchReachesTheBottomOfATreeDeeperThanPathMax) {
    TempDir dir;
    // 1000 levels of an 11-character name plus a separator give a path of over 12000 characters.
    const QString bottom = dir.MakeDeep("deep", 1000, "level-01234");
    dir.WriteFile(bottom.mid(dir.Path().size() + 1) + "/needle.txt", "n");
    const auto found = List(dir("deep"), true, false, "needle");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, bottom + "/needle.txt");
}
