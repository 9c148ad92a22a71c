#include "platform/Trash.h"

#include "TestSupport.h"
#include "platform/Path.h"

#include <gtest/gtest.h>
#include <functional>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ReadAll;
using testsupport::TempDir;

static testsupport::RequestPrivateMountNamespace kNs;

namespace {

std::string B(const QString& p) { return *platform::EncodePath(p); }
QString Uid() { return QString::number(::getuid()); }

QString InfoFor(const QString& trashed) {
    const QString trash = platform::ParentPath(platform::ParentPath(trashed));
    return trash + "/info/" + platform::FileName(trashed) + ".trashinfo";
}

using testsupport::Tmpfs;

// Puts XDG_DATA_HOME back when the test ends, however it ends.
struct ScopedDataHome {
    std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ~ScopedDataHome() { ::setenv("XDG_DATA_HOME", saved.c_str(), 1); }
};

} // namespace

TEST(Trash, HomeTrashRecordsTheItemAndNeverReusesAName) {
    TempDir dir;
    const QString a = dir.WriteFile("docs/report.pdf", "first");
    auto r = platform::MoveToTrash(a);
    ASSERT_EQ(r.status, platform::TrashResult::Trashed) << r.error.toStdString();
    EXPECT_EQ(r.trashedPath, platform::HomeTrashPath() + "/files/report.pdf");
    EXPECT_FALSE(platform::Exists(a));
    EXPECT_EQ(ReadAll(r.trashedPath), "first");
    const QByteArray info = ReadAll(InfoFor(r.trashedPath));
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + platform::FileUrlBytesFromPath(a).mid(7) + "\nDeletionDate="));

    const QString again = dir.WriteFile("docs/report.pdf", "second");
    auto r2 = platform::MoveToTrash(again);
    ASSERT_EQ(r2.status, platform::TrashResult::Trashed);
    EXPECT_EQ(r2.trashedPath, platform::HomeTrashPath() + "/files/report.2.pdf");
    EXPECT_EQ(ReadAll(r.trashedPath), "first");
    EXPECT_EQ(ReadAll(r2.trashedPath), "second");

    platform::ForgetTrashInfo(r2.trashedPath);
    EXPECT_FALSE(platform::Exists(InfoFor(r2.trashedPath)));
    EXPECT_TRUE(platform::Exists(InfoFor(r.trashedPath)));

    // A stray entry in files/ without its .trashinfo holds its name too: it is neither
    // replaced nor given the new item's record.
    const QString stray = dir.WriteFile("stray/a.txt", "stray");
    ASSERT_TRUE(::rename(B(stray).c_str(), B(platform::HomeTrashPath() + "/files/a.txt").c_str()) == 0);
    const QString item = dir.WriteFile("docs/a.txt", "item");
    auto r3 = platform::MoveToTrash(item);
    ASSERT_EQ(r3.status, platform::TrashResult::Trashed) << r3.error.toStdString();
    EXPECT_EQ(r3.trashedPath, platform::HomeTrashPath() + "/files/a.2.txt");
    EXPECT_EQ(ReadAll(platform::HomeTrashPath() + "/files/a.txt"), "stray");
    EXPECT_EQ(ReadAll(r3.trashedPath), "item");
    EXPECT_FALSE(platform::Exists(platform::HomeTrashPath() + "/info/a.txt.trashinfo"));
    EXPECT_TRUE(ReadAll(InfoFor(r3.trashedPath)).contains("\nPath=" + platform::FileUrlBytesFromPath(item).mid(7) + "\n"));
}

TEST(Trash, NonUtf8NameIsTrashedWithItsBytesEncoded) {
    TempDir dir;
    const QString item = dir.WriteFileBytes("na\xefve\xff", "x");
    auto r = platform::MoveToTrash(item);
    ASSERT_EQ(r.status, platform::TrashResult::Trashed);
    EXPECT_EQ(B(platform::FileName(r.trashedPath)), "na\xefve\xff");
    EXPECT_TRUE(ReadAll(InfoFor(r.trashedPath)).contains("na%EFve%FF"));
}

TEST(Trash, AFolderAndALinkAreTrashedAsThemselves) {
    TempDir dir;
    dir.WriteFile("keep/file.txt", "keep");
    const QString link = dir.Symlink(dir("keep"), "link");
    auto r = platform::MoveToTrash(link);
    ASSERT_EQ(r.status, platform::TrashResult::Trashed);
    EXPECT_TRUE(platform::Stat(r.trashedPath, false)->isSymlink);
    EXPECT_EQ(ReadAll(dir("keep/file.txt")), "keep");
    auto f = platform::MoveToTrash(dir("keep"));
    ASSERT_EQ(f.status, platform::TrashResult::Trashed);
    EXPECT_EQ(ReadAll(f.trashedPath + "/file.txt"), "keep");
}

TEST(Trash, VolumeTrashFolders) {
    TempDir dir;
    {
        // No trash yet: $topdir/.Trash-$uid is made, the info path is relative to the volume.
        Tmpfs vol(dir, "vol1");
        if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
        const QString item = vol.path + "/sub/a.txt";
        dir.WriteFile("vol1/sub/a.txt", "a");
        auto r = platform::MoveToTrash(item);
        ASSERT_EQ(r.status, platform::TrashResult::Trashed) << r.error.toStdString();
        EXPECT_EQ(r.trashedPath, vol.path + "/.Trash-" + Uid() + "/files/a.txt");
        EXPECT_TRUE(ReadAll(InfoFor(r.trashedPath)).contains("\nPath=sub/a.txt\n"));
        // Reached through a link from another volume, the item still goes to its volume's top trash.
        dir.WriteFile("vol1/sub/b.txt", "b");
        dir.Symlink(vol.path + "/sub", "alias");
        auto viaLink = platform::MoveToTrash(dir("alias/b.txt"));
        ASSERT_EQ(viaLink.status, platform::TrashResult::Trashed);
        EXPECT_EQ(viaLink.trashedPath, vol.path + "/.Trash-" + Uid() + "/files/b.txt");
    }
    {
        // A sticky shared .Trash is used through its per-user folder.
        Tmpfs vol(dir, "vol2");
        ASSERT_TRUE(vol.ok);
        const QString shared = dir.MakeDir("vol2/.Trash");
        testsupport::Chmod(shared, 01777);
        const QString item = dir.WriteFile("vol2/b.txt", "b");
        auto r = platform::MoveToTrash(item);
        ASSERT_EQ(r.status, platform::TrashResult::Trashed);
        EXPECT_EQ(r.trashedPath, vol.path + "/.Trash/" + Uid() + "/files/b.txt");
    }
    {
        // A shared .Trash that is a link is never used.
        Tmpfs vol(dir, "vol3");
        ASSERT_TRUE(vol.ok);
        const QString elsewhere = dir.MakeDir("vol3/elsewhere");
        testsupport::Chmod(elsewhere, 01777);
        dir.Symlink(elsewhere, "vol3/.Trash");
        const QString item = dir.WriteFile("vol3/c.txt", "c");
        auto r = platform::MoveToTrash(item);
        ASSERT_EQ(r.status, platform::TrashResult::Trashed);
        EXPECT_EQ(r.trashedPath, vol.path + "/.Trash-" + Uid() + "/files/c.txt");
        EXPECT_FALSE(platform::Exists(elsewhere + "/" + Uid()));
    }
}

// Folders another user could have placed are never used, even where we could write into
// them. The home trash sits on the item's volume, so it is the first choice; where a row
// is about the volume's own folders a file takes its place.
TEST(Trash, FoldersThatMustNotBeUsed) {
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t other = nobody ? nobody->pw_uid : 65534;
    struct Row {
        const char* what;
        std::vector<QString> others;   // folders made writable by all and given to the other user
        unsigned sharedMode;           // ".Trash" made with this mode, when not 0
        QString expected;              // the trash used, or empty for none
    };
    const QString mine = ".Trash-" + Uid();
    const std::vector<Row> rows{
        {"home trash of another user", {"data/Trash"}, 0, mine},
        {"shared .Trash without the sticky bit", {}, 0777, mine},
        {"sticky .Trash whose per-user folder is another user's", {".Trash/" + Uid()}, 01777, mine},
        {"per-user .Trash-uid of another user", {mine}, 0, {}},
    };
    const ScopedDataHome restore;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        Tmpfs vol(dir, "vol");
        if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
        ::setenv("XDG_DATA_HOME", B(vol.path + "/data").c_str(), 1);
        if (row.sharedMode) {
            ASSERT_TRUE(testsupport::Chmod(dir.MakeDir("vol/.Trash"), row.sharedMode));
        }
        for (const QString& o : row.others) {
            const QString folder = dir.MakeDir("vol/" + o);
            ASSERT_TRUE(testsupport::Chmod(folder, 0777));
            ASSERT_EQ(::chown(B(folder).c_str(), other, other), 0);
        }
        if (!platform::Exists(vol.path + "/data/Trash")) dir.WriteFile("vol/data/Trash", "not a folder");
        const QString item = dir.WriteFile("vol/a.txt", "a");
        const auto r = platform::MoveToTrash(item);
        if (row.expected.isEmpty()) {
            EXPECT_EQ(r.status, platform::TrashResult::NoTrash) << r.error.toStdString();
            EXPECT_EQ(ReadAll(item), "a");
        } else {
            ASSERT_EQ(r.status, platform::TrashResult::Trashed) << r.error.toStdString();
            EXPECT_EQ(r.trashedPath, vol.path + "/" + row.expected + "/files/a.txt");
        }
        QStringList sharedHolds;
        for (const QString& o : row.others) {
            EXPECT_TRUE(testsupport::SortedEntryNames(vol.path + "/" + o).isEmpty()) << o.toStdString();
            if (o.startsWith(".Trash/")) sharedHolds << platform::FileName(o);
        }
        if (row.sharedMode) {
            EXPECT_EQ(testsupport::SortedEntryNames(vol.path + "/.Trash"), sharedHolds);
        }
    }
}

TEST(Trash, NoTrashOnlyWhereNoneCanBeHadAndReadOnlyIsAFailure) {
    TempDir dir;
    Tmpfs vol(dir, "vol");
    if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
    // The per-user name is taken by a file, and there is no shared trash.
    dir.WriteFile("vol/.Trash-" + Uid(), "not a folder");
    const QString item = dir.WriteFile("vol/x.txt", "x");
    auto r = platform::MoveToTrash(item);
    EXPECT_EQ(r.status, platform::TrashResult::NoTrash);
    EXPECT_EQ(ReadAll(item), "x");

    Tmpfs ro(dir, "ro");
    ASSERT_TRUE(ro.ok);
    const QString roItem = dir.WriteFile("ro/y.txt", "y");
    ASSERT_TRUE(ro.MakeReadOnly());
    auto f = platform::MoveToTrash(roItem);
    EXPECT_EQ(f.status, platform::TrashResult::Failed);
    EXPECT_EQ(ReadAll(roItem), "y");
}

// On a volume whose trash works, what the system refuses about the item itself is the
// item's failure with the system's reason, never "no trash"; only a trash that cannot be
// used sends the item on, and "no trash" is left for when none can be. A mount of a folder
// of the same file system elsewhere on it gets a trash of its own at its top.
TEST(Trash, TheItemsOwnRefusalIsAFailureWithItsReason) {
    if (!testsupport::PermissionsEnforced()) GTEST_SKIP() << "permission bits are not enforced for this user";
    struct Row {
        const char* what;
        std::function<QString(const TempDir&)> make;   // the item to trash, under vol/
        platform::TrashResult::Status status;
        int reason;                                    // the errno the failure names, for Failed
        QString trashedAs;                             // for Trashed: the entry under vol/
    };
    const QString mine = ".Trash-" + Uid();
    const std::vector<Row> rows{
        {"file in a read-only folder",
         [](const TempDir& d) {
             const QString f = d.WriteFile("vol/ro/f.txt", "f");
             testsupport::Chmod(d("vol/ro"), 0555);
             return f;
         },
         platform::TrashResult::Failed, EACCES, {}},
        {"read-only folder holding a writable one",
         [](const TempDir& d) {
             d.WriteFile("vol/locked/sub/f.txt", "f");
             testsupport::Chmod(d("vol/locked"), 0555);
             return d("vol/locked");
         },
         platform::TrashResult::Failed, EACCES, {}},
        {"item gone", [](const TempDir& d) { return d("vol/gone.txt"); }, platform::TrashResult::Failed, ENOENT, {}},
        {"our trash refuses new entries",
         [mine](const TempDir& d) {
             testsupport::Chmod(d.MakeDir("vol/" + mine + "/files"), 0500);
             d.MakeDir("vol/" + mine + "/info");
             return d.WriteFile("vol/f.txt", "f");
         },
         platform::TrashResult::NoTrash, 0, {}},
        {"folder of the volume mounted elsewhere on it",
         [](const TempDir& d) {
             d.WriteFile("vol/real/f.txt", "f");
             d.MakeDir("vol/view");
             if (::mount(B(d("vol/real")).c_str(), B(d("vol/view")).c_str(), nullptr, MS_BIND, nullptr) != 0) return QString();
             return d("vol/view/f.txt");
         },
         platform::TrashResult::Trashed, 0, "view/" + mine + "/files/f.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        Tmpfs vol(dir, "vol");
        if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
        const QString item = row.make(dir);
        ASSERT_FALSE(item.isEmpty());
        // What the item's folder holds, the trash the run may make there left out.
        const auto entries = [&] {
            QStringList names = testsupport::SortedEntryNames(platform::ParentPath(item));
            names.removeAll(mine);
            return names;
        };
        const QStringList before = entries();
        const auto r = platform::MoveToTrash(item);
        EXPECT_EQ(r.status, row.status) << r.error.toStdString();
        if (row.status == platform::TrashResult::Failed) {
            EXPECT_EQ(r.error, item + ": " + platform::ErrorText(row.reason));
        }
        if (row.status == platform::TrashResult::Trashed) {
            EXPECT_EQ(r.trashedPath, vol.path + "/" + row.trashedAs);
            EXPECT_EQ(ReadAll(r.trashedPath), "f");
        } else {
            EXPECT_EQ(entries(), before) << "nothing moved";
            if (platform::Exists(item + "/sub")) {
                EXPECT_EQ(ReadAll(item + "/sub/f.txt"), "f");
            }
        }
        ::umount2(B(dir("vol/view")).c_str(), MNT_DETACH);
        for (const QString& folder : {dir("vol/ro"), dir("vol/locked"), dir("vol/" + mine + "/files")})
            if (platform::Exists(folder)) testsupport::Chmod(folder, 0700);
    }
}

TEST(Trash, NamesUpToTheLongestAreTrashedAndRecordTheirOriginalPath) {
    for (int length : {250, 255}) {
        TempDir dir;
        // A multi-byte character and a stray byte sit where the name has to be cut.
        std::string raw(size_t(length - 10), 'n');
        raw += "\xc3\xa9\xff\xe2\x82\xac.txt";
        raw.resize(size_t(length - 4), 'x');
        raw += ".txt";
        ASSERT_EQ(raw.size(), size_t(length));
        const QString item = dir.WriteFileBytes(raw, "long");
        std::string first;
        for (int round = 0; round < 2; ++round) {
            const QString again = round ? dir.WriteFileBytes(raw, "long") : item;
            const auto r = platform::MoveToTrash(again);
            ASSERT_EQ(r.status, platform::TrashResult::Trashed) << length << " " << r.error.toStdString();
            const std::string entry = B(platform::FileName(r.trashedPath));
            EXPECT_LE(entry.size() + 10, 255u);
            EXPECT_TRUE(entry.ends_with(".txt")) << entry;
            EXPECT_NE(entry, first) << "a second item of the same name gets a name of its own";
            first = entry;
            EXPECT_TRUE(platform::EncodePath(platform::DecodePath(entry)).has_value());
            EXPECT_EQ(ReadAll(r.trashedPath), "long");
            const QByteArray info = ReadAll(InfoFor(r.trashedPath));
            EXPECT_TRUE(info.contains("Path=" + platform::FileUrlBytesFromPath(item).mid(7) + "\n")) << info.toStdString();
        }
    }
}
