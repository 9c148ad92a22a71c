#pragma once
// Real picture files for the decoding tests, made with Qt's writers and, where a writer
// cannot make them (a declared size far beyond the pixels, an orientation tag), by
// patching the bytes Qt wrote.
#include <QByteArray>
#include <QColor>
#include <QSize>

namespace testsupport {

// A picture of one colour through a colour map of two entries, one bit a pixel
// ("PNG" or "BMP"), as `convert -size WxH xc:COLOUR` makes it.
QByteArray TwoColourMapPicture(const char* format, QSize size, QColor colour);
// Bit depth and colour type of a PNG's header (1 and 3 for a one-bit colour map).
std::pair<int, int> PngDepthAndColourType(const QByteArray& png);
// A small JPEG of one colour whose header declares another size: the pixels of a 16 x 16
// picture under a claim of declared (a few hundred bytes for 65 000 x 65 000).
QByteArray JpegDeclaring(QSize declared, QColor colour = Qt::red);
// A JPEG whose left half is left and right half is right, tagged with an Exif orientation,
// maybe with an XMP block in an APP1 segment of its own beside the Exif one (after it, as
// cameras, phones and editors write them).
enum class Xmp { None, BeforeExif, AfterExif };
QByteArray JpegWithOrientation(QSize size, QColor left, QColor right, int orientation, Xmp xmp = Xmp::None);
// A one-pixel PNG (or BMP) whose header declares another size; the PNG header's check sum
// is made right, so only the size is wrong.
QByteArray PngDeclaring(QSize declared);
QByteArray BmpDeclaring(QSize declared);

} // namespace testsupport
