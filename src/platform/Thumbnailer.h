#pragma once
// Pictures of files: the freedesktop thumbnail cache first, else the file decoded at a
// reduced size (raster images, SVG, the first PDF page, HEIC/AVIF). Every read goes through
// OpenRegularFile, so a FIFO or a device never blocks the caller. Safe on any thread.
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

// $XDG_CACHE_HOME/thumbnails, else $HOME/.cache/thumbnails.
QString ThumbnailCacheFolder();
// Cache file names ("<md5 of the file URI>.png") a thumbnailer may have used for the path.
QStringList ThumbnailCacheNames(const QString& path);
// A fresh cached thumbnail (its Thumb::MTime equals the file's modification time) from a
// cache size of at least `size` pixels; null when there is none.
QImage CachedThumbnail(const QString& path, int size);
// The file itself decoded to fit into size x size (never enlarged); null when it has no picture.
QImage DecodeThumbnail(const QString& path, int size);
// CachedThumbnail, else DecodeThumbnail; the result fits into size x size.
QImage LoadImageThumbnail(const QString& path, int size);
// The memory DecodeThumbnail would hold at its peak; -1 when it would decode nothing (no
// picture, or one beyond the bound of ImageDecode.h).
qint64 DecodeThumbnailMemory(const QString& path, int size);
// Runs work, which shows the file at path at size, on the calling thread, unless the file's
// decode is big: then work runs on the thumbnail gate, where big decodes take their turn one
// at a time, ahead of the row thumbnails waiting there; while it waits no thread is held.
// Work whose result no longer counts when its turn comes should check so itself.
void RunPictureWork(const QString& path, int size, std::function<void()> work);

// A page of the displayed size fitted into a size x size square (enlarged when smaller),
// each side rounded half to even. Empty when a side comes out at 0 or less.
QSize FitPdfPage(const QSizeF& displayed, int size);
// The first page fitted into size x size on opaque white; null when the file is no PDF
// with a non-empty first page.
QImage RenderPdfThumbnail(const QString& path, int size);
// The hover preview's variant: the first page fitted into maxDimension, on white.
QImage RenderPdfFirstPage(const QString& path, int maxDimension);

} // namespace platform
