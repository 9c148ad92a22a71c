#include "platform/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace platform {

namespace {

// Set on a window while a refit waits for its exposure, so repeated shows add no second one.
constexpr char kRefitPending[] = "corvalumeRefitPending";
constexpr char kSheetAttachment[] = "corvalumeSheetAttachment";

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

QRect FrameOf(const QWidget* window) { return window->geometry().marginsAdded(Decoration(window)); }

QRect FittedInto(QRect frame, const QRect& free) {
    frame.setSize(frame.size().boundedTo(free.size()));
    frame.moveTo(std::clamp(frame.x(), free.left(), free.right() + 1 - frame.width()),
                 std::clamp(frame.y(), free.top(), free.bottom() + 1 - frame.height()));
    return frame;
}

// Puts the window's frame at `frame`, kept inside the free area of the screen it lands on.
// The inside of the window is what is set: until a window manager has framed a window, move()
// places its inside too, and only afterwards its frame, so a frame computed with the
// decoration would land a title bar's height too low on the first opening.
void PlaceFrame(QWidget* window, QRect frame) {
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = ScreenOf(window);
    if (screen) frame = FittedInto(frame, screen->availableGeometry());
    const QRect inside = frame.marginsRemoved(Decoration(window));
    if (inside != window->geometry()) window->setGeometry(inside);
}

// The top of a window's content, in screen coordinates: below its menu bar.
int ContentTop(const QWidget* window) {
    int top = window->geometry().top();
    if (const auto* bar = window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly); bar && bar->isVisible())
        top += bar->geometry().bottom() + 1;
    return top;
}

void PlaceSheet(QWidget* sheet, const QWidget* window) {
    const QRect owner = window->frameGeometry();
    QRect frame = FrameOf(sheet);
    frame.moveTo(owner.x() + (owner.width() - frame.width()) / 2, ContentTop(window));
    PlaceFrame(sheet, frame);
}

// Keeps a sheet where it hangs from its window: placed again once the window manager has
// framed it (its title bar known), when it changes size, and when the window moves or
// resizes. Goes when the sheet hides.
class SheetAttachment : public QObject {
public:
    SheetAttachment(QWidget* sheet, QWidget* window) : QObject(sheet), sheet_(sheet), window_(window) {
        setObjectName(QString::fromLatin1(kSheetAttachment));
        window->installEventFilter(this);
        sheet->installEventFilter(this);
        WatchExposure();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!window_) return false;
        const bool fromSheet = watched == sheet_, fromWindow = watched == window_.data();
        switch (event->type()) {
        case QEvent::Move:
            if (fromWindow) PlaceSheet(sheet_, window_);
            break;
        case QEvent::Resize:
            if (fromWindow || fromSheet) PlaceSheet(sheet_, window_);
            break;
        case QEvent::Show:
            if (fromSheet) WatchExposure();
            break;
        case QEvent::Hide:
            if (fromSheet) {
                window_->removeEventFilter(this);
                deleteLater();
            }
            break;
        case QEvent::Expose:
            if (!fromSheet && !fromWindow && static_cast<QWindow*>(watched)->isExposed()) {
                watched->removeEventFilter(this);
                PlaceSheet(sheet_, window_);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void WatchExposure() {
        if (QWindow* handle = sheet_->windowHandle(); handle && handle != watchedHandle_) {
            watchedHandle_ = handle;
            handle->installEventFilter(this);
        }
    }

    QWidget* sheet_;
    QPointer<QWidget> window_;
    QPointer<QWindow> watchedHandle_;
};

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
        // A window nobody placed: over the window it belongs to, else on its screen. A dialog
        // would centre itself in its own show handler, but that runs after this filter and only
        // while nothing has moved the dialog, and it ignores the title bar.
        if (!window->testAttribute(Qt::WA_Moved)) {
            const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
            if (parent && parent->isVisible()) CentreOver(window, parent);
            else CentreOnScreen(window);
        }
        FitFrameIntoScreen(window);
        RefitWhenExposed(window);
        return false;
    }
};

} // namespace

void FitFrameIntoScreen(QWidget* window) { PlaceFrame(window, FrameOf(window)); }

void RefitWhenExposed(QWidget* window) {
    if (!window->windowHandle() || window->property(kRefitPending).toBool()) return;
    new RefitOnExpose(window);
}

void CentreOver(QWidget* window, const QWidget* other) {
    QRect frame = FrameOf(window);
    frame.moveCenter(other->frameGeometry().center());
    PlaceFrame(window, frame);
}

void CentreOnScreen(QWidget* window, const QWidget* over) {
    if (!over) over = QApplication::activeWindow();
    const QScreen* screen = over ? over->screen() : ScreenOf(window);
    if (!screen) return;
    QRect frame = FrameOf(window);
    frame.moveCenter(screen->availableGeometry().center());
    PlaceFrame(window, frame);
}

void AttachSheet(QWidget* sheet, QWidget* window) {
    if (!window) return;
    delete sheet->findChild<QObject*>(QString::fromLatin1(kSheetAttachment), Qt::FindDirectChildrenOnly);
    PlaceSheet(sheet, window);
    new SheetAttachment(sheet, window);
}

void KeepWindowsOnScreen() {
    static KeepOnScreen* filter = nullptr;
    if (filter) return;
    filter = new KeepOnScreen;
    qApp->installEventFilter(filter);
}

} // namespace platform
