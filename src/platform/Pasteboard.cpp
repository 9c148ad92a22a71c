#include "platform/Pasteboard.h"

#include "platform/Path.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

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
        if (auto p = PathFromFileUrl(line); p && !p->isEmpty()) out.push_back(*p);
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

QMimeData* Pasteboard::FileUrlMimeData(const QStringList& paths, bool cut) {
    QByteArrayList urls;
    QStringList texts;
    for (const QString& p : paths) {
        const QByteArray url = FileUrlBytesFromPath(p);
        if (url.isEmpty()) continue;
        urls.push_back(url);
        texts.push_back(p);
    }
    auto* data = new QMimeData();
    data->setData(kUriList, urls.join("\r\n") + "\r\n");
    data->setData(kGnome, QByteArray(cut ? "cut" : "copy") + '\n' + urls.join('\n'));
    data->setData(kKdeCut, cut ? "1" : "0");
    data->setText(texts.join(u'\n'));
    return data;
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
