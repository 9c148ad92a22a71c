#pragma once
// The small one-line progress panel: a spinner, a message and, when the owner can stop
// the work, a Cancel button. It floats over the main window and takes no focus.
#include <QPointer>
#include <functional>

#include "UI/FileFinderView/FileFinderView.h"

class QLabel;
class QPushButton;
class QWidget;

class FileFinderView::FileOpProgressPanel {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 60;

    // Builds and shows the panel over parent. The Cancel button exists only with a cancel
    // callback; pressing it leaves the panel as it is: the owner decides when it goes.
    FileOpProgressPanel(const QString& message, QWidget* parent, std::function<void()> cancel);
    ~FileOpProgressPanel();
    FileOpProgressPanel(const FileOpProgressPanel&) = delete;
    FileOpProgressPanel& operator=(const FileOpProgressPanel&) = delete;

    // Owners change the message while the panel is shown through SetMessage.
    QPointer<QWidget> Panel;
    QPointer<QLabel> MessageLabel;
    QPointer<QPushButton> CancelButton;

    // Shows a new message. The panel grows (it never shrinks while shown) until the message
    // fits, up to its window's width; a longer one is cut in the middle.
    void SetMessage(const QString& text);

    // Removes the panel from its window; later calls do nothing.
    void Dismiss();
    bool IsShown() const;

private:
    void FitMessage();
};
