// The layout pass, the sidebar's visibility and width, the split between the panes and
// the name column's fit to its pane.
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QToolButton>
#include <QScrollArea>
#include <cmath>

#include "Services/Settings.h"
#include "UI/SidebarView.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FocusableCheckButton.h"
#include "UI/SearchField.h"
#include "UI/FileFinderView/LayoutFrames.h"
#include "UI/FileFinderView/Splitters.h"

namespace {
// Converts a bottom-left-origin frame into a Qt rectangle by flipping it against parentHeight.
// That height must belong to whatever the frame is relative to: the view for its direct children,
// the toolbar or filter bar for theirs. A null widget is skipped.
void Place(QWidget* w, const platform::Frame& f, double parentHeight) {
    if (w) w->setGeometry(platform::ToQtRect(f, parentHeight));
}
// The name column never gets narrower than this.
constexpr int kNameColumnMinWidth = 100;

// The width a pop-up needs to show its chosen item whole.
double PopUpWidth(const QComboBox* popup) {
    // Fills a style option from the combo's state and chosen text, measures that text's advance
    // and line height, and lets the style add its frame, arrow and margins. ComputeLayout keeps
    // the larger of this and the pop-up's usual width, so the result can only widen a pop-up.
    QStyleOptionComboBox option;
    option.initFrom(popup);
    option.currentText = popup->currentText();
    const QFontMetrics metrics = popup->fontMetrics();
    const QSize text(metrics.horizontalAdvance(option.currentText), metrics.height());
    return popup->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, popup).width();
}
} // namespace

// A resize lays out at once, after the base handler has run.
void FileFinderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

// A posted layout request runs Layout only while the flag is still set. A direct Layout in between
// clears it, so a stale posted request does nothing. The event still reaches the base handler.
bool FileFinderView::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && layoutQueued_) {
        layoutQueued_ = false;
        Layout();
    }
    return QWidget::event(event);
}

// Refits the name column when a pane's viewport is resized, for example when a vertical scroll bar
// appears and narrows it. The right pane counts only in dual mode, zero widths are skipped, and
// the event is always passed on.
bool FileFinderView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        for (const bool right : {false, true}) {
            QWidget* viewport = PaneFor(right).ScrollView->viewport();
            if (watched == viewport && (!right || DualPane) && viewport->width() > 0)
                FitNameColumn(PaneFor(right).Outline, viewport->width());
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Coalesces requests: any number of calls before the event loop turns produce one posted event and
// one Layout pass.
void FileFinderView::SetNeedsLayout() {
    if (layoutQueued_) return;
    layoutQueued_ = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

float FileFinderView::LeftPaneWidth(float paneAreaWidth) const {
    return float(finder::LeftPaneWidth(paneAreaWidth, PaneSplitRatio));
}

// Gathers the view's state into a LayoutInput, has ComputeLayout turn it into frames, places every
// child, then fits the name columns to the new viewport widths. Returns early until the toolbar
// exists.
void FileFinderView::Layout() {
    if (!ToolbarView) return; // still being built
    // This pass also answers one that was queued.
    layoutQueued_ = false;
    laidOutSize_ = size();
    const double H = height();
    finder::LayoutInput in;
    in.width = width();
    in.height = H;
    in.showSidebar = ShowSidebar;
    in.sidebarWidth = SidebarWidth;
    in.dualPane = DualPane;
    in.splitRatio = PaneSplitRatio;
    in.datePopupWidth = PopUpWidth(DatePopup);
    in.sizePopupWidth = PopUpWidth(SizePopup);
    const finder::LayoutFrames f = finder::ComputeLayout(in);

    Place(ToolbarView, f.toolbar, H);
    // The search box and checkbox are placed against the toolbar's height because their frames are
    // relative to the toolbar.
    Place(SearchBox, f.searchBox, f.toolbar.height);
    Place(RecursiveCheckbox, f.recursiveCheckbox, f.toolbar.height);
    Place(FilterBarView, f.filterBar, H);
    Place(Sidebar, f.sidebar, H);
    Place(SidebarSplitterView, f.sidebarSplitter, H);
    Place(StatusLabel, f.statusLabel, H);
    Place(PathBar, f.pathBar, H);
    Place(left_.ScrollView, f.leftScroll, H);
    // The optional frames are set only in dual mode, so dereferencing them is limited to this
    // branch. Otherwise the right pane's widgets keep their last geometry.
    if (DualPane) {
        Place(right_.ScrollView, *f.rightScroll, H);
        Place(PaneDividerLine, *f.divider, H);
        Place(PaneSplitterView, *f.paneSplitter, H);
        Place(LeftAccentBar, *f.leftAccent, H);
        Place(RightAccentBar, *f.rightAccent, H);
    }
    Place(DatePopup, f.datePopup, f.filterBar.height);
    Place(SizePopup, f.sizePopup, f.filterBar.height);
    // The separator is looked up by object name; Place ignores a null result.
    Place(FilterBarView->findChild<QWidget*>(QStringLiteral("FilterSeparator")), f.filterSeparator, f.filterBar.height);
    Place(TypeStripScrollView, f.typeStrip, f.filterBar.height);
    PlaceTypeButtons();

    UpdatePathBar();
    const int leftWidth = left_.ScrollView->viewport()->width();
    // A left viewport of zero width skips both fits, the right one included.
    if (leftWidth > 0) {
        FitNameColumn(left_.Outline, leftWidth);
        if (DualPane && right_.ScrollView->viewport()->width() > 0)
            FitNameColumn(right_.Outline, right_.ScrollView->viewport()->width());
    }
}

// Stores and persists the choice, shows or hides the sidebar and its splitter, and syncs the
// toolbar button. The sidebar is reloaded only when it becomes visible, and layout is queued
// rather than run here.
void FileFinderView::SetSidebarVisible(bool visible) {
    ShowSidebar = visible;
    Settings::SetShowSidebar(visible);
    if (Sidebar) Sidebar->setVisible(visible);
    SidebarSplitterView->setVisible(visible);
    SidebarButton->setChecked(visible);
    StyleToolbarButton(SidebarButton, visible);
    if (visible && Sidebar) Sidebar->Reload();
    SetNeedsLayout();
}

void FileFinderView::ResizeSidebarTo(float width) {
    const auto w = finder::SidebarWidthForDrag(width, SidebarWidth);
    if (!w) return;
    SidebarWidth = float(*w);
    SetNeedsLayout();
}

// x is in view coordinates, so the sidebar's width is removed first. Example: width 1200 with a
// 196 sidebar gives a 1004 pane area; x = 700 puts the left pane at 504, a ratio of about 0.502.
void FileFinderView::ResizePaneTo(float x) {
    const double S = ShowSidebar ? SidebarWidth : 0;
    const auto ratio = finder::SplitRatioForDrag(x, S, this->width() - S, PaneSplitRatio);
    if (!ratio) return;
    PaneSplitRatio = float(*ratio);
    SetNeedsLayout();
}

// Gives the name column whatever the other visible columns leave, and never less than 100.
// Example: with 800 available and 350 taken by others, the name column gets 450; with 400
// available it gets 100, and the row overflows.
void FileFinderView::FitNameColumn(FileOutlineView* outline, int available) {
    if (!outline) return;
    QHeaderView* header = outline->header();
    const int name = FileDataSource::NameColumn;
    if (header->isSectionHidden(name) || name >= header->count()) return;
    int others = 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical != name && !header->isSectionHidden(logical)) others += header->sectionSize(logical);
    }
    // Qt's outline has no spacing between cells.
    const int target = std::max(kNameColumnMinWidth, available - others);
    // The section is resized only when its size differs, so a pass that changes nothing does not
    // resize it.
    if (std::abs(header->sectionSize(name) - target) > 0) header->resizeSection(name, target);
}
