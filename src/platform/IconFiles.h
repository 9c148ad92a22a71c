#pragma once
// The names of the icon files in every folder the icon theme searches, gathered once on a
// thread of its own at start. A name with no file anywhere is one no theme can have, so it
// is passed over without asking Qt, which would read the index of every theme in the chain
// to find nothing (for a file type's specific icon, usually: hicolor's index is most of the
// first window's icon time).
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <unordered_set>

namespace platform {

// The names found in some folders at one moment.
class IconFileNames {
public:
    static IconFileNames Gather(QStringList folders);
    // Whether every one of searchPaths that exists was among the folders gathered.
    bool Covers(const QStringList& searchPaths) const;
    // Whether a file called name (with any extension) lies in a theme under the folders
    // gathered, or loose in one of them.
    bool Has(const QString& name) const;
    // True only when no lookup in searchPaths can find an icon file called name.
    bool NoFileNamed(const QString& name, const QStringList& searchPaths) const { return Covers(searchPaths) && !Has(name); }

private:
    QStringList folders_;
    std::unordered_set<std::string> names_;
};

// Starts gathering the names in IconFileFolders(), again if it ran before. Needs only the
// environment, so it may run before the application object.
void StartGatheringIconFileNames();

// The last gathering started, once it has ended; null when none was.
std::shared_ptr<const IconFileNames> GatheredIconFileNames();

// The folders gathered for the current environment, as StartGatheringIconFileNames reads
// them ($HOME/.icons, the XDG data folders' icons and pixmaps).
QStringList IconFileFolders();
// The folders named in $XDG_DATA_DIRS, or its default when it is unset.
QStringList XdgDataDirs();

} // namespace platform
