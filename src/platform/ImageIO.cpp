/*
 * Reads, decodes, encodes and writes whole pictures. Paths are opened through OpenRegularFile, and
 * QImageReader reads from a QFile built on that descriptor. The first 12 bytes decide the reader:
 * HEIF-family data goes to libheif, reached through Heif(), and anything else goes to Qt's
 * readers. Encoding goes into a byte array through QImageWriter, and WriteNewFile then puts those
 * bytes into a PendingFile in the target's folder and links it under the target's name.
 */
#include "platform/ImageIO.h"

#include "platform/Heif.h"
#include "platform/Path.h"
#include "platform/PendingFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace platform {

namespace {

using HeifContext = std::unique_ptr<heif_context, void (*)(heif_context*)>;
using HeifHandle = std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)>;

// The primary image of a HEIF file held in data (which must outlive the handle).
HeifHandle HeifPrimary(const HeifLibrary& heif, const QByteArray& data, HeifContext& ctx) {
    // The empty result still carries the release function, so it has the same type as a real
    // handle.
    HeifHandle none(nullptr, heif.image_handle_release);
    // Nothing is copied: the context points into data's bytes, so data must stay alive until ctx
    // is freed. A context whose allocation failed also gives the empty handle.
    if (!ctx || heif.context_read_from_memory_without_copy(ctx.get(), data.constData(), size_t(data.size()), nullptr).code != heif_error_Ok)
        return none;
    heif_image_handle* primary = nullptr;
    if (heif.context_get_primary_image_handle(ctx.get(), &primary).code != heif_error_Ok || !primary) return none;
    return HeifHandle(primary, heif.image_handle_release);
}

// Null with *why set only when Heif() cannot load the library; any later libheif error gives a
// plain null image.
QImage DecodeHeif(const QByteArray& data, QString* why) {
    const HeifLibrary* heif = Heif(why);
    if (!heif) return {};
    HeifContext ctx(heif->context_alloc(), heif->context_free);
    HeifHandle handle = HeifPrimary(*heif, data, ctx);
    if (!handle) return {};
    // Alpha selects interleaved RGBA (4 bytes a pixel) instead of RGB (3), matching the QImage
    // format chosen at the end.
    const bool alpha = heif->image_handle_has_alpha_channel(handle.get());
    heif_image* img = nullptr;
    // libheif applies the file's rotation and mirroring while decoding.
    const heif_error err = heif->decode_image(handle.get(), &img, heif_colorspace_RGB,
                                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
    if (err.code != heif_error_Ok || !img) return {};
    std::unique_ptr<heif_image, void (*)(const heif_image*)> owner(img, heif->image_release);
    int stride = 0;
    const uint8_t* pixels = heif->image_get_plane_readonly(img, heif_channel_interleaved, &stride);
    const int w = heif->image_get_width(img, heif_channel_interleaved);
    const int h = heif->image_get_height(img, heif_channel_interleaved);
    if (!pixels || w <= 0 || h <= 0) return {};
    // This QImage only borrows libheif's plane, with its own stride, so copy() must take the
    // pixels before owner releases the image on return.
    return QImage(pixels, w, h, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888).copy();
}

// Short writes continue from where they stopped (for example, 10 bytes written as 6 and then 4),
// and EINTR retries. Any other error stores errno and returns false, losing the count already
// written.
bool WriteAll(int fd, const QByteArray& data, int* err) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (err) *err = errno;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

bool IsHeifHeader(const QByteArray& head) {
    // Bytes 4 to 7 must be "ftyp", and bytes 8 to 11 the major brand; fewer than 12 bytes never
    // match.
    if (head.size() < 12 || head.mid(4, 4) != "ftyp") return false;
    static const char* brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis"};
    const QByteArray brand = head.mid(8, 4);
    for (const char* b : brands)
        if (brand == b) return true;
    return false;
}

std::unique_ptr<QFile> FileOnDescriptor(UniqueFd fd) {
    auto file = std::make_unique<QFile>();
    // Released before open, so the QFile owns it through AutoCloseHandle; when open fails, nothing
    // owns it, so it is closed here.
    const int raw = fd.release();
    if (!file->open(raw, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(raw);
        return nullptr;
    }
    return file;
}

std::optional<QByteArray> ReadWholeFile(const QString& path, int* err) {
    UniqueFd fd = OpenRegularFile(path, err);
    if (!fd.valid()) return std::nullopt;
    QByteArray data;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (err) *err = errno;
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buffer, qsizetype(n));
    }
    return data;
}

QImage DecodeImage(const QByteArray& data, QString* why) {
    if (data.isEmpty()) return {};
    // With a HEIF header, *why can be set; on Qt's path it is left untouched.
    if (IsHeifHeader(data.left(12))) return DecodeHeif(data, why);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

std::optional<QSize> PixelSize(const QString& path) {
    UniqueFd fd = OpenRegularFile(path);
    if (!fd.valid()) return std::nullopt;
    QByteArray head(12, '\0');
    // pread at offset 0 leaves the descriptor's position at the start for QImageReader later on.
    const ssize_t n = ::pread(fd.get(), head.data(), size_t(head.size()), 0);
    if (n == 12 && IsHeifHeader(head)) {
        ::close(fd.release());
        // HEIF keeps its sizes in boxes spread over the file; libheif needs it whole.
        const HeifLibrary* heif = Heif();
        // The descriptor is already closed, so the whole file is read again by its path.
        const auto data = heif ? ReadWholeFile(path) : std::nullopt;
        if (!data) return std::nullopt;
        HeifContext ctx(heif->context_alloc(), heif->context_free);
        HeifHandle handle = HeifPrimary(*heif, *data, ctx);
        if (!handle) return std::nullopt;
        const QSize size(heif->image_handle_get_ispe_width(handle.get()), heif->image_handle_get_ispe_height(handle.get()));
        if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
        return size;
    }
    auto file = FileOnDescriptor(std::move(fd));
    if (!file) return std::nullopt;
    QImageReader reader(file.get());
    const QSize size = reader.size();
    // QImageReader gives an invalid size when no reader recognises the header.
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    return size;
}

QByteArray EncodeImage(const QImage& image, const char* format, int quality) {
    if (image.isNull()) return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality keeps the writer's default.
    if (quality >= 0) writer.setQuality(quality);
    if (!writer.write(image)) return {};
    return out;
}

bool WriteNewFile(const QString& path, const QByteArray& data, int* err) {
    int e = 0;
    const auto name = EncodePath(FileName(path));
    // A name that cannot be encoded creates no PendingFile and reports EINVAL.
    PendingFile file = name ? PendingFile::Create(ParentPath(path), "corvimage", &e) : PendingFile();
    if (!name) e = EINVAL;
    // LinkAs returns an errno value, 0 on success.
    if (file.Valid() && WriteAll(file.Fd(), data, &e)) e = file.LinkAs(*name);
    else if (!e) e = EIO;
    if (err) *err = e;
    return e == 0;
}

} // namespace platform
