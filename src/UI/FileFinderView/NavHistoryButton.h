#pragma once
// The path bar's back and forward buttons: a click moves one step, a press held for
// 0.4 seconds shows the history menu instead (and never also clicks).
#include <QToolButton>
#include <functional>

#include "UI/FileFinderView/FileFinderView.h"

class QMenu;
class QTimer;

class FileFinderView::NavHistoryButton : public QToolButton {
public:
    explicit NavHistoryButton(QWidget* parent = nullptr);

    std::function<void()> ClickAction;
    // A new menu to show (the button takes it over), or null when there is nothing to list.
    std::function<QMenu*()> MenuProvider;
    QTimer* HoldTimer = nullptr;
    bool MenuShown = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void HoldFired();
    void StopTimer();
};
