#pragma once
// The floating frame both progress panels are built on: a rounded, shadowed overlay child
// of the main window, centred on it, above everything else and never taking focus.
#include <QFrame>
#include <QLabel>
#include <QPointer>

class QPushButton;

namespace progresspanel {

class PanelFrame : public QFrame {
    Q_OBJECT
public:
    // Built hidden; Present() centres and shows it.
    PanelFrame(QWidget* parentWindow, int width, int height);
    void Present();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Centre();
};

// A small spinning indicator.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent);
    int Step() const { return step_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int step_ = 0;
};

// A one-line label that elides its text when drawing; text() stays the full text, so
// owners may set it like any label.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    ElidingLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode mode_;
};

// Controls are placed by frames in panel coordinates with the origin bottom-left.
ElidingLabel* AddLabel(QWidget* panel, double x, double y, double w, double h, int fontPx, const QString& text,
                       Qt::TextElideMode mode = Qt::ElideRight);
QPushButton* AddButton(QWidget* panel, double x, double y, double w, double h, const QString& title);
void Place(QWidget* control, double x, double y, double w, double h);
// Takes a panel off its window and deletes it; later calls do nothing.
void DismissPanel(QPointer<QWidget>& panel);
// Label colours: secondary and tertiary label text.
void SetTextAlpha(QLabel* label, double alpha);

} // namespace progresspanel
