#include "platform/ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QVariant>
#include <QWindow>
#include <algorithm>

namespace platform {

namespace {

// Set on a window while a refit waits for its exposure, so repeated shows add no second one.
constexpr char kRefitPending[] = "corvalumeRefitPending";

const QScreen* ScreenOf(const QWidget* window) {
    if (const QScreen* screen = window->screen()) return screen;
    return QGuiApplication::primaryScreen();
}

// Fits the frame at the window's next exposure, then goes away.
class RefitOnExpose : public QObject {
public:
    explicit RefitOnExpose(QWidget* window) : QObject(window), window_(window) {
        window->setProperty(kRefitPending, true);
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            window_->setProperty(kRefitPending, QVariant());
            FitFrameIntoScreen(window_);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
};

QMargins MarginsOf(const QWidget* window) {
    const QRect frame = window->frameGeometry(), inner = window->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

bool Undecorated(const QWidget* window) {
    return window->windowFlags().testFlag(Qt::FramelessWindowHint) || window->windowType() == Qt::Popup ||
           window->windowType() == Qt::ToolTip;
}

// The decoration around a window. A window manager frames a new window only some time after
// it is first shown, until then its title bar is unknown: the program's other framed windows
// wear the same, so theirs stands in.
QMargins Decoration(const QWidget* window) {
    const QMargins own = MarginsOf(window);
    if (!own.isNull() || Undecorated(window)) return own;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && !Undecorated(other))
            if (const QMargins theirs = MarginsOf(other); !theirs.isNull()) return theirs;
    return own;
}

bool PlacesItself(const QWidget* window) {
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
    case Qt::SubWindow: return true;
    default: return false;
    }
}

class KeepOnScreen : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || PlacesItself(window)) return false;
        // A dialog centres itself over its parent when shown; other windows are left to the
        // window manager, which may put them partly off the screen.
        const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        if (!window->testAttribute(Qt::WA_Moved) && !qobject_cast<QDialog*>(window) && parent && parent->isVisible()) {
            QRect frame = window->geometry().marginsAdded(Decoration(window));
            frame.moveCenter(parent->frameGeometry().center());
            window->move(frame.topLeft());
        }
        FitFrameIntoScreen(window);
        RefitWhenExposed(window);
        return false;
    }
};

} // namespace

void FitFrameIntoScreen(QWidget* window) {
    const QScreen* screen = ScreenOf(window);
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    const QRect frame = window->geometry().marginsAdded(Decoration(window));
    if (free.contains(frame)) return;
    const QSize margins = frame.size() - window->size();
    const QSize size = frame.size().boundedTo(free.size());
    if (size != frame.size()) window->resize(size - margins);
    window->move(std::clamp(frame.x(), free.left(), free.right() + 1 - size.width()),
                 std::clamp(frame.y(), free.top(), free.bottom() + 1 - size.height()));
}

void RefitWhenExposed(QWidget* window) {
    if (!window->windowHandle() || window->property(kRefitPending).toBool()) return;
    new RefitOnExpose(window);
}

void KeepWindowsOnScreen() {
    static KeepOnScreen* filter = nullptr;
    if (filter) return;
    filter = new KeepOnScreen;
    qApp->installEventFilter(filter);
}

} // namespace platform
