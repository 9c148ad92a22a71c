#pragma once
// The names of the icon files in every folder the icon theme searches, gathered once on a
// thread of its own at start. A name with no file anywhere is one no theme can have, so it
// is passed over without asking Qt, which would read the index of every theme in the chain
// to find nothing (for a file type's specific icon, usually: hicolor's index is most of the
// first window's icon time).
#include <QString>
#include <QStringList>
#include <string>
#include <unordered_set>

namespace platform {

// The names found in some folders at one moment.
class IconFileNames {
public:
    static IconFileNames Gather(QStringList folders);
    // True only when no file called name (with any extension) lies in any theme under
    // searchPaths, or loose in one of them; false when one may, or when a search path that
    // exists was not among the folders gathered.
    bool NoFileNamed(const QString& name, const QStringList& searchPaths) const;

private:
    QStringList folders_;
    std::unordered_set<std::string> names_;
};

// Starts gathering the names in IconFileFolders(), again if it ran before. Needs only the
// environment, so it may run before the application object.
void StartGatheringIconFileNames();

// IconFileNames::NoFileNamed on the last gathering started, waiting for it to end; false when
// none was.
bool NoIconFileNamed(const QString& name, const QStringList& searchPaths);

// The folders gathered for the current environment, as StartGatheringIconFileNames reads
// them ($HOME/.icons, the XDG data folders' icons and pixmaps).
QStringList IconFileFolders();

} // namespace platform
