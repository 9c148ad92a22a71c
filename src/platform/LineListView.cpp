#include "platform/LineListView.h"

#include "platform/ShownText.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>

namespace platform {

namespace {
constexpr int kPadding = 0;   // left and right of the text: none, as the label above
constexpr int kRowGap = 2;    // between rows, so wrapped rows stay apart
constexpr int kHintWidth = 440;
} // namespace

LineListView::LineListView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Reads as the alert's text, not as a field.
    viewport()->setAutoFillBackground(false);
    setBackgroundRole(QPalette::Window);
}

void LineListView::SetLines(const QStringList& lines) {
    lines_ = lines;
    laidOut_ = 0;
    widthOfHeights_ = -1;
    verticalScrollBar()->setValue(0);
    UpdateRange();
    updateGeometry();
    viewport()->update();
}

int LineListView::TextWidth(int viewportWidth) const { return std::max(20, viewportWidth - 2 * kPadding); }

int LineListView::RowHeight(int row, int width, QTextLayout* layout) const {
    QTextLayout own;
    QTextLayout& l = layout ? *layout : own;
    l.setText(lines_.at(row));
    l.setFont(font());
    // Names have no spaces to break at: any character will do, so the whole name is seen.
    const qreal height = LayOutWrapped(l, width);
    ++laidOut_;
    return int(std::ceil(height)) + kRowGap;
}

int LineListView::OneLineHeight() const { return fontMetrics().lineSpacing() + kRowGap; }

void LineListView::SyncWidth() {
    const int width = TextWidth(viewport()->width());
    if (width == widthOfHeights_ && heights_.size() == size_t(lines_.size())) return;
    widthOfHeights_ = width;
    heights_.assign(size_t(lines_.size()), 0);
    total_ = qint64(lines_.size()) * OneLineHeight();
}

int LineListView::Measure(int row, QTextLayout* layout) {
    const int h = RowHeight(row, widthOfHeights_, layout);
    total_ += h - KnownHeight(row);
    heights_[size_t(row)] = h;
    return h;
}

void LineListView::UpdateRange() {
    SyncWidth();
    QScrollBar* bar = verticalScrollBar();
    const int rows = int(lines_.size());
    const int height = viewport()->height();
    bar->setSingleStep(OneLineHeight());
    if (rows == 0 || height <= 0) {
        bar->setRange(0, 0);
        return;
    }
    // The last screenful is laid out, so the end of the list is reached exactly.
    int used = 0;
    for (int row = rows - 1; row >= 0 && used < height; --row) used += heights_[size_t(row)] > 0 ? heights_[size_t(row)] : Measure(row);
    bar->setRange(0, int(std::clamp<qint64>(total_ - height, 0, INT_MAX)));
    bar->setPageStep(height);
}

QSize LineListView::sizeHint() const {
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.lineSpacing() + kRowGap;
    const int cap = kMaxShownRows * lineHeight;
    int height = 0;
    for (int row = 0; row < std::min<int>(int(lines_.size()), kMaxShownRows) && height < cap; ++row)
        height += RowHeight(row, TextWidth(kHintWidth));
    const int frame = 2 * frameWidth();
    return QSize(kHintWidth + frame, std::min(height, cap) + frame);
}

QSize LineListView::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(100, std::min(sizeHint().height(), 3 * (metrics.lineSpacing() + kRowGap)));
}

void LineListView::paintEvent(QPaintEvent*) {
    SyncWidth();
    const qint64 known = total_;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::WindowText));
    const int rows = int(lines_.size());
    const qint64 top = verticalScrollBar()->value();
    // The first row that reaches into view, and where it starts.
    int row = 0;
    qint64 y = 0;
    for (; row < rows && y + KnownHeight(row) <= top; ++row) y += KnownHeight(row);
    const int bottom = viewport()->height();
    for (int at = int(y - top); row < rows && at < bottom; ++row) {
        QTextLayout layout;
        const int h = Measure(row, &layout);
        layout.draw(&painter, QPointF(kPadding, at));
        at += h;
    }
    // Rows laid out for the first time change the length of the list.
    if (total_ != known) QMetaObject::invokeMethod(this, [this] { UpdateRange(); }, Qt::QueuedConnection);
}

void LineListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateRange();
}

void LineListView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        widthOfHeights_ = -1;
        UpdateRange();
        updateGeometry();
    }
}

} // namespace platform
