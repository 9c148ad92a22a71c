/*
 * Counts a selection's bytes, files and folders on the work pool and shows the running result in a
 * fixed-size modal sheet. Count runs off the main thread and reports throttled snapshots, which
 * Start posts back to Show, and the final total goes to Finish. Every way of ending the sheet goes
 * through done(), which sets closed_ and cancels the shared token. The worker then stops at its
 * next check and posts no final result, and Finish ignores one that arrives late.
 */
#include "UI/FileFinderView/TotalSizeSheet.h"

#include "Services/FileScannerService.h"
#include "UI/FileFinderView/FolderWalk.h"
#include "UI/FileFinderView/FsNode.h"
#include "UI/FileFinderView/ProgressPanelFrame.h"
#include "UI/FileFinderView/ProgressThrottle.h"
#include "platform/Dispatch.h"
#include "platform/Geometry.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "platform/Timing.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

using namespace progresspanel;

namespace {
constexpr int kWidth = 300;
constexpr int kHeight = 150;
constexpr int kSizeFontPx = 17;
constexpr double kSecondaryAlpha = 0.55;

// Place takes the rectangle in the same units as the other widgets here, so the labels line up
// with the spinner and the button.
QLabel* CentredLabel(QWidget* parent, double x, double y, double w, double h, const QFont& font) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    Place(label, x, y, w, h);
    return label;
}
} // namespace

FileFinderView::TotalSizeSheet::TotalSizeSheet(const NodeList& nodes, QWidget* parent)
    : QDialog(parent), nodes_(nodes), cancel_(std::make_shared<platform::CancellationSource>()) {
    setWindowTitle(QStringLiteral("Total Size"));
    setFixedSize(kWidth, kHeight);
    auto* spinner = new progresspanel::Spinner(this);
    Place(spinner, 140, 116, 20, 20);
    spinner_ = spinner;
    size_ = CentredLabel(this, 20, 86, 260, 22, platform::SystemFont(kSizeFontPx, true));
    size_->setText(QStringLiteral("Calculating…"));
    count_ = CentredLabel(this, 20, 64, 260, 17, platform::SystemFont(platform::kSmallSystemFontPx));
    SetTextAlpha(count_, kSecondaryAlpha);
    button_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Return does nothing while counting; Escape (reject) cancels.
    button_->setAutoDefault(false);
    button_->setDefault(false);
    Place(button_, 200, 16, 80, 22);
    connect(button_, &QPushButton::clicked, this, &TotalSizeSheet::Dismiss);
}

// The caller may keep the returned pointer only until the sheet closes, because the end callback
// schedules its deletion.
FileFinderView::TotalSizeSheet* FileFinderView::TotalSizeSheet::Open(const NodeList& nodes, QWidget* parent) {
    auto* sheet = new TotalSizeSheet(nodes, parent);
    sheet->Start();
    QPointer<TotalSizeSheet> guard(sheet);
    // The guard skips deletion when the parent has already destroyed the sheet before the callback
    // runs.
    platform::BeginSheet(*sheet, parent, [guard](int) {
        if (guard) guard->deleteLater();
    });
    return sheet;
}

// Totals are added to what the caller passes in, so a non-zero start carries over into the result.
bool FileFinderView::TotalSizeSheet::Count(const NodeList& nodes, const std::stop_token& token, Totals& totals,
                                           const std::function<void(const Totals&)>& onProgress) {
    ProgressThrottle throttle(platform::timing::kTotalSizeThrottle);
    for (const NodePtr& node : nodes) {
        if (token.stop_requested()) return false;
        if (node->Info.isDir) {
            ++totals.Folders;  // the selected folder itself, not the folders inside it
            const bool complete = folderwalk::ForEachFile(node->Path(), token, [&](int64_t bytes) {
                totals.Bytes += bytes;
                ++totals.Files;
                if (onProgress && throttle.Pass()) onProgress(totals);
            });
            // A stopped walk returns false at once, and Start then drops the partial totals
            // instead of showing them as final.
            if (!complete) return false;
        } else if (const auto st = platform::Stat(node->Path())) {
            // A file whose stat fails adds nothing and is not reported.
            totals.Bytes += st->size;
            ++totals.Files;
        }
    }
    return true;
}

void FileFinderView::TotalSizeSheet::Start() {
    QPointer<TotalSizeSheet> self(this);
    // The task holds its own copies of the nodes and the cancellation source, so it never reads
    // the sheet's members once the sheet is gone.
    platform::WorkPool().Run([self, nodes = nodes_, cancel = cancel_] {
        Totals totals;
        const bool complete = Count(nodes, cancel->Token(), totals, [self](const Totals& t) {
            platform::PostToMain([self, t] { if (self) self->Show(t); });
        });
        // Closed meanwhile: nothing more is posted.
        if (!complete) return;
        platform::PostToMain([self, totals] { if (self) self->Finish(totals); });
    });
}

void FileFinderView::TotalSizeSheet::Show(const Totals& totals) {
    size_->setText(FileScannerService::FormatSize(totals.Bytes));
    count_->setText(TotalSizeCountText(totals.Files, totals.Folders));
}

// A cancel can land after Count has already returned true, so the final post may arrive once the
// sheet is closed.
void FileFinderView::TotalSizeSheet::Finish(const Totals& totals) {
    if (closed_) return;
    spinner_->hide();
    Show(totals);
    button_->setText(QStringLiteral("Close"));
    button_->setDefault(true);
    done_ = true;
}

void FileFinderView::TotalSizeSheet::Dismiss() {
    // A second call would run QDialog::done again on a sheet that is already ending.
    if (!closed_) done(QDialog::Rejected);
}

void FileFinderView::TotalSizeSheet::done(int result) {
    // However the sheet ends (button, key, window manager, a test's answer), the count stops.
    closed_ = true;
    cancel_->Cancel();
    QDialog::done(result);
}

void FileFinderView::TotalSizeSheet::reject() {
    // Escape cancels while counting and closes once done, as the window's close does.
    Dismiss();
}

void FileFinderView::TotalSizeSheet::closeEvent(QCloseEvent* event) {
    Dismiss();
    event->accept();
}
