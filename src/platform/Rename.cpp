/*
 * Checks a typed name, then renames one entry within its folder without replacing anything. A
 * change of case only goes through a hidden temporary name in two steps, and the entry is put back
 * when the second step fails.
 */
#include "platform/Rename.h"

#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Text.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>

namespace platform {

QString InvalidNameReason(const QString& name) {
    if (name.contains(u'/')) return QStringLiteral("A name cannot contain \"/\".");
    if (name == u"." || name == u"..") return QStringLiteral("\".\" and \"..\" cannot be used as names.");
    // Text that EncodePath refuses, such as NUL or a surrogate that no byte stands for, cannot
    // become a file name.
    if (name.isEmpty() || !EncodePath(name)) return QStringLiteral("The name contains characters that a file name cannot hold.");
    return {};
}

QString RenameEntry(const QString& path, const QString& newName) {
    if (const QString reason = InvalidNameReason(newName); !reason.isEmpty()) return reason;
    const QString oldName = FileName(path);
    if (newName == oldName) return {};
    const QString folder = ParentPath(path);
    const auto from = EncodePath(path);
    const auto to = EncodePath(JoinPath(folder, newName));
    if (!from || !to) return ErrorText(EINVAL);
    int err = 0;
    // The status is taken without following links, so a symlink is renamed itself and isDir
    // describes the link, not its target.
    const auto status = Stat(path, false, &err);
    if (!status) return ErrorText(err);
    const bool isDir = status->isDir;

    if (!EqualsOrdinalIgnoreCase(newName, oldName)) {
        err = RenameNoReplace(*from, *to, isDir);
        return err ? ErrorText(err) : QString();
    }
    // A change of case only: on a volume that ignores case the new name is the old entry
    // itself, so the entry steps aside under a temporary name first.
    char id[40];
    // Two 64-bit system random values give 32 hex digits, so the temporary name is unlikely to
    // meet an existing entry, and RenameNoReplace refuses it if it does.
    std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(QRandomGenerator::system()->generate64()),
                  static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
    const auto temp = EncodePath(JoinPath(folder, u'.' + QString::fromLatin1(id) + QStringLiteral(".corvrename")));
    err = RenameNoReplace(*from, *temp, isDir);
    if (err) return ErrorText(err);
    err = RenameNoReplace(*temp, *to, isDir);
    if (err) {
        if (const int back = RenameNoReplace(*temp, *from, isDir))
            Log(QStringLiteral("Rename: could not put back ") + path + QStringLiteral(": ") + ErrorText(back));
        return ErrorText(err);
    }
    return {};
}

} // namespace platform
