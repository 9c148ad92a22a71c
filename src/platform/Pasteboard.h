#pragma once
// The system clipboard as a file manager sees it: file URLs in the formats GNOME and KDE
// file managers exchange (text/uri-list, x-special/gnome-copied-files,
// application/x-kde-cutselection), plain text, and a change counter.
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>

class QMimeData;

namespace platform {

class Pasteboard {
public:
    // File URLs in every format above (for the clipboard and for drags out of a pane);
    // the caller owns the result.
    static QMimeData* FileUrlMimeData(const QStringList& paths, bool cut);

    static Pasteboard& General();

    // Bumped whenever the clipboard's content changes, by us or by anyone else.
    int64_t ChangeCount() const { return changes_.load(); }

    // Replaces the clipboard with these files; cut marks them to be moved by the paste.
    void WriteFileUrls(const QStringList& paths, bool cut);
    // The same for lists of any length: the clipboard is replaced at once and the formats
    // are built on their own thread from paths(), which runs there; a reader waits for them.
    void WriteFileUrlsLater(std::function<QStringList()> paths, bool cut);
    struct Files {
        QStringList paths;   // in clipboard order, every byte of the names kept
        bool cut = false;    // the clipboard's own cut marker (ours, GNOME's or KDE's)
    };
    Files ReadFileUrls() const;

    void WriteText(const QString& text);
    QString Text() const;
    void Clear();

private:
    Pasteboard();
    std::atomic<int64_t> changes_{0};
};

} // namespace platform
