/*
 * Finds the user's home and Downloads folders, lists mounted volumes, tells network file systems
 * apart, picks icon names for a path, ejects or unmounts a volume, and reports mount changes. The
 * home folder comes from $HOME, else the password entry, else "/", and DownloadsFolder builds on
 * it through user-dirs.dirs. Volume listing and ejecting go through GIO's mount API, and an eject
 * waits in a nested Qt event loop for GIO's callback, for at most kEjectTimeout seconds.
 * VolumeMonitor is a never-destroyed singleton that turns GIO's mounts-changed signal into the
 * VolumesChanged Qt signal.
 */
#include "platform/Volumes.h"

#include "platform/Icons.h"

#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Timing.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <gio/gio.h>
#include <gio/gunixmounts.h>
#include <linux/magic.h>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/statfs.h>
#include <unistd.h>

namespace platform {

namespace {

// The system gets this long to answer an eject before we give up waiting.
constexpr double kEjectTimeout = 10.0;

// An unset or relative value gives an empty string, which callers take as "not set" and fall back
// from.
QString EnvPath(const char* name) {
    const char* v = std::getenv(name);
    return (v && v[0] == '/') ? DecodePath(std::string_view(v)) : QString();
}

// Stops at one character, so "/" stays "/", while "/home/u//" becomes "/home/u".
QString StripTrailingSlashes(QString p) {
    while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    return p;
}

// Parses one user-dirs.dirs value: "$HOME/..." or an absolute path in double quotes with
// backslash escapes. Returns the bytes, or nothing when the line is not well formed.
std::optional<std::string> ParseUserDirValue(std::string_view v, const std::string& home) {
    // Traced: with home "/home/u", "\"$HOME/Dl\"" gives "/home/u/Dl"; "\"$HOMEX\"" fails, since
    // the character after $HOME is neither '/' nor '"'. A value with no closing quote falls
    // through to nullopt.
    if (v.empty() || v.front() != '"') return std::nullopt;
    v.remove_prefix(1);
    std::string out;
    if (v.substr(0, 5) == "$HOME") {
        v.remove_prefix(5);
        if (!v.empty() && v.front() != '/' && v.front() != '"') return std::nullopt;
        out = home;
    } else if (v.empty() || v.front() != '/') {
        return std::nullopt;
    }
    for (size_t i = 0; i < v.size(); ++i) {
        char c = v[i];
        if (c == '"') return out;
        if (c == '\\' && i + 1 < v.size()) c = v[++i];
        out.push_back(c);
    }
    return std::nullopt;
}

} // namespace

QString HomeFolder() {
    const QString env = EnvPath("HOME");
    if (!env.isEmpty()) return StripTrailingSlashes(env);
    // A fixed buffer: if the entry does not fit, getpwuid_r fails and the result is "/".
    std::string buf(16384, '\0');
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return StripTrailingSlashes(DecodePath(std::string_view(found->pw_dir)));
    return QStringLiteral("/");
}

QString DownloadsFolder() {
    const QString home = HomeFolder();
    // A home that cannot be encoded gives empty bytes, so "$HOME/x" parses as "/x".
    const std::string homeBytes = EncodePath(home).value_or(std::string());
    QString config = EnvPath("XDG_CONFIG_HOME");
    if (config.isEmpty()) config = JoinPath(home, QStringLiteral(".config"));
    std::optional<std::string> found;
    if (auto text = ReadFileHead(JoinPath(config, QStringLiteral("user-dirs.dirs")), 64 * 1024)) {
        for (const QByteArray& raw : text->split('\n')) {
            std::string_view line(raw.constData(), size_t(raw.size()));
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
            constexpr std::string_view key = "XDG_DOWNLOAD_DIR";
            // A longer name such as XDG_DOWNLOAD_DIRX passes this prefix test but is dropped at
            // the '=' check below.
            if (line.substr(0, key.size()) != key) continue;
            line.remove_prefix(key.size());
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
            if (line.empty() || line.front() != '=') continue;
            line.remove_prefix(1);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
            // A later line overrides an earlier one, as the XDG tools read it.
            if (auto v = ParseUserDirValue(line, homeBytes)) found = v;
        }
    }
    // An empty quoted value ("") counts as no setting and falls back to ~/Downloads.
    if (found && !found->empty()) return StripTrailingSlashes(DecodePath(std::string_view(*found)));
    return JoinPath(home, QStringLiteral("Downloads"));
}

std::vector<Volume> MountedVolumes() {
    std::vector<Volume> out;
    // The root volume is always first and not removable, even when no mount entry lists "/"; the
    // first pass only takes its icon.
    Volume root{QStringLiteral("/"), false, {QStringLiteral("drive-harddisk")}};
    GList* mounts = g_unix_mounts_get(nullptr);
    for (GList* l = mounts; l; l = l->next) {
        auto* m = static_cast<GUnixMountEntry*>(l->data);
        const char* mp = g_unix_mount_get_mount_path(m);
        if (mp && std::string_view(mp) == "/") {
            GIcon* icon = g_unix_mount_guess_icon(m);
            const QStringList names = ThemedIconNames(icon);
            if (!names.isEmpty()) root.iconNames = names;
            if (icon) g_object_unref(icon);
        }
    }
    out.push_back(std::move(root));
    for (GList* l = mounts; l; l = l->next) {
        auto* m = static_cast<GUnixMountEntry*>(l->data);
        const char* mp = g_unix_mount_get_mount_path(m);
        // "/" itself is skipped by the duplicate check below, as it is already in the list.
        if (!mp || !g_unix_mount_guess_should_display(m)) continue;
        const QString path = DecodePath(std::string_view(mp));
        // A mount point mounted over again appears once.
        if (std::any_of(out.begin(), out.end(), [&](const Volume& v) { return v.path == path; })) continue;
        GIcon* icon = g_unix_mount_guess_icon(m);
        QStringList names = ThemedIconNames(icon);
        if (icon) g_object_unref(icon);
        // Fallbacks go after the GIO names, so a theme lacking those names still finds one.
        names << QStringLiteral("drive-removable-media") << QStringLiteral("folder");
        out.push_back(Volume{path, true, names});
    }
    // Freed only after both passes; the paths kept were copied into QStrings.
    g_list_free_full(mounts, reinterpret_cast<GDestroyNotify>(g_unix_mount_free));
    return out;
}

bool IsNetworkFileSystem(int64_t magic, const QByteArray& mountType) {
    // The magic is compared as 32 bits, because f_type's type and sign vary between platforms.
    switch (uint32_t(magic)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case CEPH_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case AFS_FS_MAGIC:
    case CODA_SUPER_MAGIC:
    case V9FS_MAGIC:
        return true;
    case FUSE_SUPER_MAGIC: {
        QByteArray sub = mountType;
        // "fuse.sshfs" becomes "sshfs" and matches; the subtype must equal a listed name exactly.
        for (const char* prefix : {"fuse.", "fuseblk."})
            if (sub.startsWith(prefix)) sub = sub.mid(qsizetype(std::strlen(prefix)));
        for (const char* net : {"sshfs", "rclone", "gvfsd-fuse", "s3fs", "davfs"})
            if (sub == net) return true;
        return false;
    }
    default:
        // Non-FUSE callers pass an empty type from IsNetworkPath, so unknown magics are local
        // there.
        return mountType == "davfs";
    }
}

// An empty or unencodable path, or a failed statfs, counts as local.
bool IsNetworkPath(const QString& path) {
    const auto bytes = EncodePath(path);
    if (!bytes || bytes->empty()) return false;
    struct statfs sfs{};
    if (::statfs(bytes->c_str(), &sfs) != 0) return false;
    QByteArray type;
    if (uint32_t(sfs.f_type) == FUSE_SUPER_MAGIC) {
        // The mount type is looked up only for FUSE, the one case where it decides the answer.
        if (GUnixMountEntry* m = g_unix_mount_for(bytes->c_str(), nullptr)) {
            type = QByteArray(g_unix_mount_get_fs_type(m));
            g_unix_mount_free(m);
        }
    }
    return IsNetworkFileSystem(int64_t(sfs.f_type), type);
}

QStringList IconNamesForPath(const QString& path) {
    QStringList names;
    if (const auto bytes = EncodePath(path)) {
        GFile* file = g_file_new_for_path(bytes->c_str());
        if (GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE,
                                                nullptr, nullptr)) {
            names = ThemedIconNames(g_file_info_get_icon(info));
            g_object_unref(info);
        }
        g_object_unref(file);
    }
    // Home gets "user-home" in front, "folder" is the last fallback, and removeDuplicates keeps
    // each name's first place.
    if (StripTrailingSlashes(path) == HomeFolder()) names.prepend(QStringLiteral("user-home"));
    names << QStringLiteral("folder");
    names.removeDuplicates();
    return names;
}

namespace {
// Shared by EjectVolume and the callback; the callback holds its own heap shared_ptr, so the state
// outlives a caller that gave up on timeout.
struct EjectState {
    bool eject = false;
    bool done = false;
    bool ok = false;
    QEventLoop* loop = nullptr;
};

// Frees the heap shared_ptr handed over as user data. loop is null once the caller stopped
// waiting, so a late answer quits nothing.
void EjectFinished(GObject* source, GAsyncResult* result, gpointer data) {
    auto* state = static_cast<std::shared_ptr<EjectState>*>(data);
    GError* error = nullptr;
    GMount* mount = G_MOUNT(source);
    const bool ok = (*state)->eject ? g_mount_eject_with_operation_finish(mount, result, &error)
                        : g_mount_unmount_with_operation_finish(mount, result, &error);
    if (!ok && error) Log(QStringLiteral("Eject failed: ") + QString::fromUtf8(error->message));
    if (error) g_error_free(error);
    (*state)->done = true;
    (*state)->ok = ok;
    if ((*state)->loop) (*state)->loop->quit();
    delete state;
}
} // namespace

bool EjectVolume(const QString& path) {
    const auto bytes = EncodePath(path);
    // Refuses "/" and empty paths before asking GIO.
    if (!bytes || bytes->empty() || *bytes == "/") return false;
    GFile* file = g_file_new_for_path(bytes->c_str());
    GMount* mount = g_file_find_enclosing_mount(file, nullptr, nullptr);
    g_object_unref(file);
    if (!mount) return false;
    GFile* rootFile = g_mount_get_root(mount);
    char* rootPath = g_file_get_path(rootFile);
    // Raw byte comparison: "/media/x/" does not match a root of "/media/x", so only the exact
    // mount root is ejected.
    const bool atRoot = rootPath && std::string_view(rootPath) == *bytes;
    g_free(rootPath);
    g_object_unref(rootFile);
    auto state = std::make_shared<EjectState>();
    bool started = false;
    // Eject, which may also power down the drive, is tried before a plain unmount.
    if (atRoot && g_mount_can_eject(mount)) {
        state->eject = true;
        g_mount_eject_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, EjectFinished,
                                     new std::shared_ptr<EjectState>(state));
        started = true;
    } else if (atRoot && g_mount_can_unmount(mount)) {
        g_mount_unmount_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, EjectFinished,
                                       new std::shared_ptr<EjectState>(state));
        started = true;
    }
    g_object_unref(mount);
    if (!started) return false;
    // The wait is skipped if the callback already ran.
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        // On timeout the loop quits with done still false, so false is returned while the
        // operation goes on.
        QTimer::singleShot(timing::Ms(kEjectTimeout), &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
    // Both flags are needed: done without ok means GIO reported a failure.
    return state->done && state->ok;
}

namespace {
void OnMountsChanged(GUnixMountMonitor*, gpointer data) {
    Q_EMIT static_cast<VolumeMonitor*>(data)->VolumesChanged();
}
} // namespace

VolumeMonitor& VolumeMonitor::Instance() {
    // Never deleted, so the this pointer handed to GIO stays valid for the whole run.
    static VolumeMonitor* monitor = new VolumeMonitor;
    return *monitor;
}

VolumeMonitor::VolumeMonitor() {
    // The monitor reports in the main context of the thread that first asked for it, which
    // Qt's event loop runs on the main thread.
    GUnixMountMonitor* m = g_unix_mount_monitor_get();
    // Never disconnected, which holds only because the instance is never destroyed.
    g_signal_connect(m, "mounts-changed", G_CALLBACK(OnMountsChanged), this);
}

} // namespace platform
