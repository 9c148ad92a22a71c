#include "platform/ImageDecode.h"

#include "platform/ImageIO.h"

#include <QFile>
#include <QImageReader>
#include <QTransform>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// libjpeg's working memory: a progressive JPEG keeps every coefficient of the picture,
// which for a 40-megapixel photo is about 120 MB; more is refused, not swapped to disk.
constexpr long kJpegWorkingMemory = 4 * kWholePixelBudget;
// Rows made of each box of a JPEG; the others are passed over.
constexpr int kJpegRowsPerBox = 2;

// Averages boxes of kx x ky source pixels into a picture at most twice the shown size,
// which a smooth scale then takes to the shown size. The rows of one box come one at a
// time; only one row of sums is held besides that picture.
class BoxShrinker {
public:
    BoxShrinker(QSize in, QSize shown) : in_(in) {
        kx_ = std::max(1, in.width() / std::max(1, shown.width()));
        ky_ = std::max(1, in.height() / std::max(1, shown.height()));
        image_ = QImage((in.width() + kx_ - 1) / kx_, (in.height() + ky_ - 1) / ky_, QImage::Format_RGBA8888_Premultiplied);
        sums_.assign(size_t(image_.width()) * 4, 0);
    }
    bool Valid() const { return !image_.isNull(); }
    // Source rows of each box, the last one maybe fewer.
    int BoxRows() const { return ky_; }
    int Boxes() const { return image_.height(); }
    // One row of premultiplied RGBA pixels of the current box.
    void Add(const uchar* rgba) {
        for (int ox = 0; ox < image_.width(); ++ox) {
            quint64* s = &sums_[size_t(ox) * 4];
            const uchar* p = rgba + size_t(ox) * kx_ * 4;
            const int n = std::min(kx_, in_.width() - ox * kx_);
            for (int i = 0; i < n; ++i, p += 4) {
                s[0] += p[0];
                s[1] += p[1];
                s[2] += p[2];
                s[3] += p[3];
            }
        }
        ++rows_;
    }
    // The box's rows are in: its average becomes the next row of the picture.
    void Emit() {
        if (rows_ == 0 || outY_ >= image_.height()) return;
        uchar* line = image_.scanLine(outY_);
        for (int ox = 0; ox < image_.width(); ++ox) {
            const quint64 n = quint64(std::min(kx_, in_.width() - ox * kx_)) * quint64(rows_);
            for (int c = 0; c < 4; ++c) {
                quint64& s = sums_[size_t(ox) * 4 + size_t(c)];
                line[ox * 4 + c] = uchar((s + n / 2) / n);
                s = 0;
            }
        }
        ++outY_;
        rows_ = 0;
    }
    QImage Take() { return std::move(image_); }

private:
    QSize in_;
    int kx_ = 1, ky_ = 1;
    int rows_ = 0, outY_ = 0;
    QImage image_;
    std::vector<quint64> sums_;
};

// The shrunk picture at the shown size, turned upright.
QImage Finish(QImage shrunk, QSize shown, QImageIOHandler::Transformations upright) {
    if (shrunk.isNull()) return {};
    QImage out = shrunk.size() == shown ? std::move(shrunk)
                                        : shrunk.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (upright == QImageIOHandler::TransformationRotate270) return out.transformed(QTransform().rotate(270));
    out = out.mirrored(upright & QImageIOHandler::TransformationMirror, upright & QImageIOHandler::TransformationFlip);
    if (upright & QImageIOHandler::TransformationRotate90) out = out.transformed(QTransform().rotate(90));
    return out;
}

// ---- JPEG ----

// The orientation tag of an Exif block, as the transformation that makes the picture upright.
bool IsExif(const uchar* data, size_t size) { return size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0; }

QImageIOHandler::Transformations ExifTransformation(const uchar* data, size_t size) {
    if (size < 14 || !IsExif(data, size)) return QImageIOHandler::TransformationNone;
    const uchar* t = data + 6;
    const size_t len = size - 6;
    const bool le = t[0] == 'I' && t[1] == 'I';
    if (!le && !(t[0] == 'M' && t[1] == 'M')) return QImageIOHandler::TransformationNone;
    auto u16 = [&](size_t o) { return le ? uint(t[o] | t[o + 1] << 8) : uint(t[o] << 8 | t[o + 1]); };
    auto u32 = [&](size_t o) { return le ? u16(o) | u16(o + 2) << 16 : u16(o) << 16 | u16(o + 2); };
    if (u16(2) != 42) return QImageIOHandler::TransformationNone;
    const size_t ifd = u32(4);
    if (ifd + 2 > len) return QImageIOHandler::TransformationNone;
    for (uint i = 0, count = u16(ifd); i < count; ++i) {
        const size_t e = ifd + 2 + size_t(i) * 12;
        if (e + 12 > len) break;
        if (u16(e) != 0x0112) continue;
        switch (u16(e + 8)) {
        case 2: return QImageIOHandler::TransformationMirror;
        case 3: return QImageIOHandler::TransformationRotate180;
        case 4: return QImageIOHandler::TransformationFlip;
        case 5: return QImageIOHandler::TransformationFlipAndRotate90;
        case 6: return QImageIOHandler::TransformationRotate90;
        case 7: return QImageIOHandler::TransformationMirrorAndRotate90;
        case 8: return QImageIOHandler::TransformationRotate270;
        default: return QImageIOHandler::TransformationNone;
        }
    }
    return QImageIOHandler::TransformationNone;
}

struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

struct JpegSource {
    jpeg_source_mgr mgr;
    int fd;
    JOCTET buffer[64 * 1024];
};

void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr, int) {}
void JpegInit(j_decompress_ptr) {}
void JpegTerm(j_decompress_ptr) {}

boolean JpegFill(j_decompress_ptr info) {
    auto* src = reinterpret_cast<JpegSource*>(info->src);
    ssize_t n;
    do n = ::read(src->fd, src->buffer, sizeof src->buffer);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        // A file that ends early ends as if its end marker came; the decoder fills in the rest.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->mgr.next_input_byte = src->buffer;
    src->mgr.bytes_in_buffer = size_t(n);
    return TRUE;
}

void JpegSkip(j_decompress_ptr info, long count) {
    jpeg_source_mgr* src = info->src;
    while (count > long(src->bytes_in_buffer)) {
        count -= long(src->bytes_in_buffer);
        JpegFill(info);
    }
    if (count > 0) {
        src->next_input_byte += count;
        src->bytes_in_buffer -= size_t(count);
    }
}

// Every call that may fail sets its own return point, so a failure never jumps over a
// destructor: the reader holds only libjpeg's own memory.
class JpegReader {
public:
    explicit JpegReader(int fd) {
        info_.err = jpeg_std_error(&errors_.mgr);
        errors_.mgr.error_exit = JpegFail;
        errors_.mgr.emit_message = JpegQuiet;
        jpeg_create_decompress(&info_);
        info_.mem->max_memory_to_use = kJpegWorkingMemory;
        source_.fd = fd;
        source_.mgr.init_source = JpegInit;
        source_.mgr.fill_input_buffer = JpegFill;
        source_.mgr.skip_input_data = JpegSkip;
        source_.mgr.resync_to_restart = jpeg_resync_to_restart;
        source_.mgr.term_source = JpegTerm;
        source_.mgr.bytes_in_buffer = 0;
        source_.mgr.next_input_byte = nullptr;
        info_.src = &source_.mgr;
    }
    ~JpegReader() { jpeg_destroy_decompress(&info_); }

    // Reads the header and starts decoding at the smallest scale whose rows still cover
    // shown, the size fitted to bound.
    bool Start(int bound) {
        if (setjmp(errors_.jump)) return false;
        jpeg_save_markers(&info_, JPEG_APP0 + 1, 0xFFFF);
        if (jpeg_read_header(&info_, TRUE) != JPEG_HEADER_OK) return false;
        declared = QSize(int(info_.image_width), int(info_.image_height));
        shown = FitWithin(declared, bound);
        if (shown.isEmpty()) return false;
        // Only the Exif block says how to turn the picture; an XMP block beside it does not.
        for (jpeg_saved_marker_ptr m = info_.marker_list; m; m = m->next) {
            if (m->marker == JPEG_APP0 + 1 && IsExif(m->data, m->data_length)) {
                upright = ExifTransformation(m->data, m->data_length);
                break;
            }
        }
        // libjpeg scales by M/8 while it decodes; the smallest M that keeps both sides at
        // least the shown size.
        info_.scale_denom = 8;
        for (info_.scale_num = 1; info_.scale_num < 8; ++info_.scale_num) {
            jpeg_calc_output_dimensions(&info_);
            if (int(info_.output_width) >= shown.width() && int(info_.output_height) >= shown.height()) break;
        }
        cmyk_ = info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK;
        info_.out_color_space = cmyk_ ? JCS_CMYK : JCS_EXT_RGBA;
        jpeg_calc_output_dimensions(&info_);
        decoded = QSize(int(info_.output_width), int(info_.output_height));
        if (qint64(decoded.width()) * decoded.height() > kStreamedPixelBudget) return false;
        return jpeg_start_decompress(&info_) && info_.output_components == 4;
    }

    // The next row as premultiplied RGBA (every pixel opaque).
    bool ReadRow(uchar* row) {
        if (setjmp(errors_.jump)) return false;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&info_, rows, 1) != 1) return false;
        if (cmyk_) {
            // Adobe writes CMYK inverted, as Qt's reader also assumes.
            for (uchar* p = row; p < row + size_t(decoded.width()) * 4; p += 4) {
                const int k = p[3];
                p[0] = uchar(k * p[0] / 255);
                p[1] = uchar(k * p[1] / 255);
                p[2] = uchar(k * p[2] / 255);
                p[3] = 255;
            }
        }
        return true;
    }

    // Passes over rows without making their pixels (their data is still read).
    bool Skip(int rows) {
        if (rows <= 0) return true;
        if (setjmp(errors_.jump)) return false;
        return jpeg_skip_scanlines(&info_, JDIMENSION(rows)) == JDIMENSION(rows);
    }

    QSize declared, shown, decoded;
    QImageIOHandler::Transformations upright = QImageIOHandler::TransformationNone;

private:
    jpeg_decompress_struct info_{};
    JpegErrors errors_{};
    JpegSource source_{};
    bool cmyk_ = false;
};

QImage DecodeJpeg(int fd, int bound) {
    JpegReader reader(fd);
    if (!reader.Start(bound)) return {};
    BoxShrinker shrinker(reader.decoded, reader.shown);
    if (!shrinker.Valid()) return {};
    std::vector<uchar> row(size_t(reader.decoded.width()) * 4);
    // Each row the decoder makes is already the average of up to 8 rows of the picture;
    // of a box that spans many, two rows spread over it are made and the rest passed over.
    const int height = reader.decoded.height();
    for (int box = 0; box < shrinker.Boxes(); ++box) {
        const int top = box * shrinker.BoxRows();
        const int rows = std::min(shrinker.BoxRows(), height - top);
        const int take = std::min(rows, kJpegRowsPerBox);
        int at = top;
        for (int i = 0; i < take; ++i) {
            const int wanted = top + (2 * i + 1) * rows / (2 * take);
            if (!reader.Skip(wanted - at) || !reader.ReadRow(row.data())) return {};
            at = wanted + 1;
            shrinker.Add(row.data());
        }
        if (!reader.Skip(top + rows - at)) return {};
        shrinker.Emit();
    }
    return Finish(shrinker.Take(), reader.shown, reader.upright);
}

// ---- PNG ----

void PngRead(png_structp png, png_bytep data, size_t length) {
    const int fd = *static_cast<int*>(png_get_io_ptr(png));
    for (size_t done = 0; done < length;) {
        const ssize_t n = ::read(fd, data + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) png_error(png, "The file ends early.");
        done += size_t(n);
    }
}

void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuiet(png_structp, png_const_charp) {}

class PngReader {
public:
    explicit PngReader(int fd) : fd_(fd) {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
        if (png_) info_ = png_create_info_struct(png_);
    }
    ~PngReader() { png_destroy_read_struct(png_ ? &png_ : nullptr, info_ ? &info_ : nullptr, nullptr); }

    enum class Start { Rows, Interlaced, Failed };
    // Reads the header and sets the reader to hand out 8-bit RGBA rows.
    Start Begin() {
        if (!png_ || !info_) return Start::Failed;
        if (setjmp(png_jmpbuf(png_))) return Start::Failed;
        png_set_read_fn(png_, &fd_, PngRead);
        png_read_info(png_, info_);
        declared = QSize(int(png_get_image_width(png_, info_)), int(png_get_image_height(png_, info_)));
        if (png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE) return Start::Interlaced;
        if (qint64(declared.width()) * declared.height() > kStreamedPixelBudget) return Start::Failed;
        // Colour maps, grey and fewer than 8 bits become 8-bit RGB; a transparent colour becomes alpha.
        png_set_expand(png_);
        png_set_scale_16(png_);
        png_set_gray_to_rgb(png_);
        const int type = png_get_color_type(png_, info_);
        alpha_ = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png_, info_, PNG_INFO_tRNS);
        if (!alpha_) png_set_filler(png_, 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(png_, info_);
        return png_get_rowbytes(png_, info_) == size_t(declared.width()) * 4 ? Start::Rows : Start::Failed;
    }

    bool ReadRow(uchar* row) {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_read_row(png_, row, nullptr);
        if (alpha_) {
            for (uchar* p = row; p < row + size_t(declared.width()) * 4; p += 4) {
                const uint a = p[3];
                for (int c = 0; c < 3; ++c) p[c] = uchar((p[c] * a + 127) / 255);
            }
        }
        return true;
    }

    QSize declared;

private:
    int fd_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    bool alpha_ = false;
};

// ---- everything else, read whole within the budget ----

QImage DecodeWhole(UniqueFd fd, int bound) {
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) return {};
    auto file = FileOnDescriptor(std::move(fd));
    if (!file) return {};
    QImageReader reader(file.get());
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    // A format that cannot say its size before decoding cannot be held to the budget.
    if (!natural.isValid() || natural.isEmpty() || qint64(natural.width()) * natural.height() > kWholePixelBudget) return {};
    QImage image = reader.read();
    if (image.isNull()) return {};
    image = InFullColour(image);
    const QSize shown = FitWithin(image.size(), bound);
    return shown == image.size() ? image : image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QSize FitWithin(const QSize& size, int bound) {
    if (size.isEmpty() || bound <= 0) return {};
    if (size.width() <= bound && size.height() <= bound) return size;
    return size.scaled(bound, bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage InFullColour(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_Invalid: return image;
    default: return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
}

QImage DecodeToFit(UniqueFd fd, int size) {
    if (!fd.valid() || size <= 0) return {};
    uchar magic[8] = {};
    if (::pread(fd.get(), magic, sizeof magic, 0) != ssize_t(sizeof magic)) return DecodeWhole(std::move(fd), size);
    if (magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return DecodeJpeg(fd.get(), size);
    if (std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0) {
        PngReader reader(fd.get());
        switch (reader.Begin()) {
        case PngReader::Start::Failed: return {};
        case PngReader::Start::Interlaced: break;  // its rows come in seven passes: read whole
        case PngReader::Start::Rows: {
            const QSize shown = FitWithin(reader.declared, size);
            BoxShrinker shrinker(reader.declared, shown);
            if (!shrinker.Valid()) return {};
            std::vector<uchar> row(size_t(reader.declared.width()) * 4);
            for (int y = 0; y < reader.declared.height(); ++y) {
                if (!reader.ReadRow(row.data())) return {};
                shrinker.Add(row.data());
                if ((y + 1) % shrinker.BoxRows() == 0 || y + 1 == reader.declared.height()) shrinker.Emit();
            }
            return Finish(shrinker.Take(), shown, QImageIOHandler::TransformationNone);
        }
        }
    }
    return DecodeWhole(std::move(fd), size);
}

} // namespace platform
