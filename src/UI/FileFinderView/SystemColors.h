#pragma once
// The named colours the browser view's controls use.
#include <QColor>

namespace finder {
inline const QColor kSystemBlue(0, 122, 255);
inline const QColor kSystemTeal(48, 176, 199);
inline const QColor kSystemRed(255, 59, 48);
// Toolbar and filter-bar separators.
inline const QColor kSeparatorGrey(128, 128, 128, 89);
// The line between the two panes.
inline const QColor kDividerGrey(128, 128, 128, 77);
} // namespace finder
