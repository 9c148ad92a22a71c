#pragma once
// One file-system entry as listings return it: the full path, with the name and the
// extension as offsets into it, plus the status the filters and columns need.
#include "platform/FileTime.h"

#include <QString>
#include <QStringView>
#include <cstdint>

struct FileEntry {
    QString path;
    int32_t nameOffset = 0;   // start of the name in path
    int32_t extOffset = -1;   // start of the extension (its dot) in path; -1 when the name has no dot
    int64_t size = 0;         // bytes
    // The modification time, kept as its two parts so they share the row's padding with
    // the folder flag: a row is no larger than with one 64-bit time.
    int64_t mtimeSec = 0;
    uint32_t mtimeNsec = 0;
    bool isDir = false;

    FileEntry() = default;
    FileEntry(QString fullPath, bool dir, int64_t bytes, platform::FileTime modified)
        : path(std::move(fullPath)), size(bytes), mtimeSec(modified.sec), mtimeNsec(modified.nsec), isDir(dir) {
        SetOffsets();
    }

    platform::FileTime MTime() const { return {mtimeSec, mtimeNsec}; }

    QStringView Name() const { return QStringView(path).mid(nameOffset); }
    // From the last "." of the name to its end: "backup.tar.gz" gives ".gz", ".zshrc" the whole name.
    QStringView Extension() const { return extOffset < 0 ? QStringView() : QStringView(path).mid(extOffset); }
    QStringView FolderPath() const {
        if (nameOffset <= 1) return QStringView(path).left(nameOffset);
        return QStringView(path).left(nameOffset - 1);
    }

    void SetOffsets() {
        qsizetype end = path.size();
        while (end > 1 && path.at(end - 1) == u'/') --end;
        const qsizetype slash = QStringView(path).left(end).lastIndexOf(u'/');
        nameOffset = int32_t(slash + 1);
        const qsizetype dot = QStringView(path).left(end).lastIndexOf(u'.');
        extOffset = dot >= nameOffset ? int32_t(dot) : -1;
    }
};

// Many thousands of rows live at once.
static_assert(sizeof(FileEntry) <= sizeof(QString) + 32, "a row grows with every field added here");
