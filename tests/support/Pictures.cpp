/*
 * Builds picture bytes and files for the decoding tests in two ways. Small pictures go through
 * Encode, which runs Qt's image writer into memory, and some are then patched at fixed header
 * offsets: a JPEG frame header found by JpegMarker, the PNG header with its CRC redone by Crc32,
 * the BMP info header, or Exif and XMP segments built by App1. Large files are written row by row
 * with libjpeg or libpng, each row made by BandRow from BandColour, so no whole picture is held.
 * Library errors longjmp back to a setjmp in the writer, which then returns false.
 */
#include "Pictures.h"

#include "platform/Path.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <jpeglib.h>
#include <memory>
#include <png.h>
#include <vector>

namespace testsupport {

namespace {

// Options for Encode: -1 leaves quality at the writer's default, and compression is passed on only
// when it is 0 or above.
struct Writing {
    int quality = -1;
    int compression = -1;
    bool progressive = false;
};

QByteArray Encode(const QImage& image, const char* format, Writing how = {}) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(how.quality);
    if (how.compression >= 0) writer.setCompression(how.compression);
    writer.setProgressiveScanWrite(how.progressive);
    writer.write(image);
    return bytes;
}

QByteArray OnePixel(const char* format) {
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::green);
    return Encode(image, format);
}

// Bit-at-a-time CRC as PNG chunks carry it: 0u - (crc & 1u) is all ones when the low bit is set
// and zero otherwise, so the polynomial is XORed in only for a set bit. Starting at all ones and
// inverting at the end belong to the same CRC.
quint32 Crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Offset of the first marker of one of the given kinds in a JPEG, or -1.
qsizetype JpegMarker(const QByteArray& jpeg, std::initializer_list<uchar> kinds) {
    // Starts after the two-byte start-of-image marker. Each segment is FF, its kind, then a
    // big-endian length that counts its own two bytes, so the next marker is 2 + length further
    // on. This walk holds only up to the first entropy-coded data, and frame headers come before
    // that.
    for (qsizetype i = 2; i + 4 <= jpeg.size();) {
        const uchar marker = uchar(jpeg[i + 1]);
        for (const uchar k : kinds)
            if (marker == k) return i;
        i += 2 + (uchar(jpeg[i + 2]) << 8 | uchar(jpeg[i + 3]));
    }
    return -1;
}

// The length field counts itself, so a 20-byte body gives 22, written as 0x00 0x16.
QByteArray App1(const QByteArray& body) {
    QByteArray segment("\xFF\xE1", 2);
    segment += char((body.size() + 2) >> 8);
    segment += char((body.size() + 2) & 0xFF);
    return segment + body;
}

// One 8-bit RGB row of the banded pictures, grain included.
void BandRow(uchar* rgb, QSize size, int y, QColor top, QColor bottom, bool grain) {
    const QColor band = BandColour(size, y, top, bottom);
    const int c[3] = {band.red(), band.green(), band.blue()};
    for (int x = 0; x < size.width(); ++x) {
        int noise = 0;
        if (grain) {
            // A fixed integer hash of x and y stands in for a random generator, so a pixel always
            // gets the same noise from -4 to 4 (h % 9 is 0..8). PNG interlacing asks for every row
            // once per pass, and each pass must see the same bytes.
            quint32 h = quint32(x) * 2654435761u ^ quint32(y) * 2246822519u;
            h ^= h >> 15;
            h *= 2246822519u;
            h ^= h >> 13;
            noise = int(h % 9) - 4;
        }
        for (int k = 0; k < 3; ++k) rgb[x * 3 + k] = uchar(std::clamp(c[k] + noise, 0, 255));
    }
}

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// A path that cannot be encoded gives an empty File. The deleter tolerates null, so callers only
// test the pointer.
File OpenForWriting(const QString& path) {
    const auto bytes = platform::EncodePath(path);
    return File(bytes ? std::fopen(bytes->c_str(), "wb") : nullptr, [](FILE* f) { return f ? std::fclose(f) : 0; });
}

// mgr comes first so that the error manager pointer libjpeg hands to JpegFail can be cast back to
// the whole struct to reach jump.
struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Takes the place of libjpeg's default error exit, which ends the process, with a jump back to the
// setjmp in WriteBandedJpeg.
void JpegFail(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->jump, 1); }

} // namespace

QByteArray TwoColourMapPicture(const char* format, QSize size, QColor colour, int compression) {
    // After fill(0) every pixel is index 0, so the picture is all colour while the map still holds
    // white as its second entry.
    QImage image(size, QImage::Format_Mono);
    image.setColorCount(2);
    image.setColor(0, colour.rgb());
    image.setColor(1, qRgb(255, 255, 255));
    image.fill(0);
    return Encode(image, format, {.compression = compression});
}

std::pair<int, int> PngDepthAndColourType(const QByteArray& png) {
    // Byte 24 follows the 8-byte signature, the chunk length and type, and the 4-byte width and
    // height. Input shorter than 26 bytes gives -1, -1.
    if (png.size() < 26) return {-1, -1};
    return {uchar(png[24]), uchar(png[25])};
}

QByteArray JpegDeclaring(QSize declared, QColor colour, bool progressive) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray jpeg = Encode(image, "JPEG", {.quality = 75, .progressive = progressive});
    // These are the baseline, extended and progressive frame headers. After marker (2), length (2)
    // and precision (1) come the height at offset 5 and the width at offset 7, each 16-bit
    // big-endian.
    const qsizetype sof = JpegMarker(jpeg, {0xC0, 0xC1, 0xC2});
    if (sof < 0) return {};
    qToBigEndian(quint16(declared.height()), jpeg.data() + sof + 5);
    qToBigEndian(quint16(declared.width()), jpeg.data() + sof + 7);
    return jpeg;
}

QByteArray JpegWithOrientation(QSize size, QColor left, QColor right, int orientation, Xmp xmp) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(left);
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() / 2; x < size.width(); ++x) image.setPixel(x, y, right.rgb());
    QByteArray jpeg = Encode(image, "JPEG", {.quality = 95});
    // An Exif block, big-endian, with one entry: Orientation (0x0112), SHORT, 1, value.
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);
    // A SHORT sits left-aligned in the 4-byte value field, two value bytes then two of padding.
    // Only the low byte of orientation is written, so it must be below 256.
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0');
    const QByteArray exif = App1(QByteArray("Exif\0\0", 6) + tiff);
    const QByteArray xmpBlock =
        App1(QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) +
             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
             "<rdf:Description xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" tiff:Make=\"Camera\"/></rdf:RDF></x:xmpmeta>");
    // Inserted at offset 2, right after the start-of-image marker, so the APP1 segments come
    // before everything Qt wrote.
    jpeg.insert(2, xmp == Xmp::None ? exif : xmp == Xmp::BeforeExif ? xmpBlock + exif : exif + xmpBlock);
    return jpeg;
}

QColor BandColour(QSize size, int y, QColor top, QColor bottom) {
    // qint64 keeps y * 10 from overflowing and max(1, ...) keeps a zero height from dividing by
    // zero. At height 100, row 57 gives band 5 and row 99 band 9.
    const int band = std::min(9, int(qint64(y) * 10 / std::max(1, size.height())));
    // Band 0 is top and band 9 is exactly bottom. Band 5 going from red 0 to 255 gives 0 + 255 * 5
    // / 9 = 141.
    auto mix = [band](int a, int b) { return a + (b - a) * band / 9; };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

bool WriteBandedJpeg(const QString& path, QSize size, JpegLayout layout, QColor top, QColor bottom, bool grain) {
    File file = OpenForWriting(path);
    if (!file) return false;
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = JpegFail;
    jpeg_create_compress(&info);
    std::vector<uchar> row(size_t(size.width()) * 3);
    // A libjpeg error lands here through JpegFail. The compressor is destroyed, and File closes
    // the file on return.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_stdio_dest(&info, file.get());
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Defaults come first because jpeg_set_defaults resets the sampling factors set just below.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    // Full gives every component 1 x 1 (4:4:4). Quarter gives luma 2 x 2 against 1 x 1 chroma,
    // which is 4:2:0.
    const int luma = layout.chroma == Chroma::Full ? 1 : 2;
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = luma;
    for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (layout.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < size.height(); ++y) {
        BandRow(row.data(), size, y, top, bottom, grain);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // stdio buffers the output, so a full disk shows only at flush or in the stream's error flag.
    return std::fflush(file.get()) == 0 && !std::ferror(file.get());
}

namespace {

// Fills a row of bytes for row y (each pass asks for every row again).
using PngRows = std::function<void(uchar* row, int y)>;

bool WritePngRows(png_structp png, png_infop info, FILE* file, QSize size, bool alpha, const PngRows& rows) {
    std::vector<uchar> row(size_t(size.width()) * (alpha ? 4 : 3));
    // libpng errors longjmp here; the caller still destroys the structs.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Every pass takes the whole rows and keeps its own pixels of them.
    const int passes = png_set_interlace_handling(png);
    // With Adam7 libpng reports 7 passes, so rows is called 7 times for each row.
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < size.height(); ++y) {
            rows(row.data(), y);
            png_write_row(png, row.data());
        }
    png_write_end(png, nullptr);
    return true;
}

bool WriteInterlaced(const QString& path, QSize size, bool alpha, const PngRows& rows) {
    File file = OpenForWriting(path);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool ok = info && WritePngRows(png, info, file.get(), size, alpha, rows);
    // Null is passed for a struct that was never made, so a failure at either create step is
    // cleaned up here as well.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return ok && std::fflush(file.get()) == 0 && !std::ferror(file.get());
}

} // namespace

bool WriteInterlacedPng(const QString& path, QSize size, QColor top, QColor bottom, bool grain) {
    return WriteInterlaced(path, size, false, [&](uchar* row, int y) { BandRow(row, size, y, top, bottom, grain); });
}

bool WriteInterlacedPng(const QString& path, const QImage& image) {
    // RGBA8888 lays each scanline out as R, G, B, A bytes, 4 a pixel, as the RGBA colour type
    // written below takes them.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    return WriteInterlaced(path, rgba.size(), true, [&](uchar* row, int y) {
        std::memcpy(row, rgba.constScanLine(y), size_t(rgba.width()) * 4);
    });
}

QByteArray PngDeclaring(QSize declared) {
    QByteArray png = OnePixel("PNG");
    // The header chunk: length (8), "IHDR" (12), width (16), height (20), ..., its CRC (29).
    qToBigEndian(quint32(declared.width()), png.data() + 16);
    qToBigEndian(quint32(declared.height()), png.data() + 20);
    // The CRC covers the chunk type and its 13 data bytes, which is 17 bytes from offset 12, so it
    // sits at 12 + 17 = 29.
    qToBigEndian(Crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

QByteArray BmpDeclaring(QSize declared) {
    QByteArray bmp = OnePixel("BMP");
    // After the 14-byte file header and the 4-byte size of the info header come the width at 18
    // and the height at 22, both signed little-endian.
    qToLittleEndian(qint32(declared.width()), bmp.data() + 18);
    qToLittleEndian(qint32(declared.height()), bmp.data() + 22);
    return bmp;
}

} // namespace testsupport
