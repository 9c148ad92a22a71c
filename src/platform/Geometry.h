#pragma once
// Frame arithmetic and the system's font sizes.
#include "platform/Frames.h"

#include <QFont>

namespace platform {

// Font sizes: the system font is 13 px, the small system font 11 px, the mini font 9 px.
inline constexpr int kSystemFontPx = 13;
inline constexpr int kSmallSystemFontPx = 11;
inline constexpr int kMiniSystemFontPx = 9;

inline QFont SystemFont(int pixelSize = kSystemFontPx, bool bold = false) {
    QFont f;
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

} // namespace platform
