#pragma once
// The detailed panel of copies, moves, duplicates and pastes: title, bar, size line,
// file-count line, current file name, "Cancel after this file" and "Cancel".
#include <QPointer>
#include <cstdint>
#include <functional>

#include "UI/FileFinderView/FileFinderView.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

class FileFinderView::FileCopyProgressPanel {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 164;

    FileCopyProgressPanel(const QString& title, QWidget* parent, std::function<void()> cancel,
                          std::function<void()> cancelAfterFile);
    ~FileCopyProgressPanel();
    FileCopyProgressPanel(const FileCopyProgressPanel&) = delete;
    FileCopyProgressPanel& operator=(const FileCopyProgressPanel&) = delete;

    QPointer<QWidget> Panel;
    QPointer<QProgressBar> Bar;
    QPointer<QLabel> SizeLabel;
    QPointer<QLabel> CountLabel;
    QPointer<QLabel> NameLabel;
    QPointer<QPushButton> CancelAfterFileButton;

    void Update(int64_t doneBytes, int64_t totalBytes, int32_t doneFiles, int32_t totalFiles, const QString& name);
    // "Cancel after this file" was pressed: the button says so and cannot be pressed again.
    void MarkCancelAfterFilePending();
    void Dismiss();
    bool IsShown() const;
    // The bar's value in percent; the bar itself stops at 100 where the value does not.
    double BarValue() const { return barValue_; }
    bool BarIndeterminate() const;

private:
    double barValue_ = 0;
};
