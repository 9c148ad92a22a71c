// Row icons by extension, and row thumbnails made one at a time through the thumbnail gate.
#include "Services/FileScannerService.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineDelegate.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"
#include "platform/Icons.h"
#include "platform/Thumbnailer.h"

#include <QGuiApplication>
#include <QHash>
#include <QPixmap>

namespace {

// Row thumbnails are asked for at 100 points for the 96-point icon column.
constexpr int kRowThumbnailSize = 100;
constexpr int kSmallIconSize = 16;
constexpr int kLargeIconSize = 64;

QHash<QString, QPixmap>& IconCache() { static QHash<QString, QPixmap> cache; return cache; }
QHash<QString, QPixmap>& LargeIconCache() { static QHash<QString, QPixmap> cache; return cache; }

QPixmap IconFromCache(QHash<QString, QPixmap>& cache, const FileEntry& entry, int size) {
    const QString key = FileFinderView::IconCacheKey(entry);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return it.value();
    // Each cache draws its own pixmap from the icon, so one size never alters the other.
    const QIcon icon = entry.isDir ? platform::FolderIcon() : platform::IconForFileName(entry.Name().toString());
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pm = icon.pixmap(QSize(size, size), dpr);
    // Themes may offer only other sizes; the cell always gets exactly size x size.
    if (pm.deviceIndependentSize().toSize() != QSize(size, size)) {
        pm = pm.scaled(QSize(size, size) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pm.setDevicePixelRatio(dpr);
    }
    cache.insert(key, pm);
    return pm;
}

} // namespace

QString FileFinderView::IconCacheKey(const FileEntry& entry) {
    if (entry.isDir) return QStringLiteral("__dir__");
    const QStringView ext = entry.Extension();
    // A name that ends with "." has no extension.
    if (ext.isEmpty() || ext == u".") return QStringLiteral("__noext__");
    QString key(ext.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < ext.size(); ++i) key[i] = ext[i].toLower();
    return key;
}

QPixmap FileFinderView::CachedIcon(const FileEntry& entry) { return IconFromCache(IconCache(), entry, kSmallIconSize); }

QPixmap FileFinderView::CachedIconLarge(const FileEntry& entry) { return IconFromCache(LargeIconCache(), entry, kLargeIconSize); }

QImage FileFinderView::LoadImageThumbnail(const QString& path, int size) { return platform::LoadImageThumbnail(path, size); }

QImage FileFinderView::RenderPdfThumbnail(const QString& path, int size) { return platform::RenderPdfThumbnail(path, size); }

QImage FileFinderView::RenderPdfFirstPage(const QString& path, int maxDimension) {
    return platform::RenderPdfFirstPage(path, maxDimension);
}

void FileFinderView::InvalidateThumbTasks() {
    if (ThumbnailCancellation) ThumbnailCancellation->Cancel();
    ThumbnailCancellation = std::make_shared<platform::CancellationSource>();
    ++ThumbnailGeneration;
}

QImage FileFinderView::FileOutlineDelegate::LoadRowThumbnail(FileOutlineView* outline, const NodePtr& item) const {
    FileFinderView* view = Owner;
    const bool right = IsRight;
    Pane& pane = view->PaneFor(right);
    const QString path = item->Path();
    if (auto it = pane.ThumbnailCache.constFind(path); it != pane.ThumbnailCache.constEnd()) return it.value();
    const QImage placeholder = CachedIcon(item->Info).toImage();
    // One task per path until it reports back.
    if (pane.ThumbnailsInFlight.contains(path)) return placeholder;
    if (!view->ThumbnailCancellation) view->ThumbnailCancellation = std::make_shared<platform::CancellationSource>();
    const quint64 generation = view->ThumbnailGeneration;
    pane.ThumbnailsInFlight.insert(path, generation);
    const std::stop_token token = view->ThumbnailCancellation->Token();
    const bool pdf = FileScannerService::GetFileType(item->Info) == FileTypeFilter::PDFs;

    QPointer<FileFinderView> self(view);
    QPointer<FileOutlineView> target(outline);
    // The gate has one slot and serves in order; a task cancelled while it waited starts
    // and returns at once.
    platform::ThumbnailGate().Run([self, target, item, path, right, pdf, token, generation] {
        QImage image;
        if (!token.stop_requested()) image = pdf ? RenderPdfThumbnail(path, kRowThumbnailSize) : LoadImageThumbnail(path, kRowThumbnailSize);
        platform::PostToMain([self, target, item, path, right, token, generation, image] {
            if (!self) return;
            Pane& pane = self->PaneFor(right);
            // A newer request for the same path owns the mark after an invalidation.
            auto mark = pane.ThumbnailsInFlight.constFind(path);
            if (mark != pane.ThumbnailsInFlight.constEnd() && mark.value() == generation) pane.ThumbnailsInFlight.erase(mark);
            if (image.isNull() || token.stop_requested()) return;
            pane.ThumbnailCache.insert(path, image);
            if (!target) return;
            const int row = target->RowForItem(item.get());
            auto* model = target->DataSource();
            if (row >= 0 && model) Q_EMIT model->dataChanged(model->index(row, 0), model->index(row, model->columnCount() - 1));
        });
    });
    return placeholder;
}
