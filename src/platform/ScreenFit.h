#pragma once
// Where windows open: sheets attached to their window, prompts centred, and every window
// inside the free area of its screen (what panels and docks leave), whatever the screen's
// size, the scale or a window manager's own placement.
class QWidget;

namespace platform {

// Moves a top-level window, and shrinks one larger than the area, so that its frame lies
// inside the free area of its screen; a frame that fits stays where it is. The frame counts
// the window manager's title bar, estimated from the program's other windows until the
// window has been framed.
void FitFrameIntoScreen(QWidget* window);

// Fits the frame once more at the window's next exposure, when a window manager has added
// its decoration and placed the window, then leaves later moves to the user.
void RefitWhenExposed(QWidget* window);

// Centres the window's frame on the frame of `other`, kept inside the screen's free area.
void CentreOver(QWidget* window, const QWidget* other);

// Centres the window's frame on the free area of the screen that `over` is on (the active
// window's, or the primary screen, without one), as a prompt of the whole program opens.
void CentreOnScreen(QWidget* window, const QWidget* over = nullptr);

// Attaches a sheet to `window`: its frame centred horizontally on the window's, its top at the
// top of the window's content (below the menu bar), kept inside the screen. It is placed
// again once framed and follows the window while it moves or resizes, until the sheet hides.
void AttachSheet(QWidget* sheet, QWidget* window);

// From now on every window the program shows opens inside the screen: one that was never
// placed opens centred over the window it belongs to, or, with none, on its screen (rather
// than wherever the window manager puts it), and each is fitted as it is shown and once more
// when its decoration is known. Menus, pop-up lists and tooltips place themselves. Main thread.
void KeepWindowsOnScreen();

} // namespace platform
