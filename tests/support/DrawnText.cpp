/*
 * Captures the text a widget actually paints. A TextRecorder paint device uses an engine that
 * drops all drawing except text items, recording each one with a box mapped through the painter's
 * current transform. DrawnBy first flushes pending layout requests, then renders the widget and
 * its children into the recorder and returns the runs together with the widget's size. The Drawn
 * helpers join runs or filter them by area. The tooltip helpers move the pointer through the
 * widget's window and poll the top-level widgets for a visible tip label.
 */
#include "DrawnText.h"
#include "TestSupport.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QTest>
#include <QToolTip>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <climits>

namespace testsupport {

namespace {

// A paint device that keeps only the texts painted on it, in device coordinates.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : size_(size) {}
    std::vector<DrawnRun> runs;
    // paintEngine is const but hands out the engine, which is why engine_ is mutable.
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        // Millimetres follow from the 96 dpi reported below: 960 px is 10 in, giving 254 mm.
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextRecorder* owner) : QPaintEngine(AllFeatures), owner_(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override {
            // Only the transform is kept; other state changes such as pen and brush do not affect
            // the recorded boxes.
            if (state.state() & DirtyTransform) transform_ = state.transform();
        }
        // Everything but text is dropped.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override {
            const QFontMetricsF metrics(item.font());
            // The box runs from the baseline point up by the ascent and down by the descent. For
            // p=(10,20), ascent 9, descent 3 and advance 30, it is (10,11,30,12) before mapping.
            const QRectF local(p.x(), p.y() - metrics.ascent(), metrics.horizontalAdvance(item.text()), metrics.ascent() + metrics.descent());
            owner_->runs.push_back({item.text(), transform_.mapRect(local)});
        }
        Type type() const override { return User; }

    private:
        TextRecorder* owner_;
        QTransform transform_;
    };
    QSize size_;
    // Built with this so drawTextItem can append to runs.
    mutable Engine engine_{this};
};

} // namespace

QString Drawn::Text() const {
    QString joined;
    for (const DrawnRun& r : runs) joined += r.text;
    return joined;
}

bool Drawn::Inside() const {
    // The half point of slack on each side accepts boxes that overshoot the edge by rounding only,
    // so a box ending at 100.4 on a 100-wide widget still counts as inside.
    const QRectF area = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-0.5, -0.5, 0.5, 0.5);
    return std::all_of(runs.cbegin(), runs.cend(), [&](const DrawnRun& r) { return area.contains(r.box); });
}

QString Drawn::TextWithin(const QRectF& area) const {
    QString joined;
    for (const DrawnRun& r : runs)
        if (area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r.box)) joined += r.text;
    return joined;
}

Drawn DrawnBy(QWidget* widget) {
    // What a paint shows: the event loop lays out what changed (a label given a longer text)
    // before it paints, so do the layouts still pending first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    TextRecorder recorder(widget->size());
    // DrawChildren without DrawWindowBackground records the text of child widgets and skips the
    // background, which is dropped anyway.
    widget->render(&recorder, QPoint(), QRegion(), QWidget::DrawChildren);
    return Drawn{std::move(recorder.runs), widget->size()};
}

QString WithoutSpaces(QString text) {
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

QWidget* ShownToolTip() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) return w;
    return nullptr;
}

QWidget* HoverToolTip(QWidget* widget, const QPoint& at) {
    QToolTip::hideText();
    // Waits up to 2000 ms for an earlier tip to go, so the tip returned below belongs to this
    // hover.
    WaitFor([] { return !ShownToolTip(); }, 2000);
    // Through the widget's own window, which may lie over another one; off the point first,
    // so resting on it is a move Qt sees.
    QWindow* window = widget->window()->windowHandle();
    const QPoint local = widget->mapTo(widget->window(), at);
    // Starting one pixel off the point turns the second call into a real move that Qt sees.
    QTest::mouseMove(window, local + QPoint(0, 1));
    QTest::mouseMove(window, local);
    QWidget* tip = nullptr;
    // The lambda assigns tip as it polls, for up to 3000 ms; tip stays null on timeout.
    WaitFor([&] { return (tip = ShownToolTip()) != nullptr; }, 3000);
    return tip;
}

} // namespace testsupport
