#pragma once
// The freedesktop.org Trash: the home trash for items on its device, else the volume's
// $topdir/.Trash/$uid (sticky, not a link) or $topdir/.Trash-$uid.
#include <QString>

namespace platform {

struct TrashResult {
    enum Status {
        Trashed,   // trashedPath holds where the item is now
        NoTrash,   // the volume has no usable trash and none can be made there
        Failed     // anything else (gone, no permission, read-only volume, ...); error says why
    };
    Status status = Failed;
    QString trashedPath;
    QString error;
};

// Writes the .trashinfo first (never replacing one), then renames the item into files/
// without replacing anything. A link is trashed as the link.
TrashResult MoveToTrash(const QString& path);

// After an item was taken back out of a trash: removes its .trashinfo. Does nothing for a
// path that is not inside a trash's files/ folder.
void ForgetTrashInfo(const QString& trashedPath);

// The home trash folder ($XDG_DATA_HOME/Trash).
QString HomeTrashPath();

} // namespace platform
