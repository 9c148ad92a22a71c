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

void AppendPaths(const QList<QByteArray>& lines, QStringList& out) {
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        // "file:///top/sub/.." names top, not an entry called ".." inside sub.
        if (auto p = NormalPathFromFileUrl(line); p && !p->isEmpty()) out.push_back(*p);
    }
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

// Serves a file list whose formats are still being built: setting it on the clipboard
// costs nothing, and a reader (a paste here, another program's request) waits for them.
// QMimeData::setData would instead parse the list into URLs at once, and on every read.
class PendingFileUrls : public QMimeData {
public:
    PendingFileUrls(std::function<QStringList()> paths, bool cut) : state_(std::make_shared<State>()) {
        std::thread([state = state_, paths = std::move(paths), cut] {
            FileUrlFormats built = BuildFormats(paths(), cut);
            std::lock_guard lock(state->mutex);
            state->formats = std::move(built);
            state->ready = true;
            state->done.notify_all();
        }).detach();
    }

    QStringList formats() const override { return {kUriList, kGnome, kKdeCut, QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& mime) const override { return formats().contains(mime); }

protected:
    QVariant retrieveData(const QString& mime, QMetaType type) const override {
        const FileUrlFormats& f = Wait();
        if (mime == u"text/plain") return type.id() == QMetaType::QByteArray ? QVariant(f.text.toUtf8()) : QVariant(f.text);
        if (mime == kUriList) return f.uriList;
        if (mime == kGnome) return f.gnome;
        if (mime == kKdeCut) return f.kdeCut;
        return {};
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool ready = false;
        FileUrlFormats formats;
    };
    const FileUrlFormats& Wait() const {
        std::unique_lock lock(state_->mutex);
        state_->done.wait(lock, [this] { return state_->ready; });
        return state_->formats;
    }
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

void Pasteboard::WriteFileUrlsLater(std::function<QStringList()> paths, bool cut) {
    QGuiApplication::clipboard()->setMimeData(new PendingFileUrls(std::move(paths), cut), QClipboard::Clipboard);
}

void Pasteboard::WriteFileUrls(const QStringList& paths, bool cut) {
    QGuiApplication::clipboard()->setMimeData(FileUrlMimeData(paths, cut), QClipboard::Clipboard);
}

Pasteboard::Files Pasteboard::ReadFileUrls() const {
    Files files;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data) return files;
    if (data->hasFormat(kGnome)) {
        QList<QByteArray> lines = data->data(kGnome).split('\n');
        if (!lines.isEmpty()) files.cut = lines.takeFirst().trimmed() == "cut";
        AppendPaths(lines, files.paths);
        return files;
    }
    if (data->hasFormat(kUriList)) {
        AppendPaths(data->data(kUriList).split('\n'), files.paths);
        files.cut = data->data(kKdeCut).startsWith('1');
        return files;
    }
    const QByteArray text = data->text().toUtf8();
    if (text.startsWith(kNautilusText + '\n')) {
        QList<QByteArray> lines = text.split('\n');
        lines.removeFirst();
        if (!lines.isEmpty()) files.cut = lines.takeFirst().trimmed() == "cut";
        AppendPaths(lines, files.paths);
    }
    return files;
}

void Pasteboard::WriteText(const QString& text) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

QString Pasteboard::Text() const { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }

void Pasteboard::Clear() { QGuiApplication::clipboard()->clear(QClipboard::Clipboard); }

} // namespace platform
