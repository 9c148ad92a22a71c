#pragma once
// Places of the desktop: the home and download folders, the mounted volumes a user sees,
// mount notifications, the network-volume test and eject.
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace platform {

// $HOME as bytes (the password database when unset); any thread.
QString HomeFolder();
// The XDG download folder from user-dirs.dirs, else ~/Downloads; it may not exist. Any thread.
QString DownloadsFolder();

struct Volume {
    QString path;
    bool ejectable = false;
    QStringList iconNames; // theme icon names, best first
};
// "/" as the boot volume (never ejectable), then every mount the desktop would show
// (/media/..., /run/media/$USER/..., mounts in the home folder) in mount order. Any thread.
std::vector<Volume> MountedVolumes();

// True when the volume holding path is a network file system; false when it is local or
// cannot be examined. Any thread.
bool IsNetworkPath(const QString& path);
// The rule behind it: the statfs magic, and for FUSE the mount's type ("fuse.sshfs").
bool IsNetworkFileSystem(int64_t magic, const QByteArray& mountType);

// Theme icon names for a file or folder (home, the XDG folders, plain folders); any thread.
QStringList IconNamesForPath(const QString& path);

// Unmounts (and ejects where the device can be) the volume mounted exactly at path.
// Main thread; runs a local event loop for up to 10 seconds. True when it went.
bool EjectVolume(const QString& path);

// Reports mounts, unmounts and changed mounts. Main thread only.
class VolumeMonitor : public QObject {
    Q_OBJECT
public:
    static VolumeMonitor& Instance();
Q_SIGNALS:
    void VolumesChanged();
private:
    VolumeMonitor();
};

} // namespace platform
