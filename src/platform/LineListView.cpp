#include "platform/LineListView.h"

#include "platform/ShownText.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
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
    verticalScrollBar()->setSingleStep(1);
}

void LineListView::SetLines(const QStringList& lines) {
    lines_ = lines;
    laidOut_ = 0;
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

void LineListView::UpdateRange() {
    QScrollBar* bar = verticalScrollBar();
    const int rows = int(lines_.size());
    const int height = viewport()->height();
    if (rows == 0 || height <= 0) {
        bar->setRange(0, std::max(0, rows - 1));
        return;
    }
    // From the end backwards, only as far as one screenful: the last top row that still
    // shows every row after it whole.
    const int width = TextWidth(viewport()->width());
    int used = 0, top = rows;
    while (top > 0) {
        const int h = RowHeight(top - 1, width);
        if (used + h > height && top < rows) break;
        used += h;
        --top;
    }
    bar->setRange(0, top);
    bar->setPageStep(std::max(1, rows - top));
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
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::WindowText));
    const int width = TextWidth(viewport()->width());
    const int bottom = viewport()->height();
    int y = 0;
    for (int row = verticalScrollBar()->value(); row < lines_.size() && y < bottom; ++row) {
        QTextLayout layout;
        const int h = RowHeight(row, width, &layout);
        layout.draw(&painter, QPointF(kPadding, y));
        y += h;
    }
}

void LineListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateRange();
}

void LineListView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        UpdateRange();
        updateGeometry();
    }
}

} // namespace platform
