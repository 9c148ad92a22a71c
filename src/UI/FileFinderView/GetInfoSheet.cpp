/*
 * Builds the Get Info dialog for one row and fills in the slow values from the work pool. The
 * constructor sizes the sheet from the name's wrapped height and from which rows apply, then
 * places the widgets down from the top through cursor_, with y measured up from the bottom edge.
 * Later updates find a row again by its label. The background tasks share one cancellation source
 * with the sheet: done cancels it however the sheet ends, and each posted result is dropped once
 * the sheet is gone or closed. Open registers the view's dismiss callback and starts the sheet
 * through the platform.
 */
#include "UI/FileFinderView/GetInfoSheet.h"

#include "Services/FileScannerService.h"
#include "UI/FileFinderView/FolderWalk.h"
#include "UI/FileFinderView/FsNode.h"
#include "UI/FileFinderView/ProgressPanelFrame.h"
#include "platform/Dispatch.h"
#include "platform/Geometry.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "platform/Sha256.h"
#include "platform/ShownText.h"
#include "platform/Text.h"
#include "platform/Timing.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <chrono>
#include <cmath>

using progresspanel::Place;

namespace {
// Sheet width: the name and the value fields both end at x 340, leaving 20 on each side.
constexpr int kWidth = 360;
constexpr int kNameWidth = 320;
constexpr int kNameFontPx = 15;
// Floor for the name's height, and the base from which SheetHeight counts extra name lines.
constexpr int kMinNameHeight = 22;
constexpr int kIconSize = 64;
constexpr int kChecksumFontPx = 11;
// Opacity of the row titles and the SHA-256 label.
constexpr double kSecondaryAlpha = 0.55;
const QString kDash = QStringLiteral("—");

QFont NameFont() { return platform::SystemFont(kNameFontPx, true); }

// Menlo where it is installed, else the system's fixed-width font: digits of one width
// fill the lines evenly.
QFont ChecksumFont() {
    QFont menlo(QStringLiteral("Menlo"));
    menlo.setPixelSize(kChecksumFontPx);
    // QFontInfo reports the family actually resolved, so a missing Menlo shows up as another name.
    if (QFontInfo(menlo).family() == u"Menlo") return menlo;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(kChecksumFontPx);
    return fixed;
}

// The height 64 hexadecimal digits take at width in font, wrapped anywhere, for the widest
// digit the font has: every digest fits in it.
int ChecksumHeight(const QFont& font, int width) {
    const QFontMetricsF metrics(font);
    // All 64 characters use the widest hex digit, so any real digest wraps to no more lines than
    // this test string.
    QChar widest = u'0';
    for (const QChar c : QStringLiteral("0123456789abcdef"))
        if (metrics.horizontalAdvance(c) > metrics.horizontalAdvance(widest)) widest = c;
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    document.setDefaultTextOption(option);
    document.setPlainText(QString(64, widest));
    document.setTextWidth(width);
    // Rounded up so a fractional last line is not clipped.
    return int(std::ceil(document.size().height()));
}

// A borderless, read-only text that wraps at any character and can be selected.
QTextEdit* WrappingField(QWidget* parent, const QFont& font, Qt::Alignment alignment) {
    auto* field = new QTextEdit(parent);
    field->setReadOnly(true);
    field->setFrameStyle(QFrame::NoFrame);
    field->setFont(font);
    field->setWordWrapMode(QTextOption::WrapAnywhere);
    field->setLineWrapMode(QTextEdit::WidgetWidth);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setAlignment(alignment);
    // Both the viewport fill and the style sheet drop the background, so the field reads like a
    // label on the sheet.
    field->viewport()->setAutoFillBackground(false);
    field->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    // With no margin, the text starts at the field's edge, matching the measurement in
    // ChecksumHeight.
    field->document()->setDocumentMargin(0);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return field;
}

void SetWrappingText(QTextEdit* field, const QString& text, Qt::Alignment alignment) {
    field->setPlainText(text);
    // The whole document is selected so the alignment reaches every block of the new text.
    QTextCursor all(field->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(alignment);
    all.mergeBlockFormat(format);
    field->setToolTip(platform::ToolTipText(text));
}
} // namespace

int64_t FileFinderView::GetInfoSheet::TickMs() {
    // A steady clock, so a change to the wall clock cannot lengthen or cut the reopen block.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int FileFinderView::GetInfoSheet::NameHeight(const QString& name) {
    const QFontMetrics metrics(NameFont());
    // Measured at the name field's width with the same wrap-anywhere rule it uses.
    const QRect r = metrics.boundingRect(QRect(0, 0, kNameWidth, 10000), Qt::AlignHCenter | Qt::TextWrapAnywhere, name);
    return std::max(kMinNameHeight, r.height() + 2);
}

int FileFinderView::GetInfoSheet::SheetHeight(bool folder, bool image, int nameHeight) {
    // Every sheet has seven rows of 24 (20 high plus a 4 gap): six common rows plus Items for a
    // folder or Opens with for a file. Images add Dimensions. A file also gets the checksum block
    // of 34, counted as one row plus 10. E.g. a one-line, non-image file: 24·8 + 184 + 0 + 10 =
    // 386.
    const int rows = 7 + (image ? 1 : 0) + (folder ? 0 : 1);
    return 24 * rows + 184 + (nameHeight - kMinNameHeight) + (folder ? 0 : 10);
}

QString FileFinderView::GetInfoSheet::KindText(const FileEntry& entry) {
    if (entry.isDir) return QStringLiteral("Folder");
    const QStringView ext = entry.Extension();
    // No extension, or just the dot, reads as plain File; "a.txt" gives "TXT File".
    if (ext.size() <= 1) return QStringLiteral("File");
    return platform::ToUpperOrdinal(ext.mid(1)) + QStringLiteral(" File");
}

QString FileFinderView::GetInfoSheet::DateText(const std::optional<platform::FileTime>& time) {
    if (!time) return kDash;
    return QLocale().toString(time->ToLocalDateTime(), QStringLiteral("MMM d, yyyy 'at' h:mm AP"));
}

QString FileFinderView::GetInfoSheet::ItemsText(int64_t count) {
    // Only exactly one is singular; other counts use locale grouping, e.g. "1,234 items" in an
    // English locale.
    if (count == 1) return QStringLiteral("1 item");
    return QLocale().toString(qlonglong(count)) + QStringLiteral(" items");
}

std::optional<FileFinderView::GetInfoSheet::FolderTotals> FileFinderView::GetInfoSheet::CountFolder(const QString& folder,
                                                                                                    const std::stop_token& token) {
    FolderTotals totals;
    // Every entry below the folder is an item, folders and unreadable entries included; only files
    // with a known length add bytes. A stopped walk returns nothing, so a partial count is never
    // shown.
    const bool complete = folderwalk::ForEachEntry(folder, token, [&](bool isFolder, std::optional<int64_t> bytes) {
        ++totals.Items;
        if (!isFolder && bytes) totals.Bytes += *bytes;
    });
    if (!complete) return std::nullopt;
    return totals;
}

FileFinderView::GetInfoSheet::GetInfoSheet(FileFinderView* view, const NodePtr& node, QWidget* parent)
    : QDialog(parent), view_(view), node_(node), cancel_(std::make_shared<platform::CancellationSource>()) {
    const FileEntry& entry = node->Info;
    const QString name = entry.Name().toString();
    const bool folder = entry.isDir;
    // Uses the scanner's classification, which decides whether the Dimensions row exists.
    const bool image = !folder && FileScannerService::GetFileType(entry) == FileTypeFilter::Images;
    const int nameH = NameHeight(name);
    const int H = SheetHeight(folder, image, nameH);
    setWindowTitle(platform::WindowTitleText(name + QStringLiteral(" Info")));
    setFixedSize(kWidth, H);

    auto* icon = new QLabel(this);
    icon->setPixmap(CachedIconLarge(entry));
    icon->setAlignment(Qt::AlignCenter);
    icon->setScaledContents(false);
    // Centred: 148 + 64/2 = 180, half of kWidth; its top is 20 below the sheet's top.
    Place(icon, 148, H - 84, kIconSize, kIconSize);

    name_ = WrappingField(this, NameFont(), Qt::AlignHCenter);
    SetWrappingText(name_, name, Qt::AlignHCenter);
    // The name's top sits 8 below the icon's bottom (H − 84 − 8), and the name grows downward as
    // it wraps.
    const double nameY = H - 92 - nameH;
    Place(name_, 20, nameY, kNameWidth, nameH);

    // cursor_ is the next free y going down; each AddRow takes 24 from it.
    cursor_ = nameY - 10;
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    Place(separator, 20, cursor_, kNameWidth, 1);
    cursor_ -= 8;

    // A fresh status where it can be read, with the listing's values as the fallback for size and
    // modification time.
    const auto st = platform::Stat(entry.path);
    AddRow(QStringLiteral("Kind"), KindText(entry));
    AddRow(QStringLiteral("Size"), folder ? QStringLiteral("Calculating…") : FileScannerService::FormatSize(st ? st->size : entry.size));
    if (folder) AddRow(QStringLiteral("Items"), QStringLiteral("Calculating…"));
    if (image) AddRow(QStringLiteral("Dimensions"), QStringLiteral("Reading…"));
    // The root has no enclosing folder, so Where is blank.
    AddRow(QStringLiteral("Where"), entry.path == u"/" ? QString() : entry.FolderPath().toString());
    AddRow(QStringLiteral("Created"), DateText(st ? st->btime : std::nullopt));
    AddRow(QStringLiteral("Modified"), DateText(st ? st->mtime : entry.MTime()));
    if (!folder) AddRow(QStringLiteral("Opens with"), DefaultAppName(entry.path).value_or(kDash));
    AddRow(QStringLiteral("Permissions"), FormatPermissions(entry.path));

    if (!folder) {
        cursor_ -= 30;
        auto* label = new QLabel(QStringLiteral("SHA-256:"), this);
        label->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        progresspanel::SetTextAlpha(label, kSecondaryAlpha);
        Place(label, 20, cursor_ + 10, 92, 20);
        checksum_ = WrappingField(this, ChecksumFont(), Qt::AlignLeft);
        // 30 high holds two lines; a font that needs a third takes it from the room above Close.
        const int checksumHeight = std::max(30, ChecksumHeight(checksum_->font(), 220));
        // The field's top matches the label's top at cursor_ + 30, so any extra height extends
        // downward.
        Place(checksum_, 120, cursor_ + 30 - checksumHeight, 220, checksumHeight);
        // Hidden until Calculate is pressed, the button standing in its place.
        checksum_->hide();
        calculate_ = new QPushButton(QStringLiteral("Calculate"), this);
        calculate_->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
        calculate_->setAutoDefault(true);  // Return presses it while it has the focus
        Place(calculate_, 118, cursor_ + 9, 92, 22);
        connect(calculate_, &QPushButton::clicked, this, &GetInfoSheet::Calculate);
        cursor_ -= 4;
    }

    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setDefault(true);  // Return
    // Bottom right, 16 up from the bottom edge; its click goes through Dismiss like every other
    // way of closing.
    Place(close_, 260, 16, 80, 24);
    connect(close_, &QPushButton::clicked, this, &GetInfoSheet::Dismiss);

    // Started last, after every row it updates exists.
    StartBackgroundWork(folder, image);
}

void FileFinderView::GetInfoSheet::AddRow(const QString& label, const QString& value) {
    cursor_ -= 20;
    auto* title = new QLabel(label + u':', this);
    title->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
    title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    title->setTextInteractionFlags(Qt::NoTextInteraction);
    progresspanel::SetTextAlpha(title, kSecondaryAlpha);
    Place(title, 20, cursor_, 92, 20);
    // Eliding in the middle keeps both ends of a long path visible.
    auto* field = new progresspanel::ElidingLabel(value, Qt::ElideMiddle, this);
    field->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    field->setToolTip(platform::ToolTipText(value));
    Place(field, 120, cursor_, 220, 20);
    // Rows are kept by label, the key that ValueField and SetValue look up; the first match wins.
    rows_.append({label, field});
    cursor_ -= 4;
}

QLabel* FileFinderView::GetInfoSheet::ValueField(const QString& label) const {
    for (const auto& [title, field] : rows_)
        if (title == label) return field;
    return nullptr;
}

QStringList FileFinderView::GetInfoSheet::RowLabels() const {
    QStringList labels;
    for (const auto& row : rows_) labels << row.first;
    return labels;
}

// A label with no row, such as Dimensions on a non-image, is ignored.
void FileFinderView::GetInfoSheet::SetValue(const QString& label, const QString& value) {
    if (QLabel* field = ValueField(label)) {
        field->setText(value);
        field->setToolTip(platform::ToolTipText(value));
    }
}

void FileFinderView::GetInfoSheet::StartBackgroundWork(bool folder, bool image) {
    QPointer<GetInfoSheet> self(this);
    const QString path = node_->Path();
    if (folder) {
        // The task holds the cancellation source by shared pointer, so the source outlives the
        // sheet; self is a guarded pointer checked on the main thread.
        platform::WorkPool().Run([self, path, cancel = cancel_] {
            const auto totals = CountFolder(path, cancel->Token());
            // A cancelled count posts nothing.
            if (!totals) return;
            platform::PostToMain([self, totals = *totals] {
                if (!self || self->closed_) return;
                self->SetValue(QStringLiteral("Size"), FileScannerService::FormatSize(totals.Bytes));
                self->SetValue(QStringLiteral("Items"), ItemsText(totals.Items));
            });
        });
    }
    if (image) {
        platform::WorkPool().Run([self, path, cancel = cancel_] {
            // Skips reading the image if the sheet closed before the task started.
            if (cancel->IsCancelled()) return;
            const QString text = ImageDimensions(path).value_or(kDash);
            platform::PostToMain([self, text] {
                if (self && !self->closed_) self->SetValue(QStringLiteral("Dimensions"), text);
            });
        });
    }
}

void FileFinderView::GetInfoSheet::Calculate() {
    // Ignores a second press or Return once the calculation is under way, and any call after
    // closing.
    if (closed_ || !calculate_ || calculate_->isHidden()) return;
    calculate_->hide();
    SetWrappingText(checksum_, QStringLiteral("Calculating…"), Qt::AlignLeft);
    checksum_->show();
    QPointer<GetInfoSheet> self(this);
    platform::WorkPool().Run([self, path = node_->Path(), cancel = cancel_] {
        const platform::DigestResult digest = platform::Sha256OfFile(path, cancel->Token());
        // A cancelled digest posts nothing; any other failure shows a dash.
        if (digest.status == platform::DigestStatus::Cancelled) return;
        const QString text = digest.status == platform::DigestStatus::Ok ? digest.hex : kDash;
        platform::PostToMain([self, text] {
            if (self && !self->closed_) SetWrappingText(self->checksum_, text, Qt::AlignLeft);
        });
    });
}

// Calls after the first do nothing.
void FileFinderView::GetInfoSheet::Dismiss() {
    if (!closed_) done(QDialog::Rejected);
}

void FileFinderView::GetInfoSheet::done(int result) {
    // However the sheet ends (Close, Escape, the window manager, Get Info again), the work stops.
    if (!closed_) {
        closed_ = true;
        cancel_->Cancel();
        if (view_) {
            view_->InfoSheetDismiss = nullptr;
            // ShowGetInfoSheet refuses to open until TickMs passes this, kReopenBlock after the
            // sheet ended.
            view_->InfoReopenBlockedUntil = TickMs() + platform::timing::Ms(kReopenBlock);
        }
    }
    QDialog::done(result);
}

// A close from the window manager goes through Dismiss, so the same cleanup runs.
void FileFinderView::GetInfoSheet::closeEvent(QCloseEvent* event) {
    Dismiss();
    event->accept();
}

FileFinderView::GetInfoSheet* FileFinderView::GetInfoSheet::Open(FileFinderView* view, const NodePtr& node, QWidget* parent) {
    auto* sheet = new GetInfoSheet(view, node, parent);
    // The guard turns null once the sheet is deleted, so the view's callback and the end handler
    // then do nothing.
    QPointer<GetInfoSheet> guard(sheet);
    view->InfoSheetDismiss = [guard] {
        if (guard) guard->Dismiss();
    };
    // When the platform ends the sheet, it is dismissed (nothing more happens if it is already
    // closed) and released with deleteLater.
    platform::BeginSheet(*sheet, parent, [guard](int) {
        if (!guard) return;
        guard->Dismiss();
        guard->deleteLater();
    });
    return sheet;
}
