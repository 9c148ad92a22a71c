#pragma once
// One file-system entry as listings return it: the full path, with the name and the
// extension as offsets into it, plus the status the filters and columns need.
#include <QString>
#include <QStringView>
#include <cstdint>

struct FileEntry {
    QString path;
    int32_t nameOffset = 0;   // start of the name in path
    int32_t extOffset = -1;   // start of the extension (its dot) in path; -1 when the name has no dot
    bool isDir = false;
    int64_t size = 0;         // bytes
    int64_t mtimeNs = 0;      // nanoseconds since the epoch

    FileEntry() = default;
    FileEntry(QString fullPath, bool dir, int64_t bytes, int64_t modifiedNs) : path(std::move(fullPath)), isDir(dir), size(bytes), mtimeNs(modifiedNs) {
        SetOffsets();
    }

    QStringView Name() const { return QStringView(path).mid(nameOffset); }
    // From the last "." of the name to its end: "backup.tar.gz" gives ".gz", ".zshrc" the whole name.
    QStringView Extension() const { return extOffset < 0 ? QStringView() : QStringView(path).mid(extOffset); }
    QStringView FolderPath() const {
        if (nameOffset <= 1) return QStringView(path).left(nameOffset);
        return QStringView(path).left(nameOffset - 1);
    }
    int64_t MTimeMs() const { return mtimeNs / 1000000; }

    void SetOffsets() {
        qsizetype end = path.size();
        while (end > 1 && path.at(end - 1) == u'/') --end;
        const qsizetype slash = QStringView(path).left(end).lastIndexOf(u'/');
        nameOffset = int32_t(slash + 1);
        const qsizetype dot = QStringView(path).left(end).lastIndexOf(u'.');
        extOffset = dot >= nameOffset ? int32_t(dot) : -1;
    }
};
