#pragma once
// The "Include subfolders" checkbox: Tab and Shift+Tab run callbacks instead of moving
// along the focus chain, Space clicks it, and it takes focus only while enabled.
#include <QCheckBox>
#include <functional>

#include "UI/FileFinderView/FileFinderView.h"

class FileFinderView::FocusableCheckButton : public QCheckBox {
    Q_OBJECT
public:
    explicit FocusableCheckButton(const QString& title = {}, QWidget* parent = nullptr);

    std::function<void()> OnTab;
    std::function<void()> OnShiftTab;

    bool AcceptsFirstResponder() const { return isEnabled(); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
