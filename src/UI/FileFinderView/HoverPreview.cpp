// The hover preview: a borderless panel beside the window, level with a file's row, showing
// a picture of the file (PDFs as their first page) or the first 8 KB of a text file.
#include "UI/FileFinderView/HoverPreview.h"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPolygon>
#include <QRegion>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <functional>

#include "Services/FileScannerService.h"
#include "Services/Settings.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"
#include "platform/Geometry.h"
#include "platform/Path.h"
#include "platform/SymbolImage.h"
#include "platform/Text.h"
#include "platform/Thumbnailer.h"

namespace {

// The arrow is 12 wide and 20 tall; the panel's total width always adds kArrowWidth to the body.
constexpr int kArrowWidth = 12, kArrowHeight = 20;
constexpr int kTextWidth = 340, kTextHeight = 420;
// At most 8192 bytes are read for a text preview.
constexpr qint64 kTextPreviewBytes = 8192;
// The box a picture is scaled to fit when no width has been saved.
constexpr double kFitWidth = 390, kFitHeight = 520;
// Any picture width, saved or dragged, is kept between these bounds.
constexpr float kMinPictureWidth = 150, kMaxPictureWidth = 1600;
// Render sizes: a PDF page at 600 on its long side, other pictures as a 1600 thumbnail.
constexpr int kPdfRenderSize = 600, kThumbnailRenderSize = 1600;
// The arrow keeps 12 points from the panel's ends: 12 + 20 + 12.
constexpr int kMinPanelSide = 44;
// Kept this far inside the screen's visible frame.
constexpr int kScreenMargin = 4;
// Kept this far from the pointer when the panel has to go over the window.
constexpr int kPointerGap = 8;

// The arrow's top inside a panel of height h, pointing at the row's middle; keeps 12 points
// from the edges where the panel is tall enough, else sits at the top.
int ArrowTop(float rowMid, int panelTop, int h) {
    // The arrow is centred on the row, then kept 12 from both ends: with row middle 300 and panel
    // top 200, wanted is 300 - 200 - 10 = 90, limited to 12 through h - 32.
    const int wanted = int(std::lround(rowMid - panelTop - kArrowHeight / 2.0));
    // h - 32 leaves 12 below the 20-tall arrow; when h is under 44 that bound falls below 12, and
    // max puts the arrow at 12.
    return std::max(12, std::min(wanted, h - 32));
}

QRect ScreenFrame(const QWidget* window, bool visible) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a fixed 1280 by 800 frame stands in.
    if (!screen) return QRect(0, 0, 1280, 800);
    // The visible frame is the screen's available geometry, the other its whole geometry.
    return visible ? screen->availableGeometry() : screen->geometry();
}

hoverpreview::PanelPlace PanelPlaceNow(const QWidget* window, int panelWidth, int pointerX) {
    // Wayland gives no global window positions: the panel keeps to the window's side.
    const bool global = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    return hoverpreview::PlacePanel(ScreenFrame(window, false), ScreenFrame(window, true), window->frameGeometry(), panelWidth,
                                    pointerX, global);
}

// Shapes the panel to its body and arrow: without a compositor its clear parts would show
// black.
void ShapePanel(QWidget* panel, const QRect& body, const QRect& arrow, bool pointsLeft) {
    // QRect's right() and bottom() are one pixel inside the edge, so +1 reaches it; the triangle's
    // tip is the arrow's middle on the side facing the row.
    const QPolygon triangle = pointsLeft ? QPolygon({QPoint(arrow.left(), arrow.center().y()), arrow.topRight() + QPoint(1, 0),
                                                     arrow.bottomRight() + QPoint(1, 1)})
                                         : QPolygon({QPoint(arrow.right() + 1, arrow.center().y()), arrow.topLeft(),
                                                     arrow.bottomLeft() + QPoint(0, 1)});
    // Only the body and the triangle stay visible; the rest of the panel's rectangle is cut away.
    panel->setMask(QRegion(body).united(QRegion(triangle)));
}

// Moves the panel with the window, as a child window moves with its parent.
class FollowWindow : public QObject {
public:
    // Parented to the panel, so the filter is deleted with it.
    FollowWindow(FileFinderView* view, QWidget* panel, QWidget* window) : QObject(panel), view_(view), panel_(panel) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A closed panel waiting for deletion leaves the fields to its successor.
        if (!view_ || view_->HoverPanel != panel_) return false;
        if (event->type() == QEvent::Resize) {
            // The rows move under the pointer and the window's edge from under the panel.
            view_->HideHoverPreview();
            return false;
        }
        if (event->type() != QEvent::Move) return false;
        auto* move = static_cast<QMoveEvent*>(event);
        // The move's delta is applied to the panel and to the stored pointer x and row middle, so
        // a later resize places and aims the panel from the moved coordinates.
        const QPoint delta = move->pos() - move->oldPos();
        panel_->move(panel_->pos() + delta);
        view_->HoverPointerX += delta.x();
        view_->HoverRowMidY += float(delta.y());
        // Returns false in every case, so the window still receives its own events.
        return false;
    }

private:
    QPointer<FileFinderView> view_;
    QWidget* panel_;
};

// Closes the click-mode preview on any left click outside its panel.
class ClickOutsideMonitor : public QObject {
public:
    ClickOutsideMonitor(FileFinderView* view, QWidget* panel, int64_t row, bool right)
        : QObject(view), view_(view), panel_(panel), row_(row), right_(right) {
        // Installed on the application, so it sees every press in every window.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // A click in the panel's own window keeps the preview open.
        if (!widget || (panel_ && widget->window() == panel_)) return false;
        // Outside: the click goes on; the check runs after the outline had its say.
        QPointer<FileFinderView> view(view_);
        QPointer<QWidget> panel(panel_);
        const int64_t row = row_;
        const bool right = right_;
        // Posted so the outline's press handling runs first; if that handling showed another row
        // or a new panel, the fields no longer match and the preview is left alone.
        platform::PostToMain(view_, [view, panel, row, right] {
            if (view && view->HoverRow == row && view->HoverRowRight == right && view->HoverPanel == panel) view->HideHoverPreview();
        });
        // One-shot: after the first outside click the monitor detaches and deletes itself.
        view_->HoverClickMonitor = nullptr;
        deleteLater();
        qApp->removeEventFilter(this);
        return false;
    }

private:
    FileFinderView* view_;
    QPointer<QWidget> panel_;
    int64_t row_;
    bool right_;
};

} // namespace

hoverpreview::PanelPlace hoverpreview::PlacePanel(const QRect& screen, const QRect& visible, const QRect& window, int panelWidth,
                                                  int pointerX, bool clampToScreen) {
    // The roomier side is the one with more screen beyond the window; a tie goes to the right.
    const bool roomierRight = (screen.x() + screen.width()) - (window.x() + window.width()) >= window.x() - screen.x();
    const auto beside = [&](bool right) { return right ? window.x() + window.width() : window.x() - panelWidth; };
    // Without global positions, the panel just goes beside the window on the roomier side,
    // unchecked against the screen.
    if (!clampToScreen) return {beside(roomierRight), roomierRight};
    const int visibleRight = visible.x() + visible.width();
    // The roomier side is tried first, then the other; the first that lies fully inside the
    // visible frame wins.
    for (const bool right : {roomierRight, !roomierRight}) {
        const int x = beside(right);
        if (x >= visible.x() && x + panelWidth <= visibleRight) return {x, right};
    }
    // Over the window, kept inside the screen as the panel's top is.
    const int lo = visible.x() + kScreenMargin, hi = visibleRight - kScreenMargin - panelWidth;
    const int x = std::max(lo, std::min(beside(roomierRight), hi));
    // Kept where it is unless the pointer falls within 8 of it; onRight means the panel lies right
    // of the pointer.
    if (pointerX < x - kPointerGap || pointerX >= x + panelWidth + kPointerGap) return {x, x > pointerX};
    // It would sit under the pointer: to the pointer's far side, or where there is more room.
    const int leftOf = pointerX - kPointerGap - panelWidth, rightOf = pointerX + kPointerGap;
    const int roomLeft = pointerX - kPointerGap - lo, roomRight = hi + panelWidth - rightOf;
    bool right = !roomierRight;
    // The side away from the roomier one is tried first; if it has less than a panel's width of
    // room, the side with more room wins.
    if ((right ? roomRight : roomLeft) < panelWidth) right = roomRight > roomLeft;
    return {right ? rightOf : leftOf, right};
}

hoverpreview::PictureFrame hoverpreview::FramePicture(const QSize& picture) {
    // Zero sizes are raised to 1 so the picture never vanishes.
    const QSize shown(std::max(picture.width(), 1), std::max(picture.height(), 1));
    const QSize panel(std::max(shown.width(), kMinPanelSide), std::max(shown.height(), kMinPanelSide));
    // A small picture is centred in a panel at least 44 on each side: 30 by 100 gives a 44 by 100
    // panel with the picture at (7, 0).
    const QPoint at((panel.width() - shown.width()) / 2, (panel.height() - shown.height()) / 2);
    return {panel, QRect(at, shown)};
}

// ---- grip and arrow ----

FileFinderView::PopoverResizeHandle::PopoverResizeHandle(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::OpenHandCursor);
    setObjectName(QStringLiteral("PopoverResizeHandle"));
}

void FileFinderView::PopoverResizeHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawRoundedRect(rect(), 5, 5);
    const QIcon symbol = platform::SymbolImage(QStringLiteral("arrow.up.left.and.arrow.down.right"));
    symbol.paint(&p, QRect(3, 3, 14, 14));
}

void FileFinderView::PopoverResizeHandle::mousePressEvent(QMouseEvent* event) {
    // The press x is recorded so each move reports only its change since the last event.
    lastX_ = event->globalPosition().x();
    event->accept();
}

void FileFinderView::PopoverResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->globalPosition().x();
    const float dx = float(x - lastX_);
    lastX_ = x;
    // Only horizontal movement is reported, and only when a handler is set.
    if (Dragged && dx != 0) Dragged(dx);
    event->accept();
}

void FileFinderView::PopoverArrowView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    QPainterPath path;
    // The tip sits at the middle of the side facing the row, the base along the far edge; filled
    // in the window colour so it matches the body.
    if (PointsLeft) {
        path.moveTo(0, h / 2);
        path.lineTo(w, 0);
        path.lineTo(w, h);
    } else {
        path.moveTo(w, h / 2);
        path.lineTo(0, 0);
        path.lineTo(0, h);
    }
    path.closeSubpath();
    p.fillPath(path, palette().color(QPalette::Window));
}

// ---- rules ----

bool FileFinderView::IsTextPreviewExtension(QStringView extension) {
    // Built once, on first use; each entry includes its leading dot and is compared without regard
    // to case.
    static const QStringList kExtensions{
        ".txt", ".md", ".markdown", ".json", ".jsonl", ".csv", ".tsv", ".html", ".htm", ".xml", ".yaml", ".yml",
        ".toml", ".ini", ".conf", ".cfg", ".sh", ".bash", ".zsh", ".fish", ".py", ".rb", ".pl", ".lua",
        ".js", ".ts", ".jsx", ".tsx", ".css", ".scss", ".less", ".swift", ".c", ".cpp", ".h", ".hpp",
        ".cs", ".java", ".go", ".rs", ".kt", ".log", ".env", ".gitignore", ".editorconfig", ".dockerfile"};
    return std::any_of(kExtensions.begin(), kExtensions.end(),
                       [&](const QString& e) { return platform::EqualsOrdinalIgnoreCase(extension, e); });
}

bool FileFinderView::CanHoverPreview(const FsNode& item) const {
    // Parent links and folders never preview, nor do videos or audio.
    if (item.IsParentLink || item.Info.isDir) return false;
    const FileTypeFilter kind = FileScannerService::GetFileType(item.Info);
    return kind != FileTypeFilter::Videos && kind != FileTypeFilter::Audio;
}

float FileFinderView::ClampPopoverWidth(float width) { return std::clamp(width, kMinPictureWidth, kMaxPictureWidth); }

QSize FileFinderView::HoverPictureSize(double imageWidth, double imageHeight, float saved) {
    // A stored width that is not a number is no width either.
    if (!(saved > 0)) {
        // Fitted into 390 by 520 keeping the aspect, small pictures scaled up too: 800 by 600
        // gives scale 0.4875 and 390 by 292.
        const double scale = std::min(kFitWidth / imageWidth, kFitHeight / imageHeight);
        return QSize(int(std::floor(imageWidth * scale)), int(std::floor(imageHeight * scale)));
    }
    // A zero height is treated as square.
    const float aspect = imageHeight > 0 ? float(imageWidth / imageHeight) : 1.0f;
    const float w = ClampPopoverWidth(saved);
    // A saved width of 300 on a 1200 by 800 picture (aspect 1.5) gives 300 by 200.
    return QSize(int(w), int(std::nearbyint(w / aspect)));
}

// ---- showing ----

void FileFinderView::ShowHoverPreview(const NodePtr& item, int row, bool clicked, FileOutlineView* outline, int pointerX) {
    // The pointer x is updated even when the same file stays shown, so later placements use it.
    HoverPointerX = pointerX;
    const QString path = item->Path();
    // The same file with its panel already open: nothing to redo.
    if (HoverPath == path && HoverPanel) return;
    HoverPath = path;
    HoverOutline = outline;
    if (QWidget* win = window()) {
        const QRect rect = outline->RowRect(row);
        // The row's top is stored in window coordinates; CheckHoverRowStillThere compares against
        // it.
        HoverRowTop = outline->viewport()->mapTo(win, rect.topLeft()).y();
        HoverRowHeight = rect.height();
    }
    const FileTypeFilter kind = FileScannerService::GetFileType(item->Info);
    // A file the scanner classes as an image or a PDF is always rendered, even when its extension
    // is in the text list.
    if (kind != FileTypeFilter::Images && kind != FileTypeFilter::PDFs && IsTextPreviewExtension(item->Info.Extension())) {
        ShowTextHoverPreview(path, row, clicked, outline);
        return;
    }
    const bool pdf = kind == FileTypeFilter::PDFs;
    QPointer<FileFinderView> self(this);
    QPointer<FileOutlineView> from(outline);
    // Not throttled: each request renders; only the answer for the current file is used. A
    // big picture waits its turn at the gate, and is skipped there once another was asked for.
    const quint64 request = ++*HoverRenders;
    platform::WalkPool().Run([self, from, path, pdf, row, clicked, request, renders = HoverRenders] {
        platform::RunPictureWork(path, kThumbnailRenderSize, [self, from, path, pdf, row, clicked, request, renders] {
            // A newer request came in while this one waited: skip the render.
            if (renders->load() != request) return;
            QImage image = pdf ? RenderPdfFirstPage(path, kPdfRenderSize) : LoadImageThumbnail(path, kThumbnailRenderSize);
            platform::PostToMain([self, from, path, pdf, row, clicked, image = std::move(image)] {
                FileFinderView* view = self.data();
                // Dropped when the view is gone or the hover has moved to another file.
                if (!view || view->HoverPath != path) return;
                // A failed render, or an outline closed meanwhile, hides the preview.
                if (image.isNull() || !from) {
                    view->HideHoverPreview();
                    return;
                }
                view->BuildImageHoverPanel(image, !pdf, row, clicked, from);
            });
        });
    });
}

void FileFinderView::ShowTextHoverPreview(const QString& path, int row, bool clicked, FileOutlineView* outline) {
    // Read on the calling thread; a file that cannot be read hides the preview.
    const std::optional<QByteArray> head = platform::ReadFileHead(path, kTextPreviewBytes);
    if (!head) {
        HideHoverPreview();
        return;
    }
    // The old panel closes only once the new content is ready.
    CloseHoverPanel();
    auto* text = new QPlainTextEdit();
    text->setObjectName(QStringLiteral("HoverTextView"));
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(platform::kSmallSystemFontPx);
    text->setFont(mono);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A character cut at the end becomes a replacement character.
    text->setPlainText(QString::fromUtf8(*head));
    HoverTextView = text;
    ShowHoverPanel(row, text, kTextWidth, kTextHeight, clicked, outline);
}

void FileFinderView::BuildImageHoverPanel(const QImage& image, bool notPdf, int row, bool clicked, FileOutlineView* outline) {
    CloseHoverPanel();
    const double w = image.width(), h = image.height();
    // Aspect and kind are kept for the grip: a drag rescales with this aspect and saves the width
    // for this kind.
    HoverAspect = h > 0 ? float(w / h) : 1.0f;
    HoverShowsPdf = !notPdf;
    // Pictures and PDFs each have their own saved width.
    const QSize size = HoverPictureSize(w, h, notPdf ? ImagePopoverWidth : PdfPopoverWidth);
    HoverWidth = float(size.width());
    const hoverpreview::PictureFrame frame = hoverpreview::FramePicture(size);
    auto* container = new QWidget();
    auto* picture = new QLabel(container);
    picture->setObjectName(QStringLiteral("HoverImageView"));
    picture->setScaledContents(true);
    picture->setPixmap(QPixmap::fromImage(image));
    picture->setGeometry(frame.picture);
    HoverImageView = picture;
    auto* grip = new PopoverResizeHandle(container);
    // A 20 by 20 grip in the panel's bottom-right corner.
    grip->setGeometry(frame.panel.width() - 20, frame.panel.height() - 20, 20, 20);
    grip->Dragged = [this](float dx) { OnHoverGripDragged(dx); };
    ShowHoverPanel(row, container, frame.panel.width(), frame.panel.height(), clicked, outline);
}

void FileFinderView::ShowHoverPanel(int row, QWidget* content, int width, int height, bool clicked, FileOutlineView* outline) {
    QWidget* win = window();
    // Without its own top-level window there is nothing to attach the panel to; the content still
    // has no parent and is deleted here.
    if (!win || win == this) {
        delete content;
        return;
    }
    // The side is chosen for the body plus the arrow.
    HoverPanelOnRight = PanelPlaceNow(win, width + kArrowWidth, HoverPointerX).onRight;

    // A frameless tool window that takes no focus, so the list keeps the keys.
    auto* panel = new QWidget(win, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    panel->setObjectName(QStringLiteral("HoverPreviewPanel"));
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    auto* effect = new QWidget(panel);
    effect->setObjectName(QStringLiteral("HoverPreviewBody"));
    effect->setAutoFillBackground(true);
    // On the right the body starts after the arrow, leaving the arrow's strip on its left.
    effect->setGeometry(HoverPanelOnRight ? kArrowWidth : 0, 0, width, height);
    content->setParent(effect);
    content->setGeometry(0, 0, width, height);
    if (content->findChild<PopoverResizeHandle*>()) content->findChild<PopoverResizeHandle*>()->raise();

    // The row's middle in global coordinates, used to centre the panel and aim the arrow.
    const float mid = ComputeRowScreenMidY(outline, row);
    const QRect rect = CalcPanelScreenRect(mid, width + kArrowWidth, height);
    auto* arrow = new PopoverArrowView(panel);
    arrow->PointsLeft = HoverPanelOnRight;
    // On the right the arrow sits at x 0, pointing left at the window; on the left it sits past
    // the body, pointing right.
    arrow->setGeometry(HoverPanelOnRight ? 0 : width, ArrowTop(mid, rect.y(), height), kArrowWidth, kArrowHeight);
    HoverArrow = arrow;
    HoverRowMidY = mid;
    panel->setGeometry(rect);
    ShapePanel(panel, effect->geometry(), arrow->geometry(), arrow->PointsLeft);
    HoverPanel = panel;
    // Owned by the panel, so it stops following once the panel is deleted.
    new FollowWindow(this, panel, win);
    panel->show();
    // Only a preview opened by a click closes on an outside click; HoverRow was set by the caller
    // before this.
    if (clicked) HoverClickMonitor = new ClickOutsideMonitor(this, panel, HoverRow, HoverRowRight);
}

float FileFinderView::ComputeRowScreenMidY(FileOutlineView* outline, int row) const {
    const QRect rowRect = outline->RowRect(row);
    return float(outline->viewport()->mapToGlobal(rowRect.topLeft()).y() + rowRect.height() / 2.0);
}

QRect FileFinderView::CalcPanelScreenRect(float mid, int panelWidth, int height) const {
    // x comes from the same placement rule used to pick the side.
    const int x = PanelPlaceNow(window(), panelWidth, HoverPointerX).x;
    const QRect visible = ScreenFrame(window(), true);
    // Centred on the row, but never closer than 4 points to the visible frame's bottom or top.
    int top = int(std::lround(mid - height / 2.0));
    // With visible frame 0 to 900, height 300 and row middle 100, top is -50, raised to 4. A panel
    // taller than the frame ends up with its top above the frame.
    top = std::min(visible.y() + visible.height() - kScreenMargin - height, std::max(top, visible.y() + kScreenMargin));
    return QRect(x, top, panelWidth, height);
}

void FileFinderView::ResizeHoverPanel(int pictureWidth, int pictureHeight) {
    if (!HoverPanel || !window()) return;
    const hoverpreview::PictureFrame frame = hoverpreview::FramePicture(QSize(pictureWidth, pictureHeight));
    const int width = frame.panel.width(), height = frame.panel.height();
    const hoverpreview::PanelPlace place = PanelPlaceNow(window(), width + kArrowWidth, HoverPointerX);
    const int x = place.x;
    if (place.onRight != HoverPanelOnRight) {
        // Grown over the pointer: it went to the pointer's other side, the arrow with it.
        HoverPanelOnRight = place.onRight;
        if (HoverArrow) HoverArrow->PointsLeft = place.onRight;
    }
    const QRect old = HoverPanel->geometry();
    // The panel keeps its vertical centre: top 100 and height 300 (centre 250) resized to height
    // 200 gives top 150.
    const int top = int(std::lround(old.y() + old.height() / 2.0 - height / 2.0));
    HoverPanel->setGeometry(x, top, width + kArrowWidth, height);
    if (auto* body = HoverPanel->findChild<QWidget*>(QStringLiteral("HoverPreviewBody"))) {
        body->setGeometry(HoverPanelOnRight ? kArrowWidth : 0, 0, width, height);
        // The body's direct children are the content widget, resized with it.
        for (QWidget* content : body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) content->setGeometry(0, 0, width, height);
    }
    if (HoverImageView) HoverImageView->setGeometry(frame.picture);
    if (auto* grip = HoverPanel->findChild<PopoverResizeHandle*>()) grip->setGeometry(width - 20, height - 20, 20, 20);
    if (HoverArrow) {
        // The arrow is re-aimed at the stored row middle, and the mask is redone for the new size.
        HoverArrow->setGeometry(HoverPanelOnRight ? 0 : width, ArrowTop(HoverRowMidY, top, height), kArrowWidth, kArrowHeight);
        ShapePanel(HoverPanel, QRect(HoverPanelOnRight ? kArrowWidth : 0, 0, width, height), HoverArrow->geometry(), HoverArrow->PointsLeft);
    }
}

void FileFinderView::OnHoverGripDragged(float dx) {
    // On a panel left of the window, dragging towards the window narrows it.
    if (!HoverPanelOnRight) dx = -dx;
    // The width is clamped to 150 through 1600 and saved for its kind on every drag step.
    const float width = ClampPopoverWidth(HoverWidth + dx);
    HoverWidth = width;
    if (HoverShowsPdf) {
        PdfPopoverWidth = width;
        Settings::SetPdfPopoverWidth(width);
    } else {
        ImagePopoverWidth = width;
        Settings::SetImagePopoverWidth(width);
    }
    const float aspect = HoverAspect > 0 ? HoverAspect : 1.0f;
    // The height follows from the stored aspect; a zero aspect is treated as square.
    ResizeHoverPanel(int(width), int(std::nearbyint(width / aspect)));
}

// ---- following and closing ----

void FileFinderView::WatchRowsForHoverPreview(FileOutlineView* outline) {
    // Whatever may change what is shown at the preview's row: new rows, rows inserted or
    // removed above it, scrolling, the list resized (as it is when the other one hides).
    // Looked at once the change is complete (a reset is followed by its scroll to the top).
    const auto changed = [this] {
        // At most one check is posted at a time, and none while nothing is previewed.
        if (!HoverPath || HoverRowsCheckPosted) return;
        HoverRowsCheckPosted = true;
        // Posted, so the check runs after the change has been applied.
        platform::PostToMain(this, [this] { CheckHoverRowStillThere(); });
    };
    QAbstractItemModel* model = outline->model();
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(outline->verticalScrollBar(), &QScrollBar::valueChanged, this, changed);
    // A local event filter that reports resizes of the viewport.
    class Geometry : public QObject {
    public:
        Geometry(QObject* parent, std::function<void()> changed) : QObject(parent), changed_(std::move(changed)) {}
    protected:
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Resize) changed_();
            return false;
        }
    private:
        std::function<void()> changed_;
    };
    // Owned by the outline, so it lives as long as the list does.
    outline->viewport()->installEventFilter(new Geometry(outline, changed));
}

void FileFinderView::CheckHoverRowStillThere() {
    // Cleared first, so changes from here on post a new check.
    HoverRowsCheckPosted = false;
    if (!HoverPath) return;
    // The preview stays only while its list is shown and the row it points at is still there,
    // at the same place, showing the same file.
    FileOutlineView* outline = HoverOutline;
    QWidget* win = window();
    bool there = false;
    if (outline && win && outline->isVisible() && outline->RowHeight() > 0) {
        // The middle of the previewed row, taken from window coordinates into the viewport's.
        const int y = outline->viewport()->mapFrom(win, QPoint(0, HoverRowTop + HoverRowHeight / 2)).y();
        const QRect first = outline->RowRect(0);
        if (!first.isEmpty() && y >= first.top() && y >= 0 && y < outline->viewport()->height()) {
            // Assumes equal row heights: with the first row's top at -40, height 20 and y 65, the
            // row is 5.
            const int row = (y - first.top()) / outline->RowHeight();
            const QRect rect = outline->RowRect(row);
            const NodePtr item = outline->ItemAtRow(row);
            // The preview stays only if that row shows the same file at the same window y and
            // height.
            there = item && item->Path() == *HoverPath && !rect.isEmpty() &&
                    outline->viewport()->mapTo(win, rect.topLeft()).y() == HoverRowTop && rect.height() == HoverRowHeight;
        }
    }
    if (!there) HideHoverPreview();
}

void FileFinderView::HoverPreviewFollowSelection(FileOutlineView* outline) {
    if (!HoverPreview) return;
    const std::vector<int> rows = outline->SelectedRows();
    // Only a single selected row previews; none or several hide the preview.
    const NodePtr item = rows.size() == 1 ? outline->ItemAtRow(rows.front()) : nullptr;
    // Shown as not clicked, so no outside-click monitor is set up; the pointer x is read from the
    // cursor.
    if (item && CanHoverPreview(*item)) ShowHoverPreview(item, rows.front(), false, outline, QCursor::pos().x());
    else HideHoverPreview();
}

void FileFinderView::HoverOnMouseMove(FileOutlineView* outline, const QPoint& pos) {
    // Only the active window's rows preview themselves (the panel is part of that window,
    // should a platform activate it), and leaving the list closes nothing: the pointer has to
    // cross to the panel to reach its grip or its text.
    if (!HoverPreview) return;
    // Only the active window's rows preview, or the panel's own window when it is the active one.
    if (!outline->isActiveWindow() && !(HoverPanel && QApplication::activeWindow() == HoverPanel)) return;
    const QModelIndex index = outline->indexAt(pos);
    const NodePtr item = index.isValid() ? outline->ItemAtRow(index.row()) : nullptr;
    // Moving over an empty area or a row that cannot preview hides the panel.
    if (item && CanHoverPreview(*item)) ShowHoverPreview(item, index.row(), false, outline, outline->viewport()->mapToGlobal(pos).x());
    else HideHoverPreview();
}

bool FileFinderView::HoverOnIconPress(FileOutlineView* outline, const QPoint& pos) {
    // Icon clicks preview only when hovering is off.
    if (HoverPreview) return false;
    const QModelIndex index = outline->indexAt(pos);
    if (!index.isValid()) return false;
    const int row = index.row();
    const NodePtr item = outline->ItemAtRow(row);
    if (!item || !CanHoverPreview(*item)) return false;
    const QHeaderView* header = outline->header();
    bool hit = false;
    if (!PreviewImages) {
        // With no picture column, the icon sits after the row's level plus one indent in the name
        // column, 16 wide: section at 0, level 1, indent 20 gives 40 to 56.
        const float iconX = float(header->sectionViewportPosition(FileDataSource::NameColumn)) +
                            float(outline->LevelForRow(row) + 1) * float(outline->IndentationPerLevel());
        hit = iconX <= float(pos.x()) && float(pos.x()) < iconX + 16;
    } else if (!header->isSectionHidden(FileDataSource::IconColumn)) {
        const int x = header->sectionViewportPosition(FileDataSource::IconColumn);
        hit = x <= pos.x() && pos.x() < x + header->sectionSize(FileDataSource::IconColumn);
    }
    if (!hit) return false;
    // A second click on the same row's icon closes its preview.
    if (HoverRow == row && HoverRowRight == outline->IsRight) {
        HideHoverPreview();
    } else {
        // Set before showing, so ShowHoverPanel hands this row to the click monitor.
        HoverRow = row;
        HoverRowRight = outline->IsRight;
        ShowHoverPreview(item, row, true, outline, outline->viewport()->mapToGlobal(pos).x());
    }
    return true;
}

void FileFinderView::ToggleHoverPreview() {
    HoverPreview = !HoverPreview;
    // The choice is saved in settings straight away.
    Settings::SetHoverPreview(HoverPreview);
    if (HoverPreviewButton) {
        HoverPreviewButton->setChecked(HoverPreview);
        StyleToolbarButton(HoverPreviewButton, HoverPreview);
    }
    // Turning previews off closes any open panel.
    if (!HoverPreview) HideHoverPreview();
}

void FileFinderView::HideHoverPreview() {
    // With the path cleared, late renders drop their answer and row checks do nothing.
    HoverPath.reset();
    HoverRow = -1;
    CloseHoverPanel();
}

void FileFinderView::CloseHoverPanel() {
    if (HoverClickMonitor) {
        // Removed at once so no further click reaches it; the object itself goes later.
        qApp->removeEventFilter(HoverClickMonitor);
        HoverClickMonitor->deleteLater();
        HoverClickMonitor = nullptr;
    }
    if (HoverPanel) {
        // Hidden now, deleted on the event loop, since this may run from inside its own event
        // handling.
        HoverPanel->hide();
        HoverPanel->deleteLater();
        HoverPanel = nullptr;
    }
    // The child pointers are cleared since their widgets go with the panel.
    HoverImageView = nullptr;
    HoverTextView = nullptr;
    HoverArrow = nullptr;
}
