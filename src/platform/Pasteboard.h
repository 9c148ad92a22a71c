#pragma once
// The system clipboard as a file manager sees it: file URLs in the formats GNOME and KDE
// file managers exchange (text/uri-list, x-special/gnome-copied-files,
// application/x-kde-cutselection), plain text, and a change counter.
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QMimeData;

namespace platform {

class Pasteboard {
public:
    // File URLs in every format above (for the clipboard and for drags out of a pane);
    // the caller owns the result.
    static QMimeData* FileUrlMimeData(const QStringList& paths, bool cut);
    // The same for lists of any length: the formats are built on their own thread from
    // paths(), which runs there, and a reader waits for them. count and first are the
    // list's length and first path, which the writer knows.
    static QMimeData* FileUrlMimeDataLater(std::function<QStringList()> paths, bool cut, qsizetype count, const QString& first);

    static Pasteboard& General();

    // Bumped whenever the clipboard's content changes, by us or by anyone else.
    int64_t ChangeCount() const { return changes_.load(); }

    // Replaces the clipboard with these files; cut marks them to be moved by the paste.
    void WriteFileUrls(const QStringList& paths, bool cut);
    // The same for lists of any length: the clipboard is replaced at once and its formats
    // are built later (FileUrlMimeDataLater).
    void WriteFileUrlsLater(std::function<QStringList()> paths, bool cut, qsizetype count, const QString& first);
    struct Files {
        QStringList paths;   // in clipboard order, every byte of the names kept
        bool cut = false;    // the clipboard's own cut marker (ours, GNOME's or KDE's)
        // Known as the list was built: no path holds or repeats another (one folder's rows).
        bool outermost = false;
    };
    Files ReadFileUrls() const;

    // The clipboard's file list, taken on the main thread at little cost whatever its length
    // and read later on any thread, so a paste of a million files never stalls the window.
    class FileList {
    public:
        bool Empty() const { return Count() == 0; }
        bool Cut() const { return cut_; }
        // The URLs listed (any that is not a local file's too) and the first path; both
        // without reading the whole list where it is ours.
        qsizetype Count() const;
        QString First() const;
        // The paths, lexically normal. Waits for a list still being built; stop ends the wait
        // with no paths.
        Files Read(std::stop_token stop = {}) const;
        struct Pending;   // Pasteboard.cpp

    private:
        friend class Pasteboard;
        std::shared_ptr<Pending> pending_;   // our own list, built on its thread
        QByteArray lines_;                   // another program's: its URL lines from offset_ on
        qsizetype offset_ = 0;
        qsizetype count_ = 0;
        QString first_;
        bool cut_ = false;
    };
    FileList TakeFileUrls() const;
    // The list of data made by FileUrlMimeDataLater (a drag of ours), read as the clipboard's
    // is; none for any other data.
    static std::optional<FileList> OwnFileList(const QMimeData* data);

    void WriteText(const QString& text);
    QString Text() const;
    void Clear();

private:
    Pasteboard();
    std::atomic<int64_t> changes_{0};
};

} // namespace platform
