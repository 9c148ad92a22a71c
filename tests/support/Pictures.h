#pragma once
// Real picture files for the decoding tests, made with Qt's writers and, where a writer
// cannot make them (a declared size far beyond the pixels, an orientation tag), by
// patching the bytes Qt wrote.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace testsupport {

// A picture of one colour through a colour map of two entries, one bit a pixel
// ("PNG" or "BMP"), as `convert -size WxH xc:COLOUR` makes it; compressed as the format's
// writer takes it (a TIFF of 1: LZW). Black makes a black-and-white TIFF of one bit a pixel.
QByteArray TwoColourMapPicture(const char* format, QSize size, QColor colour, int compression = -1);
// Bit depth and colour type of a PNG's header (1 and 3 for a one-bit colour map).
std::pair<int, int> PngDepthAndColourType(const QByteArray& png);
// A small JPEG of one colour whose header declares another size: the pixels of a 16 x 16
// picture under a claim of declared (a few hundred bytes for 65 000 x 65 000); progressive,
// its decoder keeps coefficients for the declared size (at 4:2:0, 3 bytes a pixel).
QByteArray JpegDeclaring(QSize declared, QColor colour = Qt::red, bool progressive = false);
// A JPEG whose left half is left and right half is right, tagged with an Exif orientation,
// maybe with an XMP block in an APP1 segment of its own beside the Exif one (after it, as
// cameras, phones and editors write them).
enum class Xmp { None, BeforeExif, AfterExif };
QByteArray JpegWithOrientation(QSize size, QColor left, QColor right, int orientation, Xmp xmp = Xmp::None);
// A one-pixel PNG (or BMP) whose header declares another size; the PNG header's check sum
// is made right, so only the size is wrong.
QByteArray PngDeclaring(QSize declared);
QByteArray BmpDeclaring(QSize declared);

// Camera-sized pictures, written row by row straight to path (only a progressive JPEG's
// writer holds the whole picture, as coefficients): from top at the top to bottom at the
// bottom, in ten bands of flat colour; with grain, every pixel moved a few steps at random,
// so the file is as hard to decode as a photo. False when the file could not be written.
enum class Chroma { Full, Quarter };  // 4:4:4, or 4:2:0 as most cameras write
struct JpegLayout {
    bool progressive;
    Chroma chroma;
};
bool WriteBandedJpeg(const QString& path, QSize size, JpegLayout layout, QColor top, QColor bottom, bool grain = false);
// An Adam7-interlaced 8-bit RGB PNG.
bool WriteInterlacedPng(const QString& path, QSize size, QColor top, QColor bottom, bool grain = false);
// The picture as an Adam7-interlaced 8-bit RGBA PNG.
bool WriteInterlacedPng(const QString& path, const QImage& image);
// The colour of the band at row y of those pictures.
QColor BandColour(QSize size, int y, QColor top, QColor bottom);

} // namespace testsupport
