/*
 * Pure arithmetic that turns the view's size and settings into frames, with no widgets involved.
 * ComputeLayout stacks bands from the top: the toolbar, the filter bar, then the pane area, with
 * the path bar at its top and the status band at its bottom. The drag helpers turn a splitter
 * position into a new stored value, or into nothing when the change is negligible. LeftPaneWidth
 * is shared by ComputeLayout and the view, so the panes and the drag limits agree.
 */
#include "UI/FileFinderView/LayoutFrames.h"

#include <algorithm>
#include <cmath>

namespace finder {

namespace {
// Room the search box leaves: its own x (520), the checkbox (125) and two 8-point gaps.
constexpr double kSearchBoxX = 520;
constexpr double kSearchBoxReserve = kSearchBoxX + 8 + 125 + 8; // 661
constexpr double kMinSearchBoxWidth = 80;
constexpr double kCheckboxWidth = 125;
// The filter bar's items keep 8 points between them; the type strip starts 3 points right of
// the separator (at 199 with the usual pop-ups) and keeps 8 points at the end.
constexpr double kFilterBarGap = 8;
constexpr double kTypeStripAfterSeparator = 3;
// Dual mode: a 2-point gap, the 2-point accent bar and another 2-point gap under the path bar.
constexpr double kAccentBand = 6;
} // namespace

// Below 401 points the split is halved and the ratio is ignored: p = 300 gives 150. Otherwise the
// ratio is applied and clamped so both panes keep 200. With p = 1000, ratio 0.1 gives 200, and
// ratio 0.9 gives 799, leaving the right pane 1000 − 799 − 1 = 200.
double LeftPaneWidth(double p, double ratio) {
    if (p <= 0) return 0;
    if (p < kSplitFreeWidth) return std::floor(p / 2);
    const double w = std::nearbyint(p * ratio); // halves to even
    return std::clamp(w, kMinPaneWidth, p - kMinPaneWidth - 1);
}

// x = 100 clamps to 140. If the current width is already 140, nothing is returned and no layout is
// queued.
std::optional<double> SidebarWidthForDrag(double x, double current) {
    const double w = std::clamp(x, kMinSidebarWidth, kMaxSidebarWidth);
    if (std::abs(w - current) < 0.5) return std::nullopt;
    return w;
}

// Returns nothing while the pane area is too narrow for a free split. The clamp matches
// LeftPaneWidth, so a stored ratio maps back to the same pixel limits. Changes under 0.001 are
// dropped.
std::optional<double> SplitRatioForDrag(double x, double sidebarOffset, double paneAreaWidth, double current) {
    if (paneAreaWidth < kSplitFreeWidth) return std::nullopt;
    const double left = std::clamp(x - sidebarOffset, kMinPaneWidth, paneAreaWidth - kMinPaneWidth - 1);
    const double ratio = left / paneAreaWidth;
    if (std::abs(ratio - current) < 0.001) return std::nullopt;
    return ratio;
}

// y grows upward from the bottom, so T = H − 88 is the top of the pane area. The filter bar spans
// T to H − 50, and the toolbar spans from there to H.
LayoutFrames ComputeLayout(const LayoutInput& in) {
    const double W = in.width, H = in.height;
    const double S = in.showSidebar ? in.sidebarWidth : 0;
    const double P = W - S;
    const double T = H - kTopBands;

    LayoutFrames f;
    f.toolbar = {0, H - kToolbarHeight, W, kToolbarHeight};
    // The search box takes what the reserve leaves, but at least 80: W = 1000 gives 339.
    f.searchBox = {kSearchBoxX, 13, std::max(W - kSearchBoxReserve, kMinSearchBoxWidth), 24};
    f.recursiveCheckbox = {W - kCheckboxWidth - 8, 17, kCheckboxWidth, 16};
    f.filterBar = {0, T, W, kFilterBarHeight};
    f.datePopup = kDatePopupFrame;
    f.datePopup.width = std::max(in.datePopupWidth, kDatePopupFrame.width);
    f.sizePopup = kSizePopupFrame;
    // Each filter-bar item follows the previous one's actual width. If the date pop-up needs 110
    // points, the size pop-up moves to 126, the separator to 220 and the type strip to 223.
    f.sizePopup.x = f.datePopup.x + f.datePopup.width + kFilterBarGap;
    f.sizePopup.width = std::max(in.sizePopupWidth, kSizePopupFrame.width);
    f.filterSeparator = kFilterSeparatorFrame;
    f.filterSeparator.x = f.sizePopup.x + f.sizePopup.width + kFilterBarGap;
    const double stripX = f.filterSeparator.x + kTypeStripAfterSeparator;
    f.typeStrip = {stripX, 0, std::max(W - stripX - kFilterBarGap, 0.0), kFilterBarHeight};
    f.sidebar = {0, 0, S, T};
    // The splitter is 10 wide and starts 4 points inside the sidebar, so it straddles the
    // sidebar's edge.
    f.sidebarSplitter = {S - 4, 0, 10, T};
    f.statusLabel = {S + 8, 6, P - 16, 16};
    f.pathBar = {S, T - kPathBarHeight, P, kPathBarHeight};

    const double paneTop = T - kPathBarHeight;
    // In single mode the left scroll view fills the whole pane area, and the optional frames stay
    // empty.
    if (!in.dualPane) {
        f.leftScroll = {S, kStatusBandHeight, P, std::max(paneTop - kStatusBandHeight, 0.0)};
        return f;
    }
    const double L = LeftPaneWidth(P, in.splitRatio);
    const double D = S + L;
    // One point goes to the divider. P = 1004 at ratio 0.5 gives L = 502, the divider at S + 502
    // and R = 501.
    const double R = P - L - 1;
    const double h = std::max(paneTop - kAccentBand - kStatusBandHeight, 0.0);
    // The accent bar spans paneTop − 4 to paneTop − 2, and the panes end at paneTop − 6. That
    // leaves a 2-point gap on each side of the bar.
    const double accentY = paneTop - 4;
    f.leftScroll = {S, kStatusBandHeight, L, h};
    f.rightScroll = Frame{D + 1, kStatusBandHeight, R, h};
    f.divider = Frame{D, kStatusBandHeight, 1, T - kStatusBandHeight};
    f.paneSplitter = Frame{D - 4, kStatusBandHeight, 10, T - kStatusBandHeight};
    f.leftAccent = Frame{S, accentY, L, 2};
    f.rightAccent = Frame{D + 1, accentY, R, 2};
    return f;
}

// Example: 10 characters give 6.5 × 10 + 8 = 73.
double EstimatedTextWidth(int length) { return 6.5 * length + 8; }

} // namespace finder
