/*
 * Tests the home and Downloads lookups, the list of mounted volumes, the rule for network file
 * systems and the icon names for places. The Downloads cases rewrite user-dirs.dirs before each
 * call and expect DownloadsFolder to read the current text each time. The mount test mounts a
 * ramfs in the home folder, waits for VolumeMonitor to signal a change, checks the volume is
 * listed as ejectable and then ejects it through EjectVolume.
 */
#include "platform/Volumes.h"
#include "platform/Path.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testsupport::TempDir;

static testsupport::RequestPrivateMountNamespace kNs;

namespace {

std::string B(const QString& p) { return *EncodePath(p); }

TEST(Volumes, HomeIsTheEnvironmentsHome) {
    EXPECT_EQ(HomeFolder(), DecodePath(std::string_view(std::getenv("HOME"))));
}

// user-dirs.dirs is read as bytes, with "$HOME/" relative and absolute values.
TEST(Volumes, DownloadsFolderFromUserDirs) {
    const QString home = HomeFolder();
    const QString file = JoinPath(DecodePath(std::string_view(std::getenv("XDG_CONFIG_HOME"))),
                                  QStringLiteral("user-dirs.dirs"));
    struct Case { std::string text; QString expected; };
    // Relative paths, an unterminated quote and a longer key name all fall back to home/Downloads.
    // The last assignment wins, a trailing slash is dropped, escaped quotes are undone, and a byte
    // that is not UTF-8 is kept through path decoding.
    const std::vector<Case> cases = {
        {"", home + "/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n", home + "/Dl"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n  XDG_DOWNLOAD_DIR = \"/data/in coming/\"\n", "/data/in coming"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/say \\\"hi\\\"\"\n", home + "/say \"hi\""},
        {"XDG_DOWNLOAD_DIR=\"$HOME/caf\xe9\"\n", home + "/caf" + QChar(0xDCE9)},
        {"XDG_DOWNLOAD_DIR=\"relative/dir\"\n", home + "/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/unterminated\n", home + "/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/first\"\nXDG_DOWNLOAD_DIR=\"$HOME/second\"\n", home + "/second"},
        {"XDG_DOWNLOAD_DIRX=\"/nope\"\n", home + "/Downloads"},
    };
    for (const auto& c : cases) {
        ::unlink(B(file).c_str());
        if (!c.text.empty()) {
            FILE* f = std::fopen(B(file).c_str(), "w");
            ASSERT_TRUE(f);
            std::fwrite(c.text.data(), 1, c.text.size(), f);
            std::fclose(f);
        }
        EXPECT_EQ(DownloadsFolder(), c.expected) << c.text;
    }
    ::unlink(B(file).c_str());
}

TEST(Volumes, BootVolumeComesFirstAndIsNotEjectable) {
    const auto volumes = MountedVolumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes[0].path, QStringLiteral("/"));
    EXPECT_FALSE(volumes[0].ejectable);
    EXPECT_FALSE(volumes[0].iconNames.isEmpty());
    QStringList seen;
    for (const auto& v : volumes) {
        // A path listed twice fails here.
        EXPECT_FALSE(seen.contains(v.path)) << v.path.toStdString();
        seen << v.path;
        if (v.path != QStringLiteral("/")) {
            EXPECT_TRUE(v.ejectable);
            // Nothing of the system's own plumbing is offered.
            EXPECT_FALSE(v.path.startsWith(QStringLiteral("/proc")) || v.path.startsWith(QStringLiteral("/sys")) ||
                         v.path.startsWith(QStringLiteral("/dev")));
        }
    }
}

TEST(Volumes, NetworkFileSystemRule) {
    struct Case { int64_t magic; const char* type; bool network; };
    // For FUSE the magic alone decides nothing: only exact listed subtypes count as network, so
    // "fuse.sshfs2", a bare "fuseblk" and an empty type are local.
    const std::vector<Case> cases = {
        {NFS_SUPER_MAGIC, "nfs4", true},     {SMB2_SUPER_MAGIC, "smb3", true},
        {CIFS_SUPER_MAGIC, "cifs", true},    {SMB_SUPER_MAGIC, "smbfs", true},
        {CEPH_SUPER_MAGIC, "ceph", true},    {AFS_SUPER_MAGIC, "afs", true},
        {AFS_FS_MAGIC, "afs", true},         {CODA_SUPER_MAGIC, "coda", true},
        {V9FS_MAGIC, "9p", true},            {FUSE_SUPER_MAGIC, "fuse.sshfs", true},
        {FUSE_SUPER_MAGIC, "fuse.rclone", true}, {FUSE_SUPER_MAGIC, "fuse.gvfsd-fuse", true},
        {FUSE_SUPER_MAGIC, "fuse.s3fs", true},   {FUSE_SUPER_MAGIC, "fuse.davfs", true},
        {FUSE_SUPER_MAGIC, "fuseblk.sshfs", true},
        {FUSE_SUPER_MAGIC, "fuseblk", false}, {FUSE_SUPER_MAGIC, "fuse.ntfs-3g", false},
        {FUSE_SUPER_MAGIC, "fuse.sshfs2", false}, {FUSE_SUPER_MAGIC, "", false},
        {EXT4_SUPER_MAGIC, "ext4", false},   {TMPFS_MAGIC, "tmpfs", false},
        {BTRFS_SUPER_MAGIC, "btrfs", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNetworkFileSystem(c.magic, QByteArray(c.type)), c.network) << c.type;
}

TEST(Volumes, LocalAndMissingPathsAreNotNetwork) {
    TempDir dir;
    EXPECT_FALSE(IsNetworkPath(dir.Path()));
    EXPECT_FALSE(IsNetworkPath(QStringLiteral("/")));
    // A path that does not exist, and an empty one, give false rather than an error.
    EXPECT_FALSE(IsNetworkPath(dir("missing/deeper")));
    EXPECT_FALSE(IsNetworkPath(QString()));
}

TEST(Volumes, IconNamesForPlaces) {
    TempDir dir;
    const QStringList home = IconNamesForPath(HomeFolder());
    ASSERT_FALSE(home.isEmpty());
    EXPECT_EQ(home.first(), QStringLiteral("user-home"));
    EXPECT_TRUE(IconNamesForPath(dir.Path()).contains(QStringLiteral("folder")));
    // A missing path still gets the generic folder icon.
    EXPECT_TRUE(IconNamesForPath(dir("missing")).contains(QStringLiteral("folder")));
}

// A mount in the home folder is one the desktop shows: it is listed, announced, and can
// be ejected (unmounted) through GIO.
TEST(Volumes, MountInHomeIsListedAnnouncedAndEjectable) {
    if (!testsupport::InPrivateMountNamespace()) GTEST_SKIP() << "no private mount namespace here";
    const QString point = JoinPath(HomeFolder(), QStringLiteral("Stick"));
    // A folder already at the mount point is accepted.
    ASSERT_EQ(::mkdir(B(point).c_str(), 0755) == 0 || errno == EEXIST, true);
    auto& monitor = VolumeMonitor::Instance();
    // The spy exists before the mount, so the signal cannot be missed.
    QSignalSpy changed(&monitor, &VolumeMonitor::VolumesChanged);
    // A ramfs named like a device: GIO hides tmpfs, bind mounts and devices named "none".
    if (::mount("corvalume-stick", B(point).c_str(), "ramfs", 0, nullptr) != 0)
        GTEST_SKIP() << "mount refused: " << ErrorText(errno).toStdString();
    const int fd = ::open(B(JoinPath(point, QStringLiteral("on-the-stick.txt"))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    EXPECT_TRUE(testsupport::WaitFor([&] { return changed.count() > 0; }));

    const auto volumes = MountedVolumes();
    auto it = std::find_if(volumes.begin(), volumes.end(), [&](const Volume& v) { return v.path == point; });
    ASSERT_NE(it, volumes.end());
    EXPECT_TRUE(it->ejectable);

    // The root is refused, and so is a file on the mount, since it is not a mount point.
    EXPECT_FALSE(EjectVolume(QStringLiteral("/")));
    EXPECT_FALSE(EjectVolume(JoinPath(point, QStringLiteral("on-the-stick.txt"))));
    const bool ejected = EjectVolume(point);
    // Unmounts by hand when the eject fails, so the mount is gone before the assertion stops the
    // test.
    if (!ejected) ::umount2(B(point).c_str(), MNT_DETACH);
    ASSERT_TRUE(ejected);
    const auto after = MountedVolumes();
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const Volume& v) { return v.path == point; }));
    ::rmdir(B(point).c_str());
}

} // namespace
