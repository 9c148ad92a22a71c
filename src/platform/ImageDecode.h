#pragma once
// Pictures decoded for showing at a reduced size, within a fixed budget of pixels: the
// declared size is read first, JPEG and PNG are read row by row into the reduced picture
// (a JPEG at the smallest scale its decoder offers that still covers the shown size), and
// other formats are decoded whole only when they fit the budget. Whatever the file's
// colours (a colour map of two entries, grey, CMYK), the result is in full colour.
#include <QImage>

#include "platform/Path.h"

namespace platform {

// Source pixels a decode may go through, one row at a time: any JPEG at 1/8 scale fits
// (65 535 / 8 squared), as does a PNG of 8192 x 8192.
inline constexpr qint64 kStreamedPixelBudget = qint64(1) << 26;
// Pixels a decode may hold at once, for formats read whole (128 MB at four bytes a pixel).
inline constexpr qint64 kWholePixelBudget = qint64(1) << 25;

// The picture in the opened file fitted into size x size (never enlarged), upright (an
// orientation tag applied). Null when the file holds no picture a reader understands, or
// one beyond the budget.
QImage DecodeToFit(UniqueFd fd, int size);

// size fitted into bound x bound, never enlarged; empty when either is empty.
QSize FitWithin(const QSize& size, int bound);

// An image in 32-bit colour, so smooth scaling keeps its colours (Qt scales a one-bit
// colour-mapped picture to black and white).
QImage InFullColour(const QImage& image);

} // namespace platform
