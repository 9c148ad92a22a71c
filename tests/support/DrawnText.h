#pragma once
// What a widget draws, not what it was handed: the widget is painted as on screen into a
// device that keeps only its texts, each with its box in the widget's coordinates.
#include <QRectF>
#include <QSize>
#include <QString>
#include <vector>

class QWidget;

namespace testsupport {

struct DrawnRun {
    QString text;
    QRectF box;  // from the pen position to its advance, from the ascent to the descent
};

struct Drawn {
    std::vector<DrawnRun> runs;
    QSize size;
    // The runs joined in the order they were drawn.
    QString Text() const;
    // True when every run lies inside the widget (half a point of slack for rounding).
    bool Inside() const;
    // The runs that lie inside a rectangle, joined.
    QString TextWithin(const QRectF& area) const;
};

Drawn DrawnBy(QWidget* widget);

// The text without its white space: line breaks, tabs and spaces draw as breaks and gaps,
// so texts that read alike compare equal this way.
QString WithoutSpaces(QString text);

// The tooltip Qt shows now, or null.
QWidget* ShownToolTip();
// Rests the pointer over a point of the widget, as a person would, until Qt shows a tooltip
// there; null when none came. Any tooltip shown before is hidden first.
QWidget* HoverToolTip(QWidget* widget, const QPoint& at);

} // namespace testsupport
