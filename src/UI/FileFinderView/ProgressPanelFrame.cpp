/*
 * Builds the pieces both progress panels share. PanelFrame is a fixed-size child frame of a window
 * that starts hidden, paints itself as a shadowed rounded rectangle, and watches its parent
 * through an event filter to stay centred and on top. Spinner advances one step per timer tick and
 * redraws twelve spokes that fade with age. ElidingLabel shortens its text only when painting. The
 * free helpers create labels and buttons, place them from bottom-left-origin frames, dismiss
 * panels through deleteLater, and fade label text.
 */
#include "UI/FileFinderView/ProgressPanelFrame.h"

#include "platform/Dispatch.h"
#include "platform/Geometry.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QtMath>

namespace progresspanel {

namespace {
// Used as both radii of the rounded rectangle that is filled and outlined in paintEvent.
constexpr double kCornerRadius = 10;
// One turn of the spinner in twelve steps of 80 ms, close to the platform's spinner.
constexpr int kSpinnerSteps = 12;
constexpr int kSpinnerStepMs = 80;
} // namespace

// The filter on the parent window is what keeps the frame centred and raised later; with no parent
// window no filter is installed and Centre leaves the frame where it is.
PanelFrame::PanelFrame(QWidget* parentWindow, int width, int height) : QFrame(parentWindow) {
    setObjectName(QStringLiteral("ProgressPanel"));
    setFixedSize(width, height);
    // An overlay: clicks reach its buttons, but it never takes the keyboard from the panes.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The frame owns the effect, so the shadow goes when the frame does.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 90));
    setGraphicsEffect(shadow);
    hide();
    if (parentWindow) parentWindow->installEventFilter(this);
}

// Centring before show() puts the frame in place on its first paint, and raise() puts it above the
// window's existing children.
void PanelFrame::Present() {
    Centre();
    show();
    raise();
}

// Example: a 360x120 frame on an 801x600 parent moves to x = floor(220.5) = 220 and y = 240.
void PanelFrame::Centre() {
    QWidget* p = parentWidget();
    if (!p) return;
    // Centred on the parent: x = (parent width - width) / 2, the same vertically.
    move(int(std::floor((p->width() - width()) * 0.5)), int(std::floor((p->height() - height()) * 0.5)));
}

// The filter only reacts to parent events and always passes them on, so the parent still sees
// every resize and child event.
bool PanelFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) Centre();
        // Later children of the window would otherwise cover the panel.
        if (event->type() == QEvent::ChildAdded && isVisible()) raise();
    }
    return QFrame::eventFilter(watched, event);
}

// The half-pixel inset puts the 1-pixel edge on pixel centres so it is not clipped at the frame
// border. The edge uses the text colour at alpha 40 of 255 over a Window-coloured fill.
void PanelFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    p.fillPath(path, palette().color(QPalette::Window));
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlpha(40);
    p.setPen(QPen(edge, 1));
    p.drawPath(path);
}

// The timer starts here and ticks for the widget's whole life; each tick arrives in timerEvent.
Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    startTimer(kSpinnerStepMs);
}

// The step wraps from 11 back to 0, so one spoke is always the newest.
void Spinner::timerEvent(QTimerEvent*) {
    step_ = (step_ + 1) % kSpinnerSteps;
    update();
}

// Spoke i points i/12 of a turn clockwise from the top and runs from 45% to 90% of the radius. Its
// age is the number of steps since it was newest, and its alpha is 1 - 0.75 * age / 12. At step 3,
// spoke 3 is opaque and spoke 4, at age 11, is faintest at about 0.31. The pen width is r/4 but
// never below 1.5.
void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2.0, height() / 2.0);
    const double r = std::min(width(), height()) / 2.0;
    QColor colour = palette().color(QPalette::WindowText);
    for (int i = 0; i < kSpinnerSteps; ++i) {
        const double angle = 2 * M_PI * i / kSpinnerSteps;
        const int age = (step_ - i + kSpinnerSteps) % kSpinnerSteps;
        colour.setAlphaF(1.0 - 0.75 * age / kSpinnerSteps);
        p.setPen(QPen(colour, std::max(1.5, r / 4), Qt::SolidLine, Qt::RoundCap));
        const QPointF dir(std::sin(angle), -std::cos(angle));
        p.drawLine(c + dir * (r * 0.45), c + dir * (r * 0.9));
    }
}

ElidingLabel::ElidingLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent) : QLabel(text, parent), mode_(mode) {
    setFocusPolicy(Qt::NoFocus);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setWordWrap(false);
}

// The text is elided against the current contents width on every paint, so a resize re-elides it
// and text() keeps the full string.
void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QString shown = fontMetrics().elidedText(text(), mode_, contentsRect().width());
    p.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shown);
}

// Converts a frame whose origin is bottom-left into Qt's top-left geometry using the parent's
// height, so the control must already have its parent. With no parent, a height of 0 is used.
void Place(QWidget* control, double x, double y, double w, double h) {
    const QWidget* panel = control->parentWidget();
    control->setGeometry(platform::ToQtRect(platform::Frame{x, y, w, h}, panel ? panel->height() : 0));
}

ElidingLabel* AddLabel(QWidget* panel, double x, double y, double w, double h, int fontPx, const QString& text,
                       Qt::TextElideMode mode) {
    auto* label = new ElidingLabel(text, mode, panel);
    label->setFont(platform::SystemFont(fontPx));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Place(label, x, y, w, h);
    return label;
}

// Not auto-default and unfocusable, so the button is pressed only by clicking, never by Return or
// Space.
QPushButton* AddButton(QWidget* panel, double x, double y, double w, double h, const QString& title) {
    auto* button = new QPushButton(title, panel);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
    Place(button, x, y, w, h);
    return button;
}

// The QPointer is already null if the panel was deleted elsewhere. hide() runs only on the main
// thread, while deleteLater is posted from any thread. Clearing the pointer makes repeat calls do
// nothing.
void DismissPanel(QPointer<QWidget>& panel) {
    if (panel) {
        // A run whose view went away may end its panel from a worker thread.
        if (platform::IsMainThread()) panel->hide();
        panel->deleteLater();
    }
    panel = nullptr;
}

// Changes only the alpha of the label's WindowText colour and keeps its hue.
void SetTextAlpha(QLabel* label, double alpha) {
    QPalette pal = label->palette();
    QColor c = pal.color(QPalette::WindowText);
    c.setAlphaF(alpha);
    pal.setColor(QPalette::WindowText, c);
    label->setPalette(pal);
}

} // namespace progresspanel
