#pragma once
// The information sheet for one item: icon, name and labelled rows, with the folder totals
// and the picture size filled in by work-pool tasks and the SHA-256 of a file on request.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <memory>
#include <optional>
#include <utility>

#include "UI/FileFinderView/FileFinderView.h"

class QLabel;
class QPushButton;
class QTextEdit;

class FileFinderView::GetInfoSheet : public QDialog {
    Q_OBJECT
public:
    // Builds the sheet for node, starts its background values and shows it over parent;
    // the sheet deletes itself once closed and tells view when it does.
    static GetInfoSheet* Open(FileFinderView* view, const NodePtr& node, QWidget* parent);

    // After a sheet closed, Get Info waits this long (seconds) before opening another, so the
    // key that closed it cannot reopen it at once.
    static constexpr double kReopenBlock = 0.3;
    // The monotonic tick count in milliseconds.
    static int64_t TickMs();

    // Height of the name field for a name wrapped at any character into 320 points.
    static int NameHeight(const QString& name);
    static int SheetHeight(bool folder, bool image, int nameHeight);
    // "Folder", "PDF File" (the extension upper-cased), or "File" without an extension.
    static QString KindText(const FileEntry& entry);
    // "Jan 5, 2024 at 3:07 PM" in local time; "—" for a time the file system does not keep.
    static QString DateText(const std::optional<platform::FileTime>& time);
    static QString ItemsText(int64_t count);

    struct FolderTotals {
        int64_t Bytes = 0;
        int64_t Items = 0;
    };
    // Every entry below the folder; nothing when the token stopped it.
    static std::optional<FolderTotals> CountFolder(const QString& folder, const std::stop_token& token);

    // The value field of a row by its label ("Kind", "Size", ...); null when the sheet has no such row.
    QLabel* ValueField(const QString& label) const;
    QStringList RowLabels() const;
    QTextEdit* NameField() const { return name_; }
    QTextEdit* ChecksumField() const { return checksum_; }
    QPushButton* CalculateButton() const { return calculate_; }
    QPushButton* CloseButton() const { return close_; }
    bool IsClosed() const { return closed_; }

    // Close, or Get Info asked again while open: only the first call acts.
    void Dismiss();
    // The "Calculate" button: the digest on the work pool.
    void Calculate();

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    GetInfoSheet(FileFinderView* view, const NodePtr& node, QWidget* parent);
    void AddRow(const QString& label, const QString& value);
    void StartBackgroundWork(bool folder, bool image);
    void SetValue(const QString& label, const QString& value);

    QPointer<FileFinderView> view_;
    NodePtr node_;
    std::shared_ptr<platform::CancellationSource> cancel_;
    double cursor_ = 0;
    QList<std::pair<QString, QLabel*>> rows_;
    QTextEdit* name_ = nullptr;
    QTextEdit* checksum_ = nullptr;
    QPushButton* calculate_ = nullptr;
    QPushButton* close_ = nullptr;
    bool closed_ = false;
};
