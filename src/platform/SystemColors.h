#pragma once
// The system's named colours, as the controls of every window use them.
#include <QColor>

namespace platform {
inline const QColor kSystemBlue(0, 122, 255);
inline const QColor kSystemTeal(48, 176, 199);
inline const QColor kSystemRed(255, 59, 48);
} // namespace platform
