#pragma once
// The named colours the browser view's controls use.
#include "platform/SystemColors.h"

namespace finder {
using platform::kSystemBlue;
using platform::kSystemRed;
using platform::kSystemTeal;
// Toolbar and filter-bar separators.
inline const QColor kSeparatorGrey(128, 128, 128, 89);
// The line between the two panes.
inline const QColor kDividerGrey(128, 128, 128, 77);
} // namespace finder
