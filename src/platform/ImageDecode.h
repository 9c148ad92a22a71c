#pragma once
// Pictures decoded for showing at a reduced size, within a stated bound of memory: the
// declared size is read first; JPEG and PNG are read row by row into the reduced picture (a
// JPEG at the smallest scale its decoder offers that still covers the shown size, an
// interlaced PNG from the fewest of its passes that still hold enough of its pixels), and
// other formats are decoded whole only when they fit. Whatever the file's colours (a colour
// map of two entries, grey, CMYK), the result is in full colour.
#include <QImage>

#include "platform/Path.h"

namespace platform {

// The most memory one decode holds at once: the coefficients of a progressive JPEG of 50
// megapixels at full colour resolution (6 bytes a pixel, 300 MB) with the rows in work. A
// picture whose decode would need more is not decoded (its icon shows).
inline constexpr qint64 kDecodeMemoryBound = qint64(320) << 20;
// Decodes that may need more than this are big: they run only on the thumbnail gate's
// thread, one at a time (RunPictureWork, Thumbnailer.h), so the process never holds two.
inline constexpr qint64 kSmallDecodeMemory = qint64(64) << 20;
// Source pixels a row-by-row decode may go through (a matter of time, not memory): any JPEG
// at 1/8 scale fits (65 535 / 8 squared), as does a PNG of 8192 x 8192.
inline constexpr qint64 kStreamedPixelBudget = qint64(1) << 26;

// The memory decoding the opened file to fit into size x size would hold at its peak, read
// from its header; -1 when no reader understands the file or the decode would need more
// than kDecodeMemoryBound.
qint64 DecodeMemory(UniqueFd fd, int size);

// Whether the calling thread may run a big decode.
bool MayDecodeBig();

// The picture in the opened file fitted into size x size (never enlarged), upright (an
// orientation tag applied). Null when the file holds no picture a reader understands, one
// beyond the bound, or a big one while the calling thread may not decode big ones.
QImage DecodeToFit(UniqueFd fd, int size);

// size fitted into bound x bound, never enlarged; empty when either is empty.
QSize FitWithin(const QSize& size, int bound);

// An image in 32-bit colour, so smooth scaling keeps its colours (Qt scales a one-bit
// colour-mapped picture to black and white).
QImage InFullColour(const QImage& image);

} // namespace platform
