#pragma once
// What the commands that copy in the window share: a real FileFinderView in dual-pane mode on
// the offscreen platform with SRC left and the empty DST right, and the wait for the copy's
// end, as a person sees it: every row shown and nothing at work.
#include <QString>
#include <cstdio>

#include "MainThreadProbe.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "platform/Dispatch.h"

namespace bench {

inline bool Idle() { return platform::WorkPool().ActiveCount() == 0 && platform::ScanPool().ActiveCount() == 0; }

// Shows source left and destination right and waits until both are loaded and quiet; the
// number of entries in source, or -1 (after saying why) when destination is not empty.
inline int ShowTwoPanes(FileFinderView& view, const QString& source, const QString& destination) {
    view.resize(1000, 700);
    view.show();
    if (!view.DualPane) view.ToggleDualPaneInternal();
    FileFinderView::FileOutlineView* left = view.LeftOutline();
    FileFinderView::FileOutlineView* right = view.RightOutline();
    view.LoadFolder(true, destination, true);
    view.LoadFolder(false, source, true);
    WaitUntil([&] { return view.LeftFolder() == source && view.RightFolder() == destination && Idle() && left->NumberOfRows() > 1; });
    Settle(300);
    if (right->NumberOfRows() != 1) {
        std::fprintf(stderr, "DST must be empty\n");
        return -1;
    }
    return left->NumberOfRows() - 1;
}

// Waits until the right pane shows entries rows besides ".." and the pools are idle.
inline void WaitForRightRows(FileFinderView& view, int entries) {
    FileFinderView::FileOutlineView* right = view.RightOutline();
    WaitUntil([&] { return right->NumberOfRows() == entries + 1 && Idle(); });
}

} // namespace bench
