#include "platform/Pasteboard.h"

#include "platform/Path.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

namespace {
const QString kUriList = QStringLiteral("text/uri-list");
const QString kGnome = QStringLiteral("x-special/gnome-copied-files");
const QString kKdeCut = QStringLiteral("application/x-kde-cutselection");
// Nautilus on some desktops offers its list only as text with this first line.
const QByteArray kNautilusText = "x-special/nautilus-clipboard";

// Calls fn with each line of bytes from offset on that names a URL: trimmed, neither empty
// nor a comment. Stops when fn returns false.
template <class Fn>
void ForEachUrlLine(const QByteArray& bytes, qsizetype offset, Fn fn) {
    while (offset < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', offset);
        if (end < 0) end = bytes.size();
        const QByteArrayView line = QByteArrayView(bytes).sliced(offset, end - offset).trimmed();
        offset = end + 1;
        if (!line.isEmpty() && !line.startsWith('#') && !fn(line)) return;
    }
}

void AppendPaths(const QByteArray& bytes, qsizetype offset, qsizetype count, QStringList& out, std::stop_token stop = {}) {
    out.reserve(out.size() + count);
    qsizetype seen = 0;
    ForEachUrlLine(bytes, offset, [&](QByteArrayView line) {
        // "file:///top/sub/.." names top, not an entry called ".." inside sub.
        if (auto p = NormalPathFromFileUrl(line); p && !p->isEmpty()) out.push_back(std::move(*p));
        return ++seen % 4096 != 0 || !stop.stop_requested();
    });
    if (stop.stop_requested()) out.clear();
}
} // namespace

Pasteboard::Pasteboard() {
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, QGuiApplication::instance(), [this] { ++changes_; });
}

Pasteboard& Pasteboard::General() {
    static Pasteboard* board = new Pasteboard();   // lives as long as the application
    return *board;
}

namespace {
// Every format of a file list, built in one pass.
struct FileUrlFormats {
    QByteArray uriList, gnome, kdeCut;
    QString text;
};

FileUrlFormats BuildFormats(const QStringList& paths, bool cut) {
    FileUrlFormats f;
    f.gnome = cut ? "cut" : "copy";
    f.kdeCut = cut ? "1" : "0";
    bool first = true;
    for (const QString& p : paths) {
        const QByteArray url = FileUrlBytesFromPath(p);
        if (url.isEmpty()) continue;
        f.uriList += url;
        f.uriList += "\r\n";
        f.gnome += '\n';
        f.gnome += url;
        if (!first) f.text += u'\n';
        f.text += p;
        first = false;
    }
    return f;
}

// What a reader of the list gets: the paths that have a URL and read back as local paths,
// lexically normal, so that our own paste or drop need not decode the URLs again; and
// whether no item holds or repeats another, found here rather than by the reader.
Pasteboard::Files ReadablePaths(const QStringList& paths, bool cut) {
    Pasteboard::Files files;
    files.cut = cut;
    files.paths.reserve(paths.size());
    for (const QString& p : paths)
        if (p.startsWith(u'/') && EncodePath(p)) files.paths.push_back(IsLexicallyNormal(p) ? p : LexicallyNormalPath(p));
    files.outermost =
        InOneFolder(size_t(files.paths.size()), [&](size_t i) -> const QString& { return files.paths[qsizetype(i)]; }) == OneFolder::EachOnce;
    return files;
}

} // namespace

// Our own list: built on its thread, the paths first; readers wait for what they need.
struct Pasteboard::FileList::Pending {
    std::mutex mutex;
    std::condition_variable_any done;
    bool pathsReady = false, ready = false;
    Files files;
    FileUrlFormats formats;
    bool cut = false;
    qsizetype count = 0;
    QString first;
    // The paths once listed; null when stop came first.
    const Files* WaitPaths(std::stop_token stop = {}) {
        std::unique_lock lock(mutex);
        done.wait(lock, stop, [this] { return pathsReady; });
        return pathsReady ? &files : nullptr;
    }
    // The formats once built.
    const FileUrlFormats& Wait() {
        std::unique_lock lock(mutex);
        done.wait(lock, [this] { return ready; });
        return formats;
    }
};

namespace {

// Serves a file list whose formats are still being built: setting it on the clipboard
// costs nothing, and a reader (a paste here, another program's request) waits for them.
// QMimeData::setData would instead parse the list into URLs at once, and on every read.
class PendingFileUrls : public QMimeData {
public:
    using State = Pasteboard::FileList::Pending;
    PendingFileUrls(std::function<QStringList()> paths, bool cut, qsizetype count, const QString& first)
        : state_(std::make_shared<State>()) {
        state_->cut = cut;
        state_->count = count;
        state_->first = first;
        std::thread([state = state_, paths = std::move(paths), cut] {
            const QStringList listed = paths();
            // A paste or a drop of ours goes on as soon as it has the paths.
            Pasteboard::Files files = ReadablePaths(listed, cut);
            {
                std::lock_guard lock(state->mutex);
                state->files = std::move(files);
                state->pathsReady = true;
            }
            state->done.notify_all();
            FileUrlFormats built = BuildFormats(listed, cut);
            {
                std::lock_guard lock(state->mutex);
                state->formats = std::move(built);
                state->ready = true;
            }
            state->done.notify_all();
        }).detach();
    }

    QStringList formats() const override { return {kUriList, kGnome, kKdeCut, QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& mime) const override { return formats().contains(mime); }
    const std::shared_ptr<State>& Shared() const { return state_; }

protected:
    QVariant retrieveData(const QString& mime, QMetaType type) const override {
        const FileUrlFormats& f = state_->Wait();
        if (mime == u"text/plain") return type.id() == QMetaType::QByteArray ? QVariant(f.text.toUtf8()) : QVariant(f.text);
        if (mime == kUriList) return f.uriList;
        if (mime == kGnome) return f.gnome;
        if (mime == kKdeCut) return f.kdeCut;
        return {};
    }

private:
    std::shared_ptr<State> state_;
};
} // namespace

QMimeData* Pasteboard::FileUrlMimeData(const QStringList& paths, bool cut) {
    const FileUrlFormats f = BuildFormats(paths, cut);
    auto* data = new QMimeData();
    data->setData(kUriList, f.uriList);
    data->setData(kGnome, f.gnome);
    data->setData(kKdeCut, f.kdeCut);
    data->setText(f.text);
    return data;
}

QMimeData* Pasteboard::FileUrlMimeDataLater(std::function<QStringList()> paths, bool cut, qsizetype count, const QString& first) {
    return new PendingFileUrls(std::move(paths), cut, count, first);
}

void Pasteboard::WriteFileUrlsLater(std::function<QStringList()> paths, bool cut, qsizetype count, const QString& first) {
    QGuiApplication::clipboard()->setMimeData(FileUrlMimeDataLater(std::move(paths), cut, count, first), QClipboard::Clipboard);
}

std::optional<Pasteboard::FileList> Pasteboard::OwnFileList(const QMimeData* data) {
    const auto* ours = dynamic_cast<const PendingFileUrls*>(data);
    if (!ours) return std::nullopt;
    FileList list;
    list.pending_ = ours->Shared();
    list.cut_ = list.pending_->cut;
    list.count_ = list.pending_->count;
    list.first_ = list.pending_->first;
    return list;
}

void Pasteboard::WriteFileUrls(const QStringList& paths, bool cut) {
    QGuiApplication::clipboard()->setMimeData(FileUrlMimeData(paths, cut), QClipboard::Clipboard);
}

Pasteboard::FileList Pasteboard::TakeFileUrls() const {
    FileList list;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data) return list;
    if (auto ours = OwnFileList(data)) return *ours;
    // Another program's list (or ours written at once): its URL lines after the cut marker.
    qsizetype offset = 0;
    auto marker = [&](const QByteArray& bytes, qsizetype from) {
        const qsizetype end = bytes.indexOf('\n', from);
        offset = end < 0 ? bytes.size() : end + 1;
        return QByteArrayView(bytes).sliced(from, offset - from).trimmed() == "cut";
    };
    if (data->hasFormat(kGnome)) {
        list.lines_ = data->data(kGnome);
        list.cut_ = marker(list.lines_, 0);
    } else if (data->hasFormat(kUriList)) {
        list.lines_ = data->data(kUriList);
        list.cut_ = data->data(kKdeCut).startsWith('1');
    } else {
        const QByteArray text = data->text().toUtf8();
        if (!text.startsWith(kNautilusText + '\n')) return list;
        list.lines_ = text;
        list.cut_ = marker(list.lines_, kNautilusText.size() + 1);
    }
    list.offset_ = offset;
    ForEachUrlLine(list.lines_, offset, [&](QByteArrayView line) {
        if (list.first_.isEmpty())
            if (auto p = NormalPathFromFileUrl(line)) list.first_ = *p;
        ++list.count_;
        return true;
    });
    return list;
}

qsizetype Pasteboard::FileList::Count() const { return count_; }

QString Pasteboard::FileList::First() const { return first_; }

Pasteboard::Files Pasteboard::FileList::Read(std::stop_token stop) const {
    Files files;
    files.cut = cut_;
    if (pending_) {
        if (const Files* f = pending_->WaitPaths(stop)) files = *f;
        return files;
    }
    AppendPaths(lines_, offset_, count_, files.paths, stop);
    return files;
}

Pasteboard::Files Pasteboard::ReadFileUrls() const { return TakeFileUrls().Read(); }

void Pasteboard::WriteText(const QString& text) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

QString Pasteboard::Text() const { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }

void Pasteboard::Clear() { QGuiApplication::clipboard()->clear(QClipboard::Clipboard); }

} // namespace platform
