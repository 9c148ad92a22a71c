// Frame arithmetic of the browser view against the figures the layout is built from.
#include "UI/FileFinderView/LayoutFrames.h"

#include <gtest/gtest.h>

using finder::ComputeLayout;
using finder::LayoutInput;
using platform::Frame;

namespace {

TEST(LayoutFrames, SinglePaneWithSidebar) {
    const auto f = ComputeLayout({1000, 700, true, 196, false, 0.5});
    EXPECT_EQ(f.toolbar, (Frame{0, 650, 1000, 50}));
    EXPECT_EQ(f.filterBar, (Frame{0, 612, 1000, 38}));
    EXPECT_EQ(f.pathBar, (Frame{196, 586, 804, 26}));
    EXPECT_EQ(f.leftScroll, (Frame{196, 28, 804, 558}));
    EXPECT_EQ(f.statusLabel, (Frame{204, 6, 788, 16}));
    EXPECT_EQ(f.sidebar, (Frame{0, 0, 196, 612}));
    EXPECT_EQ(f.sidebarSplitter, (Frame{192, 0, 10, 612}));
    EXPECT_EQ(f.searchBox, (Frame{520, 13, 339, 24}));
    EXPECT_EQ(f.recursiveCheckbox, (Frame{867, 17, 125, 16}));
    EXPECT_EQ(f.typeStrip, (Frame{199, 0, 793, 38}));
    EXPECT_FALSE(f.rightScroll || f.divider || f.paneSplitter || f.leftAccent || f.rightAccent);
}

TEST(LayoutFrames, DualPaneWithSidebar) {
    const auto f = ComputeLayout({1000, 700, true, 196, true, 0.5});
    EXPECT_EQ(f.leftScroll, (Frame{196, 28, 402, 552}));
    EXPECT_EQ(*f.divider, (Frame{598, 28, 1, 584}));
    EXPECT_EQ(*f.paneSplitter, (Frame{594, 28, 10, 584}));
    EXPECT_EQ(*f.rightScroll, (Frame{599, 28, 401, 552}));
    EXPECT_EQ(*f.leftAccent, (Frame{196, 582, 402, 2}));
    EXPECT_EQ(*f.rightAccent, (Frame{599, 582, 401, 2}));
    EXPECT_EQ(f.pathBar, (Frame{196, 586, 804, 26}));
}

TEST(LayoutFrames, HiddenSidebarAndSmallWindows) {
    // The default window, sidebar hidden: panes start at 0.
    auto f = ComputeLayout({820, 560, false, 196, false, 0.5});
    EXPECT_EQ(f.leftScroll, (Frame{0, 28, 820, 418}));
    EXPECT_EQ(f.pathBar, (Frame{0, 446, 820, 26}));
    EXPECT_EQ(f.statusLabel, (Frame{8, 6, 804, 16}));
    EXPECT_EQ(f.sidebar.width, 0);

    // The narrowest search box.
    f = ComputeLayout({661, 400, true, 196, false, 0.5});
    EXPECT_EQ(f.searchBox, (Frame{520, 13, 80, 24}));
    f = ComputeLayout({480, 320, true, 196, false, 0.5});
    EXPECT_EQ(f.searchBox.width, 80);

    // Too short for any pane: heights stop at 0.
    f = ComputeLayout({480, 100, true, 196, true, 0.5});
    EXPECT_EQ(f.leftScroll.height, 0);
    EXPECT_EQ(f.rightScroll->height, 0);
    f = ComputeLayout({480, 100, true, 196, false, 0.5});
    EXPECT_EQ(f.leftScroll.height, 0);
}

TEST(LayoutFrames, LeftPaneWidth) {
    struct Case { double p, ratio, expected; };
    const Case cases[] = {
        {0, 0.5, 0},    {-5, 0.5, 0},
        {400, 0.5, 200}, {399, 0.85, 199}, // below 401 the split is half, whatever the ratio
        {401, 0.5, 200}, // 200.5 rounds half to even
        {403, 0.5, 202}, // 201.5 rounds half to even
        {500, 0.85, 299}, {500, 0.15, 200}, {1000, 0.3, 300}, {804, 0.5, 402},
    };
    for (const Case& c : cases)
        EXPECT_EQ(finder::LeftPaneWidth(c.p, c.ratio), c.expected) << c.p << " " << c.ratio;
}

TEST(LayoutFrames, SplitterDrags) {
    EXPECT_EQ(finder::SidebarWidthForDrag(50, 196), 140);
    EXPECT_EQ(finder::SidebarWidthForDrag(600, 196), 420);
    EXPECT_EQ(finder::SidebarWidthForDrag(250, 196), 250);
    EXPECT_FALSE(finder::SidebarWidthForDrag(196.4, 196));

    // Pane area narrower than 401: fixed.
    EXPECT_FALSE(finder::SplitRatioForDrag(300, 196, 400, 0.5));
    // Left pane of 300 out of 800 behind a 196-point sidebar.
    EXPECT_DOUBLE_EQ(*finder::SplitRatioForDrag(496, 196, 800, 0.5), 300.0 / 800);
    // Clamped so each pane keeps 200 points.
    EXPECT_DOUBLE_EQ(*finder::SplitRatioForDrag(0, 196, 800, 0.5), 200.0 / 800);
    EXPECT_DOUBLE_EQ(*finder::SplitRatioForDrag(2000, 196, 800, 0.5), 599.0 / 800);
    EXPECT_FALSE(finder::SplitRatioForDrag(596.5, 196, 800, 0.5));
}

TEST(LayoutFrames, FixedToolbarAndFilterBarItems) {
    EXPECT_EQ(finder::ToolbarButtonFrame(finder::kSidebarButtonX), (Frame{108, 4, 96, 38}));
    EXPECT_EQ(finder::ToolbarSeparatorFrame(106), (Frame{106, 12, 1, 22}));
    // Converted once to Qt's top-left coordinates.
    EXPECT_EQ(platform::ToQtRect(finder::ToolbarButtonFrame(8), 50), QRect(8, 8, 96, 38));
    EXPECT_EQ(platform::ToQtRect(finder::kDatePopupFrame, 38), QRect(8, 7, 86, 24));
}

// A pop-up that needs more than its 86 points grows; the size pop-up, the separator and the
// type strip move right by as much, and the strip narrows.
TEST(LayoutFrames, WiderPopUpsMoveTheTypeStrip) {
    finder::LayoutInput in;
    in.width = 820;
    in.height = 560;
    const finder::LayoutFrames usual = finder::ComputeLayout(in);
    EXPECT_EQ(usual.datePopup, finder::kDatePopupFrame);
    EXPECT_EQ(usual.sizePopup, finder::kSizePopupFrame);
    EXPECT_EQ(usual.filterSeparator, finder::kFilterSeparatorFrame);
    EXPECT_EQ(usual.typeStrip, (Frame{199, 0, 613, 38}));
    in.datePopupWidth = 60;  // never narrower than the usual frame
    EXPECT_EQ(finder::ComputeLayout(in).typeStrip, usual.typeStrip);
    in.datePopupWidth = 122;
    in.sizePopupWidth = 150;
    const finder::LayoutFrames wide = finder::ComputeLayout(in);
    EXPECT_EQ(wide.datePopup, (Frame{8, 7, 122, 24}));
    EXPECT_EQ(wide.sizePopup, (Frame{138, 7, 150, 24}));
    EXPECT_EQ(wide.filterSeparator, (Frame{296, 6, 1, 26}));
    EXPECT_EQ(wide.typeStrip, (Frame{299, 0, 513, 38}));
}

} // namespace
