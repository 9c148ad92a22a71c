#pragma once
// Frame arithmetic of the browser view, free of widgets. Every frame is in the view's
// own coordinates with the origin at the bottom left (platform::Frame); the view converts
// each one once with platform::ToQtRect against its parent's height.
#include "platform/Frames.h"

#include <optional>

namespace finder {

using platform::Frame;

// Heights of the horizontal bands, from the top down, and the status band at the bottom.
inline constexpr double kToolbarHeight = 50;
inline constexpr double kFilterBarHeight = 38;
inline constexpr double kTopBands = kToolbarHeight + kFilterBarHeight; // 88
inline constexpr double kPathBarHeight = 26;
inline constexpr double kStatusBandHeight = 28;

// Sidebar width and split ratio limits; a stored value that is not positive means unset.
inline constexpr double kDefaultSidebarWidth = 196;
inline constexpr double kMinSidebarWidth = 140;
inline constexpr double kMaxSidebarWidth = 420;
inline constexpr double kDefaultPaneSplitRatio = 0.5;
inline constexpr double kMinPaneSplitRatio = 0.15;
inline constexpr double kMaxPaneSplitRatio = 0.85;
// Below this pane-area width the split is fixed at half: each pane keeps at least 200
// points and the divider takes 1.
inline constexpr double kMinPaneWidth = 200;
inline constexpr double kSplitFreeWidth = 2 * kMinPaneWidth + 1; // 401

// The left pane's width in dual mode for a pane area of width p.
double LeftPaneWidth(double p, double ratio);

// Splitter drag steps: the new value, or nothing when the step changes nothing.
std::optional<double> SidebarWidthForDrag(double x, double current);
std::optional<double> SplitRatioForDrag(double x, double sidebarOffset, double paneAreaWidth, double current);

// Frames inside the filter bar while both pop-ups have their usual width; a pop-up whose
// chosen item needs more grows, and what lies right of it moves along.
inline constexpr Frame kDatePopupFrame{8, 7, 86, 24};
inline constexpr Frame kSizePopupFrame{102, 7, 86, 24};
inline constexpr Frame kFilterSeparatorFrame{196, 6, 1, 26};

struct LayoutInput {
    double width = 0;
    double height = 0;
    bool showSidebar = true;
    double sidebarWidth = kDefaultSidebarWidth;
    bool dualPane = false;
    double splitRatio = kDefaultPaneSplitRatio;
    double datePopupWidth = kDatePopupFrame.width;
    double sizePopupWidth = kSizePopupFrame.width;
};

// Frames of one layout pass. Children of the toolbar and the filter bar are relative to
// those bars; everything else is relative to the view. The right pane's views are set
// only in dual mode (otherwise they keep their last frames).
struct LayoutFrames {
    Frame toolbar, searchBox, recursiveCheckbox;
    Frame filterBar, datePopup, sizePopup, filterSeparator, typeStrip;
    Frame sidebar, sidebarSplitter;
    Frame statusLabel, pathBar, leftScroll;
    std::optional<Frame> rightScroll, divider, paneSplitter, leftAccent, rightAccent;
};

LayoutFrames ComputeLayout(const LayoutInput& in);

// Fixed frames of the toolbar's items (relative to the toolbar).
inline constexpr double kToolbarButtonWidth = 96;
inline constexpr double kToolbarButtonHeight = 38;
inline constexpr double kToolbarSeparatorHeight = 22;
// A control of height h is centred 2 points below the middle of the toolbar.
constexpr double ToolbarControlY(double h) { return (kToolbarHeight - h) / 2 - 2; }
inline constexpr double kResetFiltersX = 8, kSidebarButtonX = 108, kDualPaneButtonX = 208,
                        kIconPreviewButtonX = 308, kHoverPreviewButtonX = 408;
inline constexpr double kToolbarSeparatorXs[] = {106, 306, 508};
constexpr Frame ToolbarButtonFrame(double x) {
    return Frame{x, ToolbarControlY(kToolbarButtonHeight), kToolbarButtonWidth, kToolbarButtonHeight};
}
constexpr Frame ToolbarSeparatorFrame(double x) {
    return Frame{x, ToolbarControlY(kToolbarSeparatorHeight), 1, kToolbarSeparatorHeight};
}

inline constexpr double kTypeButtonY = 7, kTypeButtonHeight = 24;
inline constexpr double kTypeStripMargin = 8, kTypeButtonGap = 4;

// Estimated width: no text is measured, 6.5 points per character.
double EstimatedTextWidth(int length);

} // namespace finder
