#pragma once
// Windows stay inside the free area of their screen (what panels and docks leave), whatever
// the screen's size, the scale or a window manager's own placement.
class QWidget;

namespace platform {

// Moves a top-level window, and shrinks one larger than the area, so that its frame lies
// inside the free area of its screen; a frame that fits stays where it is. move() places the
// frame's corner, so a window manager's title bar lands inside too.
void FitFrameIntoScreen(QWidget* window);

// Fits the frame once more at the window's next exposure, when a window manager has added
// its decoration and placed the window, then leaves later moves to the user.
void RefitWhenExposed(QWidget* window);

// From now on every window the program shows opens inside the screen: one that was never
// placed opens centred over the window it belongs to (as a dialog does, rather than wherever
// the window manager puts it), and each is fitted as it is shown and once more when its
// decoration is known. Menus, pop-up lists and tooltips place themselves. Main thread.
void KeepWindowsOnScreen();

} // namespace platform
