#include "platform/ImageDecode.h"

#include "platform/Dispatch.h"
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

// Rows made of each box of a JPEG; the others are passed over.
constexpr int kJpegRowsPerBox = 2;
// An interlaced PNG is read into a grid of every g-th pixel of every g-th row, which may
// hold this many pixels (64 MB).
constexpr qint64 kInterlacedGridPixels = qint64(1) << 24;

qint64 Pixels(QSize size) { return qint64(size.width()) * size.height(); }

// Whether a decode needing memory may run here: within the bound, and a big one only where
// big ones take their turn.
bool Allowed(qint64 memory) {
    return memory >= 0 && memory <= kDecodeMemoryBound && (memory <= kSmallDecodeMemory || MayDecodeBig());
}

// Averages boxes of kx x ky source pixels into a picture at most twice the shown size,
// which a smooth scale then takes to the shown size. The rows of one box come one at a
// time; only one row of sums is held besides that picture.
class BoxShrinker {
public:
    BoxShrinker(QSize in, QSize shown) : in_(in), kx_(Box(in, shown).width()), ky_(Box(in, shown).height()) {
        image_ = QImage(Reduced(in, shown), QImage::Format_RGBA8888_Premultiplied);
        sums_.assign(size_t(image_.width()) * 4, 0);
    }
    // What shrinking in to shown holds besides the source rows: the reduced picture and its
    // row of sums, then the shown picture and a turned copy of it.
    static qint64 Memory(QSize in, QSize shown) {
        const QSize reduced = Reduced(in, shown);
        return Pixels(reduced) * 4 + qint64(reduced.width()) * 4 * qint64(sizeof(quint64)) + 2 * Pixels(shown) * 4;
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
    // Source pixels averaged into one, across and down.
    static QSize Box(QSize in, QSize shown) {
        return QSize(std::max(1, in.width() / std::max(1, shown.width())), std::max(1, in.height() / std::max(1, shown.height())));
    }
    static QSize Reduced(QSize in, QSize shown) {
        const QSize k = Box(in, shown);
        return QSize((in.width() + k.width() - 1) / k.width(), (in.height() + k.height() - 1) / k.height());
    }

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
    off_t at;
    JOCTET buffer[64 * 1024];
};

void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr, int) {}
void JpegInit(j_decompress_ptr) {}
void JpegTerm(j_decompress_ptr) {}

boolean JpegFill(j_decompress_ptr info) {
    auto* src = reinterpret_cast<JpegSource*>(info->src);
    ssize_t n;
    do n = ::pread(src->fd, src->buffer, sizeof src->buffer, src->at);
    while (n < 0 && errno == EINTR);
    if (n > 0) src->at += n;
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
        source_.fd = fd;
        source_.at = 0;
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

    // Reads the header, picks the smallest scale whose rows still cover shown (the size
    // fitted to bound) and works out the memory the decode will hold.
    bool ReadHeader(int bound) {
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
        if (Pixels(decoded) > kStreamedPixelBudget) return false;
        // A file of several scans (progressive) keeps every coefficient of the picture until
        // its last scan is in: 64 of 2 bytes for each block of 8 x 8 samples.
        qint64 coefficients = 0;
        if (jpeg_has_multiple_scans(&info_)) {
            for (int c = 0; c < info_.num_components; ++c) {
                const jpeg_component_info& comp = info_.comp_info[c];
                const qint64 across = (qint64(comp.width_in_blocks) + comp.h_samp_factor - 1) / comp.h_samp_factor * comp.h_samp_factor;
                const qint64 down = (qint64(comp.height_in_blocks) + comp.v_samp_factor - 1) / comp.v_samp_factor * comp.v_samp_factor;
                coefficients += across * down * qint64(sizeof(JBLOCK));
            }
        }
        own_ = qint64(decoded.width()) * 4 + BoxShrinker::Memory(decoded, shown);
        // libjpeg's own rows (a few dozen of each component) and tables.
        const qint64 rows = qint64(decoded.width()) * 4 * 64 + (qint64(2) << 20);
        memory = own_ + rows + coefficients;
        return true;
    }

    // Starts decoding; libjpeg may hold what the bound leaves beside our own rows, and fails
    // rather than take more.
    bool Start() {
        if (setjmp(errors_.jump)) return false;
        info_.mem->max_memory_to_use = long(kDecodeMemoryBound - own_);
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
    qint64 memory = -1;

private:
    jpeg_decompress_struct info_{};
    JpegErrors errors_{};
    JpegSource source_{};
    bool cmyk_ = false;
    qint64 own_ = 0;
};

qint64 JpegMemory(int fd, int bound) {
    JpegReader reader(fd);
    return reader.ReadHeader(bound) ? reader.memory : -1;
}

QImage DecodeJpeg(int fd, int bound) {
    JpegReader reader(fd);
    if (!reader.ReadHeader(bound) || !Allowed(reader.memory) || !reader.Start()) return {};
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

struct PngSource {
    int fd;
    off_t at;
};

void PngRead(png_structp png, png_bytep data, size_t length) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    for (size_t done = 0; done < length;) {
        const ssize_t n = ::pread(src->fd, data + done, length - done, src->at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) png_error(png, "The file ends early.");
        done += size_t(n);
        src->at += n;
    }
}

void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuiet(png_structp, png_const_charp) {}

// The passes of an interlaced PNG that together hold every g-th pixel of every g-th row:
// the first alone for 8, the first three for 4, five for 2, all seven for 1.
int PassesForGrid(int g) { return g == 8 ? 1 : g == 4 ? 3 : g == 2 ? 5 : 7; }

class PngReader {
public:
    explicit PngReader(int fd) : source_{fd, 0} {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
        if (png_) info_ = png_create_info_struct(png_);
    }
    ~PngReader() { png_destroy_read_struct(png_ ? &png_ : nullptr, info_ ? &info_ : nullptr, nullptr); }

    // Reads the header, sets the reader to hand out 8-bit RGBA rows, picks the grid of an
    // interlaced picture and works out the memory the decode will hold.
    bool Begin(int bound) {
        if (!png_ || !info_) return false;
        if (setjmp(png_jmpbuf(png_))) return false;
        png_set_read_fn(png_, &source_, PngRead);
        png_read_info(png_, info_);
        declared = QSize(int(png_get_image_width(png_, info_)), int(png_get_image_height(png_, info_)));
        shown = FitWithin(declared, bound);
        if (shown.isEmpty()) return false;
        if (png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE) {
            // Rows come in seven passes, each of its own pixels; the passes read are placed
            // into a grid, and the ones after them are never read.
            for (grid = 1; grid <= 8; grid *= 2)
                if (Pixels(GridSize()) <= kInterlacedGridPixels) break;
            if (grid > 8) return false;
        } else if (Pixels(declared) > kStreamedPixelBudget) {
            return false;
        }
        // Colour maps, grey and fewer than 8 bits become 8-bit RGB; a transparent colour becomes alpha.
        png_set_expand(png_);
        png_set_scale_16(png_);
        png_set_gray_to_rgb(png_);
        const int type = png_get_color_type(png_, info_);
        alpha_ = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png_, info_, PNG_INFO_tRNS);
        if (!alpha_) png_set_filler(png_, 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(png_, info_);
        if (png_get_rowbytes(png_, info_) != size_t(declared.width()) * 4) return false;
        // libpng keeps the row being filtered and the one before it, at up to 8 bytes a pixel.
        const qint64 rows = qint64(declared.width()) * (4 + 2 * 8);
        memory = rows + (grid ? Pixels(GridSize()) * 4 + BoxShrinker::Memory(GridSize(), shown) : BoxShrinker::Memory(declared, shown));
        return true;
    }

    // The next row (of the current pass, width pixels) as premultiplied RGBA.
    bool ReadRow(uchar* row, int width) {
        if (!ReadRaw(row)) return false;
        if (alpha_) {
            for (uchar* p = row; p < row + size_t(width) * 4; p += 4) {
                const uint a = p[3];
                for (int c = 0; c < 3; ++c) p[c] = uchar((p[c] * a + 127) / 255);
            }
        }
        return true;
    }

    QSize GridSize() const { return QSize((declared.width() + grid - 1) / grid, (declared.height() + grid - 1) / grid); }

    QSize declared, shown;
    int grid = 0;  // 0: not interlaced
    qint64 memory = -1;

private:
    bool ReadRaw(uchar* row) {
        row_ = row;
        if (setjmp(png_jmpbuf(png_))) return false;
        png_read_row(png_, row_, nullptr);
        return true;
    }

    PngSource source_;
    uchar* row_ = nullptr;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    bool alpha_ = false;
};

qint64 PngMemory(int fd, int bound) {
    PngReader reader(fd);
    return reader.Begin(bound) ? reader.memory : -1;
}

// Every row of a picture, one after another, through the shrinker into the shown picture.
class Shrink {
public:
    Shrink(QSize in, QSize shown) : in_(in), shown_(shown), shrinker_(in, shown) {}
    bool Valid() const { return shrinker_.Valid(); }
    void Add(const uchar* rgba) {
        shrinker_.Add(rgba);
        if (++y_ % shrinker_.BoxRows() == 0 || y_ == in_.height()) shrinker_.Emit();
    }
    QImage Take() { return Finish(shrinker_.Take(), shown_, QImageIOHandler::TransformationNone); }

private:
    QSize in_, shown_;
    BoxShrinker shrinker_;
    int y_ = 0;
};

QImage DecodePng(int fd, int bound) {
    PngReader reader(fd);
    if (!reader.Begin(bound) || !Allowed(reader.memory)) return {};
    std::vector<uchar> row(size_t(reader.declared.width()) * 4);
    if (!reader.grid) {
        Shrink shrink(reader.declared, reader.shown);
        if (!shrink.Valid()) return {};
        for (int y = 0; y < reader.declared.height(); ++y) {
            if (!reader.ReadRow(row.data(), reader.declared.width())) return {};
            shrink.Add(row.data());
        }
        return shrink.Take();
    }
    const int g = reader.grid;
    QImage grid(reader.GridSize(), QImage::Format_RGBA8888_Premultiplied);
    if (grid.isNull()) return {};
    const int width = reader.declared.width(), height = reader.declared.height();
    for (int pass = 0; pass < PassesForGrid(g); ++pass) {
        const int cols = int(PNG_PASS_COLS(png_uint_32(width), pass));
        const int rows = int(PNG_PASS_ROWS(png_uint_32(height), pass));
        // libpng passes over a pass without pixels, so must we.
        if (cols == 0 || rows == 0) continue;
        for (int r = 0; r < rows; ++r) {
            if (!reader.ReadRow(row.data(), cols)) return {};
            const int y = int(PNG_PASS_START_ROW(pass)) + (r << PNG_PASS_ROW_SHIFT(pass));
            if (y % g || y >= height) continue;
            auto* out = reinterpret_cast<quint32*>(grid.scanLine(y / g));
            const auto* in = reinterpret_cast<const quint32*>(row.data());
            for (int i = 0; i < cols; ++i) {
                const int x = int(PNG_PASS_START_COL(pass)) + (i << PNG_PASS_COL_SHIFT(pass));
                if (x % g == 0 && x < width) out[x / g] = in[i];
            }
        }
    }
    Shrink shrink(grid.size(), reader.shown);
    if (!shrink.Valid()) return {};
    for (int y = 0; y < grid.height(); ++y) shrink.Add(grid.constScanLine(y));
    return shrink.Take();
}

// ---- everything else, read whole within the bound ----

bool IsFullColour(QImage::Format format) {
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied: return true;
    default: return false;
    }
}

// The reader's picture as it comes, a full-colour copy unless it comes in full colour, a
// turned copy when the file asks for one, and the shown picture. A reader that does not say
// its format (GIF, WebP) reads in full colour, but is counted a copy all the same.
qint64 WholeMemory(QImageReader& reader, int bound) {
    const QSize natural = reader.size();
    // A format that cannot say its size before decoding cannot be held to the bound.
    if (!natural.isValid() || natural.isEmpty()) return -1;
    const QImage::Format format = reader.imageFormat();
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 read = (qint64(natural.width()) * bits + 31) / 32 * 4 * natural.height();
    const qint64 colour = IsFullColour(format) ? 0 : Pixels(natural) * 4;
    const qint64 turned = reader.transformation() == QImageIOHandler::TransformationNone ? 0 : Pixels(natural) * 4;
    const qint64 memory = read + colour + turned + Pixels(FitWithin(natural, bound)) * 4;
    return memory <= kDecodeMemoryBound ? memory : -1;
}

std::unique_ptr<QImageReader> WholeReader(UniqueFd fd, std::unique_ptr<QFile>& file) {
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) return {};
    file = FileOnDescriptor(std::move(fd));
    if (!file) return {};
    auto reader = std::make_unique<QImageReader>(file.get());
    reader->setAutoTransform(true);
    return reader;
}

QImage DecodeWhole(UniqueFd fd, int bound) {
    std::unique_ptr<QFile> file;
    const auto reader = WholeReader(std::move(fd), file);
    if (!reader || !Allowed(WholeMemory(*reader, bound))) return {};
    QImage image = reader->read();
    if (image.isNull()) return {};
    image = InFullColour(image);
    const QSize shown = FitWithin(image.size(), bound);
    return shown == image.size() ? image : image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

enum class Format { Jpeg, Png, Other };

Format Sniff(int fd) {
    uchar magic[8] = {};
    if (::pread(fd, magic, sizeof magic, 0) != ssize_t(sizeof magic)) return Format::Other;
    if (magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return Format::Jpeg;
    if (std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0) return Format::Png;
    return Format::Other;
}

} // namespace

QSize FitWithin(const QSize& size, int bound) {
    if (size.isEmpty() || bound <= 0) return {};
    if (size.width() <= bound && size.height() <= bound) return size;
    return size.scaled(bound, bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage InFullColour(const QImage& image) {
    if (image.isNull() || IsFullColour(image.format())) return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

bool MayDecodeBig() { return ThumbnailGate().RunsCallingThread(); }

qint64 DecodeMemory(UniqueFd fd, int size) {
    if (!fd.valid() || size <= 0) return -1;
    qint64 memory = -1;
    switch (Sniff(fd.get())) {
    case Format::Jpeg: memory = JpegMemory(fd.get(), size); break;
    case Format::Png: memory = PngMemory(fd.get(), size); break;
    case Format::Other: {
        std::unique_ptr<QFile> file;
        const auto reader = WholeReader(std::move(fd), file);
        memory = reader ? WholeMemory(*reader, size) : -1;
        break;
    }
    }
    return memory <= kDecodeMemoryBound ? memory : -1;
}

QImage DecodeToFit(UniqueFd fd, int size) {
    if (!fd.valid() || size <= 0) return {};
    switch (Sniff(fd.get())) {
    case Format::Jpeg: return DecodeJpeg(fd.get(), size);
    case Format::Png: return DecodePng(fd.get(), size);
    case Format::Other: break;
    }
    return DecodeWhole(std::move(fd), size);
}

} // namespace platform
