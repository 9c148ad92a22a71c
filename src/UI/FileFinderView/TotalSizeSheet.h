#pragma once
// Adds up the sizes of a selection (folders recursively) on the work pool and shows the
// running total in a sheet; Cancel (Escape) stops it, Close (Return) ends it when done.
#include <QDialog>
#include <QPointer>
#include <memory>

#include "UI/FileFinderView/FileFinderView.h"

class QLabel;
class QPushButton;

class FileFinderView::TotalSizeSheet : public QDialog {
    Q_OBJECT
public:
    struct Totals {
        int64_t Bytes = 0;
        int32_t Files = 0;
        int32_t Folders = 0;
    };

    // Builds the sheet, starts counting and shows it window-modally over parent. The sheet
    // deletes itself once closed.
    static TotalSizeSheet* Open(const NodeList& nodes, QWidget* parent);

    // The count itself. onProgress sees the running totals at most once per 120 ms while
    // files of folders are counted; false when the token stopped it.
    static bool Count(const NodeList& nodes, const std::stop_token& token, Totals& totals,
                      const std::function<void(const Totals&)>& onProgress);

    QLabel* SizeLabel() const { return size_; }
    QLabel* CountLabel() const { return count_; }
    QPushButton* Button() const { return button_; }
    QWidget* Spinner() const { return spinner_; }
    bool IsDone() const { return done_; }
    bool IsClosed() const { return closed_; }
    // The button's action: only the first call acts.
    void Dismiss();

    void reject() override;
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TotalSizeSheet(const NodeList& nodes, QWidget* parent);
    void Start();
    void Show(const Totals& totals);
    void Finish(const Totals& totals);

    NodeList nodes_;
    std::shared_ptr<platform::CancellationSource> cancel_;
    QLabel* size_;
    QLabel* count_;
    QPushButton* button_;
    QWidget* spinner_;
    bool closed_ = false;
    bool done_ = false;
};
