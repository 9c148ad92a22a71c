#pragma once
// The yellow strip along the bottom of the main window that announces a newer release,
// with "Visit download page", "Never check for updates" and "Remind me later". Its height
// follows its wrapped message; the host places it and the browser view above it.
#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

class NewVersionBannerView : public QWidget {
    Q_OBJECT
public:
    // frame in the parent's (Qt) coordinates.
    explicit NewVersionBannerView(const QRect& frame, QWidget* parent = nullptr);

    // Run by "Never check for updates" and "Remind me later"; may be null.
    std::function<void()> Dismissed;
    // Run by layout when the height the banner needs changes by half a point or more.
    std::function<void(float)> HeightChanged;
    QLabel* MessageLabel = nullptr;
    // Right to left, in the order made.
    QList<QPushButton*> Buttons;
    float LastHeight = 0;

    void Layout();
    float MeasureTextHeight(float width) const;
    QPushButton* MakeButton(const QString& title, int width);

    static constexpr int kMinHeight = 38;
    static constexpr int kButtonHeight = 22;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceButtons();
    // Each button keeps its distance from the right edge.
    QList<int> rightOffsets_;
};
