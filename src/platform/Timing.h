#pragma once
// The program's delays and throttles in one place. Tests scale them down so nothing
// waits for real seconds; the program always runs at scale 1.
#include <chrono>

namespace platform::timing {

// Progress panels appear only when work is still running after these delays.
inline constexpr double kFilteredScanProgressDelay = 2.0;
inline constexpr double kFolderLoadProgressDelay = 2.5;
inline constexpr double kCopyProgressDelay = 2.5;
inline constexpr double kFolderSizeProgressDelay = 0.4;
inline constexpr double kTrashProgressDelay = 0.5;
inline constexpr double kZipProgressDelay = 0.8;
// Folder change notifications settle for this long before a rescan.
inline constexpr double kWatcherDebounce = 0.4;
// ...but a folder that never settles is rescanned this long after its first pending event.
inline constexpr double kWatcherMaxWait = 2.0;
// After reading change notifications the watcher lets more gather for this long.
inline constexpr double kWatcherGather = 0.010;
// A pending selection keeps being applied to reloads for this long.
inline constexpr double kPendingSelectionHold = 1.0;
// Press-and-hold on the history buttons opens their menu.
inline constexpr double kHistoryHold = 0.4;
// At most one copy-progress update per 100 ms, one Total Size update per 120 ms.
inline constexpr double kCopyProgressThrottle = 0.100;
inline constexpr double kTotalSizeThrottle = 0.120;
// A second launch's connection that has not sent its whole request by then is closed.
inline constexpr double kOpenRequestTimeout = 5.0;
// Type-to-select forgets what was typed after 800 ms.
inline constexpr double kTypeToSelectReset = 0.800;

double Scale();
void SetScale(double scale);

// A delay in milliseconds after scaling, never negative.
int Ms(double seconds);
inline std::chrono::milliseconds Duration(double seconds) { return std::chrono::milliseconds(Ms(seconds)); }

} // namespace platform::timing
