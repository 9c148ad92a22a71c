#pragma once
// Frames are computed in the original coordinate system (origin bottom-left, y up)
// and converted once to Qt's top-left coordinates.
#include <QRect>
#include <QRectF>
#include <algorithm>
#include <cmath>

namespace platform {

struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
    double MaxX() const { return x + width; }
    double MaxY() const { return y + height; }
    bool operator==(const Frame&) const = default;
};

inline QRectF ToQtRectF(const Frame& f, double parentHeight) {
    const double w = std::max(0.0, f.width), h = std::max(0.0, f.height);
    return QRectF(f.x, parentHeight - f.y - h, w, h);
}

inline QRect ToQtRect(const Frame& f, double parentHeight) {
    const QRectF r = ToQtRectF(f, parentHeight);
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())), int(std::lround(r.height())));
}

inline Frame FromQtRect(const QRectF& r, double parentHeight) {
    return Frame{r.x(), parentHeight - r.y() - r.height(), r.width(), r.height()};
}

} // namespace platform
