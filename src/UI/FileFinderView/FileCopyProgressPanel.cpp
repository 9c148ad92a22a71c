/*
 * Builds and drives the floating panel that shows a file operation's progress. The constructor
 * lays out a title, a progress bar, a size line, a count line, a name line and two cancel buttons
 * on a PanelFrame, then presents it. Update turns each report of bytes and files into the bar's
 * position and the three texts. MarkCancelAfterFilePending turns off the softer cancel button, and
 * the destructor dismisses the panel. Without a parent window nothing is built; Update,
 * MarkCancelAfterFilePending, IsShown and BarIndeterminate then find null pointers and only
 * return.
 */
#include "UI/FileFinderView/FileCopyProgressPanel.h"

#include "Services/FileScannerService.h"
#include "UI/FileFinderView/ProgressPanelFrame.h"
#include "platform/Geometry.h"

#include <QProgressBar>
#include <QPushButton>
#include <cmath>

using namespace progresspanel;

namespace {
// Secondary and tertiary label colours.
constexpr double kSecondaryAlpha = 0.55;
constexpr double kTertiaryAlpha = 0.35;
} // namespace

FileFinderView::FileCopyProgressPanel::FileCopyProgressPanel(const QString& title, QWidget* parent, std::function<void()> cancel,
                                                             std::function<void()> cancelAfterFile) {
    // No window, no panel: the work runs without one.
    if (!parent) return;
    // The frame is kWidth by kHeight (320 by 164); every label, the bar and both buttons are
    // created as its children.
    auto* frame = new PanelFrame(parent, kWidth, kHeight);
    frame->setObjectName(QStringLiteral("FileCopyProgressPanel"));
    Panel = frame;
    AddLabel(frame, 16, 136, 296, 17, platform::kSystemFontPx, title, Qt::ElideMiddle)->setObjectName(QStringLiteral("TitleLabel"));

    Bar = new QProgressBar(frame);
    Bar->setObjectName(QStringLiteral("Bar"));
    Bar->setFocusPolicy(Qt::NoFocus);
    Bar->setTextVisible(false);
    Bar->setRange(0, 0);  // indeterminate until a total is known
    Place(Bar, 16, 114, 288, 12);

    SizeLabel = AddLabel(frame, 16, 92, 296, 17, platform::kSmallSystemFontPx, QStringLiteral("Calculating…"));
    SizeLabel->setObjectName(QStringLiteral("SizeLabel"));
    SetTextAlpha(SizeLabel, kSecondaryAlpha);
    CountLabel = AddLabel(frame, 16, 70, 296, 17, platform::kSmallSystemFontPx, QString());
    CountLabel->setObjectName(QStringLiteral("CountLabel"));
    SetTextAlpha(CountLabel, kSecondaryAlpha);
    NameLabel = AddLabel(frame, 16, 48, 296, 17, platform::kSmallSystemFontPx, QString(), Qt::ElideMiddle);
    NameLabel->setObjectName(QStringLiteral("NameLabel"));
    SetTextAlpha(NameLabel, kTertiaryAlpha);

    CancelAfterFileButton = AddButton(frame, 16, 12, 184, 22, QStringLiteral("Cancel after this file"));
    CancelAfterFileButton->setObjectName(QStringLiteral("CancelAfterFileButton"));
    // The callback is moved into the lambda, and an empty std::function is checked, so a missing
    // callback makes the button do nothing; frame is the connection's context, so the connection
    // ends with the frame.
    QObject::connect(CancelAfterFileButton, &QPushButton::clicked, frame, [f = std::move(cancelAfterFile)] { if (f) f(); });
    QPushButton* cancelButton = AddButton(frame, 208, 12, 96, 22, QStringLiteral("Cancel"));
    cancelButton->setObjectName(QStringLiteral("CancelButton"));
    QObject::connect(cancelButton, &QPushButton::clicked, frame, [f = std::move(cancel)] { if (f) f(); });
    // Presented only after all children exist, so it first appears complete.
    frame->Present();
}

// The class cannot be copied, so only one object ever dismisses a given panel.
FileFinderView::FileCopyProgressPanel::~FileCopyProgressPanel() { Dismiss(); }

void FileFinderView::FileCopyProgressPanel::Update(int64_t doneBytes, int64_t totalBytes, int32_t doneFiles, int32_t totalFiles,
                                                   const QString& name) {
    if (!Panel) return;
    if (!name.isEmpty()) NameLabel->setText(name);
    // A total of zero or less means the size is not known yet: the bar keeps its current range,
    // and only the bytes done so far are shown.
    if (totalBytes <= 0) {
        SizeLabel->setText(FileScannerService::FormatSize(doneBytes));
    } else {
        // Not clamped, so BarValue can report more than 100: 750 of 500 bytes gives 150.0, while
        // the bar shows 100 and the text says 150%.
        barValue_ = double(doneBytes) / double(totalBytes) * 100.0;
        Bar->setRange(0, 100);
        // The bar cannot show more than full; the text says what was really measured.
        Bar->setValue(int(std::clamp(barValue_, 0.0, 100.0)));
        // setValue paints the bar at once, past the panel's shadow, which then shows its old
        // picture of the bar on the next paint: a queued update goes through the shadow.
        Bar->update();
        // trunc rounds down, so the text reaches 100% only at completion: 999 of 1000 bytes gives
        // 99.9, shown as 99%.
        const long long percent = static_cast<long long>(std::trunc(barValue_));
        SizeLabel->setText(FileScannerService::FormatSize(doneBytes) + QStringLiteral(" of ") +
                           FileScannerService::FormatSize(totalBytes) + QStringLiteral("  (") + QString::number(percent) +
                           QStringLiteral("%)"));
    }
    // With no file total the count line keeps its text; the word follows the total, as in "0 of 1
    // file" and "2 of 3 files".
    if (totalFiles > 0)
        CountLabel->setText(QString::number(doneFiles) + QStringLiteral(" of ") + QString::number(totalFiles) +
                            (totalFiles == 1 ? QStringLiteral(" file") : QStringLiteral(" files")));
}

void FileFinderView::FileCopyProgressPanel::MarkCancelAfterFilePending() {
    if (!CancelAfterFileButton) return;
    CancelAfterFileButton->setText(QStringLiteral("Finishing file…"));
    CancelAfterFileButton->setEnabled(false);
}

void FileFinderView::FileCopyProgressPanel::Dismiss() { DismissPanel(Panel); }

bool FileFinderView::FileCopyProgressPanel::IsShown() const { return Panel && Panel->isVisible(); }

// A maximum of 0 is the range the constructor sets; the first Update with a positive total
// switches it to 0..100, and nothing here sets it back.
bool FileFinderView::FileCopyProgressPanel::BarIndeterminate() const { return Bar && Bar->maximum() == 0; }
