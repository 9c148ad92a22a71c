#include "Pictures.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>

namespace testsupport {

namespace {

QByteArray Encode(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QByteArray OnePixel(const char* format) {
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::green);
    return Encode(image, format);
}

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
    for (qsizetype i = 2; i + 4 <= jpeg.size();) {
        const uchar marker = uchar(jpeg[i + 1]);
        for (const uchar k : kinds)
            if (marker == k) return i;
        i += 2 + (uchar(jpeg[i + 2]) << 8 | uchar(jpeg[i + 3]));
    }
    return -1;
}

QByteArray App1(const QByteArray& body) {
    QByteArray segment("\xFF\xE1", 2);
    segment += char((body.size() + 2) >> 8);
    segment += char((body.size() + 2) & 0xFF);
    return segment + body;
}

} // namespace

QByteArray TwoColourMapPicture(const char* format, QSize size, QColor colour) {
    QImage image(size, QImage::Format_Mono);
    image.setColorCount(2);
    image.setColor(0, colour.rgb());
    image.setColor(1, qRgb(255, 255, 255));
    image.fill(0);
    return Encode(image, format);
}

std::pair<int, int> PngDepthAndColourType(const QByteArray& png) {
    if (png.size() < 26) return {-1, -1};
    return {uchar(png[24]), uchar(png[25])};
}

QByteArray JpegDeclaring(QSize declared, QColor colour) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray jpeg = Encode(image, "JPEG", 75);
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
    QByteArray jpeg = Encode(image, "JPEG", 95);
    // An Exif block, big-endian, with one entry: Orientation (0x0112), SHORT, 1, value.
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0');
    const QByteArray exif = App1(QByteArray("Exif\0\0", 6) + tiff);
    const QByteArray xmpBlock =
        App1(QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) +
             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
             "<rdf:Description xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" tiff:Make=\"Camera\"/></rdf:RDF></x:xmpmeta>");
    jpeg.insert(2, xmp == Xmp::None ? exif : xmp == Xmp::BeforeExif ? xmpBlock + exif : exif + xmpBlock);
    return jpeg;
}

QByteArray PngDeclaring(QSize declared) {
    QByteArray png = OnePixel("PNG");
    // The header chunk: length (8), "IHDR" (12), width (16), height (20), ..., its CRC (29).
    qToBigEndian(quint32(declared.width()), png.data() + 16);
    qToBigEndian(quint32(declared.height()), png.data() + 20);
    qToBigEndian(Crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

QByteArray BmpDeclaring(QSize declared) {
    QByteArray bmp = OnePixel("BMP");
    qToLittleEndian(qint32(declared.width()), bmp.data() + 18);
    qToLittleEndian(qint32(declared.height()), bmp.data() + 22);
    return bmp;
}

} // namespace testsupport
