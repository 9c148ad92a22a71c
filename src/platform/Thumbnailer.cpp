/*
 * Makes small pictures of files. LoadImageThumbnail first looks in the freedesktop thumbnail
 * cache, checked against the file's modification time and size, and otherwise calls
 * DecodeThumbnail. DecodeThumbnail reads the first 1024 bytes, sniffs the kind and sends the file
 * to the raster, SVG, HEIF or PDF path. HeifPicture serves both the decode and
 * DecodeThumbnailMemory, so the memory estimate and the decode choose the same picture.
 * RunPictureWork uses that estimate to decide whether work runs at once or waits on the thumbnail
 * gate.
 */
#include "platform/Thumbnailer.h"

#include "platform/Dispatch.h"
#include "platform/Heif.h"
#include "platform/ImageDecode.h"
#include "platform/ImageIO.h"
#include "platform/Module.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/modules/PdfModule.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <cstdlib>
#include <gio/gio.h>
#include <memory>
#include <unistd.h>

namespace platform {

namespace {

// Larger files are not pictures anyone wants read whole for an icon-sized view.
constexpr qint64 kMaxWholeFileRead = 64LL * 1024 * 1024;

// Only absolute values count. An unset, empty or relative variable gives an empty path, so the
// caller falls back.
QString EnvPath(const char* name) {
    const QByteArray v = qgetenv(name);
    if (v.isEmpty() || !v.startsWith('/')) return {};
    return DecodePath(v);
}

// The size is checked before reading, so a file over kMaxWholeFileRead is never loaded. A file
// that does not open as a regular file also gives nullopt.
std::optional<QByteArray> ReadWhole(const QString& path) {
    UniqueFd fd = OpenRegularFile(path);
    if (!fd.valid()) return std::nullopt;
    auto file = FileOnDescriptor(std::move(fd));
    if (!file || file->size() > kMaxWholeFileRead) return std::nullopt;
    return file->readAll();
}

// A null image stays null. When FitWithin leaves the size unchanged, the full-colour conversion is
// returned without scaling.
QImage ShrinkToFit(const QImage& img, int size) {
    if (img.isNull()) return img;
    const QImage colour = InFullColour(img);
    const QSize fit = FitWithin(colour.size(), size);
    if (fit == colour.size()) return colour;
    return colour.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

enum class Kind { Raster, Svg, Pdf, Heif };

// Content signatures are tested before the name, so a file named "a.svg" that starts with "%PDF-"
// is a Pdf. Anything unrecognised falls to Raster, and the raster decoder decides.
Kind Sniff(const QString& path, const QByteArray& head) {
    if (head.startsWith("%PDF-")) return Kind::Pdf;
    if (IsHeifHeader(head.left(12))) return Kind::Heif;
    const QString name = FileName(path);
    if (EndsWithOrdinalIgnoreCase(name, u".svg") || EndsWithOrdinalIgnoreCase(name, u".svgz")) return Kind::Svg;
    const QByteArray start = head.left(512).trimmed();
    // An XML prolog alone is not enough: "<svg" must also appear somewhere in the bytes read.
    if (start.startsWith("<svg") || (start.startsWith("<?xml") && head.contains("<svg"))) return Kind::Svg;
    return Kind::Raster;
}

QImage DecodeRaster(const QString& path, int size) { return DecodeToFit(OpenRegularFile(path), size); }

// QSvgRenderer parses from memory, so the whole file is read, and a file above the read limit
// gives null.
QImage DecodeSvg(const QString& path, int size) {
    const auto data = ReadWhole(path);
    if (!data) return {};
    QSvgRenderer renderer(*data);
    if (!renderer.isValid()) return {};
    QSizeF natural = renderer.defaultSize();
    if (natural.isEmpty()) natural = renderer.viewBoxF().size();
    if (natural.isEmpty()) return {};
    // The drawing may be enlarged as well as reduced: natural 300x100 at size 128 gives 128x43,
    // and 16x16 gives 128x128. expandedTo keeps each side at least 1 for very thin drawings.
    const QSize fit = natural.scaled(size, size, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    QImage img(fit, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(fit)));
    return img;
}

// libheif reads through the descriptor, so a large photo is never copied whole.
struct HeifSource {
    int fd = -1;
    // The file size from Stat; it bounds seeks and waits.
    int64_t size = 0;
    int64_t pos = 0;
};

int64_t HeifGetPosition(void* data) { return static_cast<HeifSource*>(data)->pos; }

// pread leaves the descriptor's own offset untouched. Short reads and EINTR are retried. A read
// that ends early or fails returns 1 to libheif, and pos moves only after a full read.
int HeifRead(void* buffer, size_t size, void* data) {
    auto* s = static_cast<HeifSource*>(data);
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(s->fd, out + done, size - done, s->pos + int64_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 1;
        done += size_t(n);
    }
    s->pos += int64_t(size);
    return 0;
}

int HeifSeek(int64_t position, void* data) {
    auto* s = static_cast<HeifSource*>(data);
    // A seek to exactly the end is allowed; a negative seek or one past the end is refused.
    if (position < 0 || position > s->size) return 1;
    s->pos = position;
    return 0;
}

// The file is complete on disk, so this never waits: a target within the known size is reached,
// anything past it is beyond EOF.
heif_reader_grow_status HeifWait(int64_t target, void* data) {
    return target <= static_cast<HeifSource*>(data)->size ? heif_reader_grow_status_size_reached
                                                          : heif_reader_grow_status_size_beyond_eof;
}

QImage HeifToQImage(const HeifLibrary& heif, heif_image_handle* handle) {
    heif_image* img = nullptr;
    heif_error err = heif.decode_image(handle, &img, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    if (err.code != heif_error_Ok || !img) return {};
    // Releases libheif's image on every return below.
    std::unique_ptr<heif_image, void (*)(const heif_image*)> owner(img, heif.image_release);
    int stride = 0;
    const uint8_t* pixels = heif.image_get_plane_readonly(img, heif_channel_interleaved, &stride);
    const int w = heif.image_get_width(img, heif_channel_interleaved);
    const int h = heif.image_get_height(img, heif_channel_interleaved);
    if (!pixels || w <= 0 || h <= 0) return {};
    // copy() is needed because the QImage wraps libheif's plane, which is freed when owner goes
    // out of scope.
    return QImage(pixels, w, h, stride, QImage::Format_RGBA8888).copy();
}

using HandleOwner = std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)>;

// A HEIF file read through its descriptor, and the picture in it chosen for a size: an
// embedded thumbnail that covers the size saves decoding the whole photo.
class HeifPicture {
public:
    // Any failure on the way (no library, no descriptor, no context, unreadable file, no primary)
    // returns with chosen_ null, so Memory() gives -1 and Decode a null image.
    HeifPicture(const QString& path, int size) : heif_(Heif()), fd_(OpenRegularFile(path)) {
        if (!heif_ || !fd_.valid()) return;
        const auto st = Stat(path);
        // When Stat fails the size is 0, so the reader presents an empty file.
        source_ = {fd_.get(), st ? st->size : 0, 0};
        // The reader table holds only function pointers, so one static copy serves every instance;
        // per-picture state goes through source_.
        static heif_reader reader = {1, HeifGetPosition, HeifRead, HeifSeek, HeifWait};
        context_ = Context(heif_->context_alloc(), heif_->context_free);
        heif_image_handle* primary = nullptr;
        if (!context_ || heif_->context_read_from_reader(context_.get(), &reader, &source_, nullptr).code != heif_error_Ok ||
            heif_->context_get_primary_image_handle(context_.get(), &primary).code != heif_error_Ok)
            return;
        primary_ = HandleOwner(primary, heif_->image_handle_release);
        // chosen_ is borrowed from primary_ or thumbnail_ and stays valid while this object lives.
        chosen_ = primary;
        const int count = heif_->image_handle_get_number_of_thumbnails(primary);
        if (count <= 0) return;
        std::vector<heif_item_id> ids(static_cast<size_t>(count));
        heif_->image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
        for (heif_item_id id : ids) {
            heif_image_handle* thumb = nullptr;
            if (heif_->image_handle_get_thumbnail(primary, id, &thumb).code != heif_error_Ok) continue;
            HandleOwner owner(thumb, heif_->image_handle_release);
            const QSize thumbSize(heif_->image_handle_get_width(thumb), heif_->image_handle_get_height(thumb));
            // The first thumbnail that covers the size and is small enough wins, otherwise the
            // primary is kept. For size 256, a 320x240 thumbnail qualifies when its 614,400 bytes
            // fit kSmallDecodeMemory.
            if (std::max(thumbSize.width(), thumbSize.height()) >= size && Memory(thumbSize) <= kSmallDecodeMemory) {
                thumbnail_ = std::move(owner);
                chosen_ = thumb;
                return;
            }
        }
    }

    qint64 Memory() const { return Memory(chosen_); }

    // The chosen picture, else the whole photo when a thumbnail would not decode.
    QImage Decode(int size) const {
        // When the chosen thumbnail fails, the primary is tried, but only if it passes Decodes
        // itself.
        QImage image = Decodes(chosen_) ? HeifToQImage(*heif_, chosen_) : QImage();
        if (image.isNull() && chosen_ != primary_.get() && Decodes(primary_.get())) image = HeifToQImage(*heif_, primary_.get());
        return ShrinkToFit(image, size);
    }

private:
    // libheif decodes a picture whole into RGBA, and the image is copied out of it.
    static qint64 Memory(QSize size) { return qint64(size.width()) * size.height() * 8; }
    qint64 Memory(heif_image_handle* handle) const {
        if (!handle) return -1;
        // The product is taken in qint64, so large dimensions do not overflow. Anything above
        // kDecodeMemoryBound is reported as -1.
        const qint64 memory = Memory(QSize(heif_->image_handle_get_width(handle), heif_->image_handle_get_height(handle)));
        return memory <= kDecodeMemoryBound ? memory : -1;
    }
    bool Decodes(heif_image_handle* handle) const {
        const qint64 memory = Memory(handle);
        // Pictures within kSmallDecodeMemory always decode; bigger ones only when MayDecodeBig()
        // allows it.
        return memory >= 0 && (memory <= kSmallDecodeMemory || MayDecodeBig());
    }

    using Context = std::unique_ptr<heif_context, void (*)(heif_context*)>;
    // Members are destroyed in reverse: the handles first, then the context, then the descriptor
    // the context reads through via source_.
    const HeifLibrary* heif_;
    UniqueFd fd_;
    HeifSource source_;
    Context context_{nullptr, nullptr};
    HandleOwner primary_{nullptr, nullptr}, thumbnail_{nullptr, nullptr};
    heif_image_handle* chosen_ = nullptr;
};

// The module draws into a buffer that the target callback allocates once it knows the page size.
// drawing carries the size in and the page out through request.context.
QImage RenderFirstPageFitted(const QString& path, int size) {
    if (size <= 0) return {};
    UniqueFd fd = OpenRegularFile(path);
    if (!fd.valid()) return {};
    // Qt Pdf is loaded with the first page drawn, not at every start.
    const auto draw = reinterpret_cast<CorvalumePdfFirstPageFunction>(ModuleSymbol(kPdfModule, kPdfFirstPageSymbol));
    if (!draw) return {};
    struct Drawing {
        int size;
        QImage page;
    } drawing{size, {}};
    CorvalumePdfFirstPage request{};
    request.fd = fd.get();
    request.context = &drawing;
    request.target = [](void* context, double width, double height, int* pixelWidth, int* pixelHeight,
                        ptrdiff_t* stride) -> unsigned char* {
        auto* d = static_cast<Drawing*>(context);
        const QSize target = FitPdfPage(QSizeF(width, height), d->size);
        // An empty fit gives the module no buffer, which refuses the page.
        if (target.isEmpty()) return nullptr;
        d->page = QImage(target, QImage::Format_ARGB32_Premultiplied);
        if (d->page.isNull()) return nullptr;
        d->page.fill(Qt::transparent);
        *pixelWidth = target.width();
        *pixelHeight = target.height();
        *stride = d->page.bytesPerLine();
        return d->page.bits();
    };
    // Null when the module fails, or when the callback refused or was never called.
    if (!draw(&request) || drawing.page.isNull()) return {};
    // The page is composited onto opaque white, so its transparent areas come out white.
    QImage out(drawing.page.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(QPoint(0, 0), drawing.page);
    return out;
}

} // namespace

QString ThumbnailCacheFolder() {
    QString base = EnvPath("XDG_CACHE_HOME");
    if (base.isEmpty()) {
        const QString home = EnvPath("HOME");
        if (home.isEmpty()) return {};
        base = JoinPath(home, QStringLiteral(".cache"));
    }
    return JoinPath(base, QStringLiteral("thumbnails"));
}

// Gives up to two names, from this code's URI spelling and GLib's, with a duplicate dropped. When
// the path cannot be encoded, only the first remains.
QStringList ThumbnailCacheNames(const QString& path) {
    QList<QByteArray> uris;
    const QByteArray ours = FileUrlBytesFromPath(path);
    if (!ours.isEmpty()) uris << ours;
    // GLib leaves a few more characters unescaped (for example "(" and "!"), and most
    // thumbnailers name their files by its spelling of the URI.
    if (const auto bytes = EncodePath(path)) {
        if (gchar* glibUri = g_filename_to_uri(bytes->c_str(), nullptr, nullptr)) {
            const QByteArray g(glibUri);
            g_free(glibUri);
            if (!uris.contains(g)) uris << g;
        }
    }
    QStringList names;
    for (const QByteArray& uri : uris)
        names << QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
    return names;
}

// Cache sizes are tried smallest first and those below the request are skipped, so the smallest
// covering size wins: size 200 tries large, then x-large, then xx-large. Each candidate name is
// tried in every size.
QImage CachedThumbnail(const QString& path, int size) {
    const QString folder = ThumbnailCacheFolder();
    if (folder.isEmpty() || size <= 0) return {};
    const auto st = Stat(path);
    if (!st || !st->isRegular) return {};
    // Thumb::MTime holds st_mtime: the whole seconds, rounded down also before 1970.
    const qint64 mtimeSeconds = st->mtime.sec;
    static const struct { const char* dir; int pixels; } kSizes[] = {
        {"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};
    const QStringList names = ThumbnailCacheNames(path);
    for (const auto& s : kSizes) {
        if (s.pixels < size) continue;
        for (const QString& name : names) {
            const auto data = ReadFileHead(JoinPath(JoinPath(folder, QString::fromLatin1(s.dir)), name), kMaxWholeFileRead);
            if (!data) continue;
            // Cached thumbnails are at most 1024 pixels a side; a bigger claim is no thumbnail.
            QByteArray bytes = *data;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, "PNG");
            // The PNG header is checked before decoding, so an oversized file is never decoded.
            // The normal folder accepts up to 256 pixels a side.
            if (!reader.size().isValid() || reader.size().width() > 2 * s.pixels || reader.size().height() > 2 * s.pixels)
                continue;
            QImage img = reader.read();
            if (img.isNull()) continue;
            bool ok = false;
            // An integer is taken as is and a fractional value is floored, so "-0.5" becomes -1,
            // matching st_mtime. A missing or unparsable value rejects the file.
            qint64 stored = img.text(QStringLiteral("Thumb::MTime")).trimmed().toLongLong(&ok);
            if (!ok) {
                const double d = img.text(QStringLiteral("Thumb::MTime")).trimmed().toDouble(&ok);
                stored = ok ? qint64(std::floor(d)) : 0;
            }
            if (!ok || stored != mtimeSeconds) continue;
            const QString storedSize = img.text(QStringLiteral("Thumb::Size")).trimmed();
            // Thumb::Size is optional; when present it must equal the file's size in bytes.
            if (!storedSize.isEmpty() && storedSize.toLongLong() != st->size) continue;
            // A cached image may be larger than asked for, so it is fitted here.
            return ShrinkToFit(img, size);
        }
    }
    return {};
}

QImage DecodeThumbnail(const QString& path, int size) {
    if (size <= 0) return {};
    // Sniff needs only the head; an unreadable file gives null.
    const auto head = ReadFileHead(path, 1024);
    if (!head) return {};
    switch (Sniff(path, *head)) {
    case Kind::Pdf: return RenderFirstPageFitted(path, size);
    case Kind::Heif: return HeifPicture(path, size).Decode(size);
    case Kind::Svg: return DecodeSvg(path, size);
    case Kind::Raster: break;
    }
    return DecodeRaster(path, size);
}

QImage LoadImageThumbnail(const QString& path, int size) {
    QImage cached = CachedThumbnail(path, size);
    if (!cached.isNull()) return cached;
    return DecodeThumbnail(path, size);
}

// Sniffs the same way as DecodeThumbnail, so the estimate follows the same path. -1 when the file
// is unreadable or size is not positive.
qint64 DecodeThumbnailMemory(const QString& path, int size) {
    if (size <= 0) return -1;
    const auto head = ReadFileHead(path, 1024);
    if (!head) return -1;
    switch (Sniff(path, *head)) {
    case Kind::Heif: return HeifPicture(path, size).Memory();
    case Kind::Raster: return DecodeMemory(OpenRegularFile(path), size);
    // Drawn at the size asked for.
    case Kind::Pdf:
    case Kind::Svg: break;
    }
    return 0;
}

void RunPictureWork(const QString& path, int size, std::function<void()> work) {
    // MayDecodeBig is asked first, so no file is read when it allows. An estimate of -1 also
    // counts as small, and that work runs here at once.
    if (MayDecodeBig() || DecodeThumbnailMemory(path, size) <= kSmallDecodeMemory) {
        work();
        return;
    }
    // Before the row thumbnails waiting there: a person is looking at this one.
    ThumbnailGate().Run(std::move(work), 1);
}

// The negated tests reject NaN sides too. The smaller ratio puts the longer side at size: 612x792
// at 128 scales by 0.1616 to 98.9x128, which becomes 99x128.
QSize FitPdfPage(const QSizeF& displayed, int size) {
    if (!(displayed.width() > 0) || !(displayed.height() > 0) || size <= 0) return {};
    const double scale = std::min(size / displayed.width(), size / displayed.height());
    const double w = std::nearbyint(displayed.width() * scale);
    const double h = std::nearbyint(displayed.height() * scale);
    if (w <= 0 || h <= 0) return {};
    return QSize(int(w), int(h));
}

QImage RenderPdfThumbnail(const QString& path, int size) { return RenderFirstPageFitted(path, size); }

QImage RenderPdfFirstPage(const QString& path, int maxDimension) { return RenderFirstPageFitted(path, maxDimension); }

} // namespace platform
