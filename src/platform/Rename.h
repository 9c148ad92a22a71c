#pragma once
// Renaming one entry inside its folder without ever replacing another entry: the single
// Rename and the batch-rename sheet both go through here.
#include <QString>

namespace platform {

// Why a typed name cannot name one entry ("/", NUL or other bytes no file name holds,
// "." and ".."), or empty when it can.
QString InvalidNameReason(const QString& name);

// Renames the entry at path to newName in the same folder, never replacing another entry;
// a change of case only goes through a hidden temporary name ("." + 32 lower-case hex
// digits + ".corvrename") and is put back when the second step fails. Returns the system's
// message, or empty on success.
QString RenameEntry(const QString& path, const QString& newName);

} // namespace platform
