// The one-level undo of the last move or Trash: on the work pool under the move's progress
// panel, as the other file operations run, so putting back a hundred thousand items never
// holds the window. A cancel, quit or full destination stops before the next item; what is
// not back yet stays where it went (in the Trash with its record) and can be put back later.
#include <QMetaObject>
#include <QPointer>

#include "UI/FailureAlert.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Trash.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

constexpr QChar DQ = u'"';
const QString kUndoFailed = QStringLiteral("Some items couldn't be put back.");
const QString kPrefix = QStringLiteral("Undo error: ");
using Pairs = std::vector<std::pair<QString, QString>>;

void MakeParents(const QString& path) {
    const QString parent = platform::ParentPath(path);
    if (parent.isEmpty()) return;
    const auto bytes = platform::EncodePath(parent);
    for (qsizetype i = 1; bytes && i <= qsizetype(bytes->size()); ++i)
        if (i == qsizetype(bytes->size()) || (*bytes)[size_t(i)] == '/') ::mkdir(bytes->substr(0, size_t(i)).c_str(), 0777);
}

void Fail(copyengine::Progress& p, const QString& source, const QString& reason) {
    platform::Log(kPrefix + source + QStringLiteral(": ") + reason);
    p.Fail(platform::FileName(source), reason);
}

// What one recorded pair is: what it counts in the totals, and whether it is a folder (for
// a rename where the kernel cannot refuse to replace).
struct Item {
    copyengine::Totals totals;
    bool isDir = false;
};

Item Measure(const QString& target, std::stop_token token) {
    const auto st = platform::Stat(target, false);
    if (!st) return {};
    if (st->isDir) return {copyengine::MeasureDirectory(target, token), true};
    return {{st->isRegular ? st->size : 0, 1}, false};
}

// Puts one pair back: a rename on its volume; what moved across volumes goes back the way it
// went, as a copy and a delete. The rename itself tells what is in the way, so a pair costs
// no status reads when it goes back: it refuses a former name taken again (EEXIST) and an
// entry that is gone (ENOENT, also when the former folder is gone: that one is made again).
// records takes the Trash records of items back from the Trash (null for a move's undo).
void PutBack(copyengine::Progress& p, const QString& source, const QString& target, platform::TrashInfoRemover* records, const Item& item) {
    const auto from = platform::EncodePath(target), to = platform::EncodePath(source);
    int err = from && to ? platform::RenameNoReplace(*from, *to, item.isDir) : EINVAL;
    if (err == ENOENT && platform::Stat(target, false)) {
        MakeParents(source);
        err = platform::RenameNoReplace(*from, *to, item.isDir);
    }
    if (err == 0) {
        // The record goes only once the item is back: a kill before it is gone leaves the
        // item in the Trash with its record, or back with a record that names nothing, never
        // in the Trash without.
        if (records) records->Forget(target);
        p.Advance(item.totals.files, item.totals.bytes, platform::FileName(source));
        return;
    }
    if (err == EXDEV && platform::Stat(source, false)) err = EEXIST;
    if (err != EXDEV) return Fail(p, source, platform::ErrorText(err));
    const qsizetype before = p.failures->Lines().size();
    const auto result = copyengine::MoveItem(target, source, copyengine::Existing::KeepBoth, p, kPrefix);
    if (!result.complete) {
        if (p.failures->Lines().size() == before && !(p.cancelAfterFile && p.cancelAfterFile()))
            Fail(p, source, QStringLiteral("not completely copied back"));
        return;
    }
    if (platform::Stat(target, false)) Fail(p, source, QStringLiteral("copied back, but the moved item couldn't be removed"));
    else if (records) records->Forget(target);
}

} // namespace

void FileFinderView::UndoLastFileOp() {
    // Ctrl+Z in a text field being edited undoes the typing, not a file operation.
    if (QWidget* editor = FocusedTextEditor()) {
        QMetaObject::invokeMethod(editor, "undo");
        return;
    }
    if (!LastFileOperation) return;
    const FileOperationRecord record = std::move(*LastFileOperation);
    LastFileOperation.reset();
    if (record.Pairs.empty()) return;

    const QString& first = record.Pairs.front().first;
    const qsizetype count = qsizetype(record.Pairs.size());
    const QString title = QStringLiteral("Moving ") + (count == 1 ? DQ + platform::FileName(first) + DQ : QStringLiteral("%1 items").arg(count)) +
                          QStringLiteral(" to ") + DQ + platform::FileName(platform::ParentPath(first)) + DQ + QStringLiteral("…");
    const bool fromTrash = record.FromTrash;
    auto failures = std::make_shared<FailureList>();
    // Filled by the task when it stops early, read by the completion after the task ended.
    auto notReached = std::make_shared<Pairs>();
    auto work = [pairs = record.Pairs, fromTrash, failures, notReached](const ProgressReporter& report, std::stop_token token,
                                                                       const std::function<bool()>& afterFile) {
        copyengine::Progress p;
        p.report = report;
        p.token = token;
        p.cancelAfterFile = afterFile;
        p.failures = failures;
        size_t next = 0;
        // Removes the records behind the renames; whichever way the task ends, it is left
        // only once every record of an item already back is gone.
        platform::TrashInfoRemover records;
        try {
            // Totals first, as for a move, so the panel shows how far it is.
            std::vector<Item> items;
            items.reserve(pairs.size());
            for (const auto& pair : pairs) {
                if (p.Stopping()) throw copyengine::OperationCancelled();
                items.push_back(Measure(pair.second, token));
                p.totalBytes += items.back().totals.bytes;
                p.totalFiles += items.back().totals.files;
            }
            p.Report(QString());
            for (; next < pairs.size(); ++next) {
                if (p.Stopping()) throw copyengine::OperationCancelled();
                if (afterFile && afterFile()) break;
                PutBack(p, pairs[next].first, pairs[next].second, fromTrash ? &records : nullptr, items[next]);
            }
        } catch (const copyengine::OperationCancelled&) {
            notReached->assign(pairs.begin() + std::ptrdiff_t(next), pairs.end());
            throw OperationCancelled{};
        }
        notReached->assign(pairs.begin() + std::ptrdiff_t(next), pairs.end());
    };
    QPointer<FileFinderView> self(this);
    RunWithDelayedProgress(title, work, [self, failures, notReached, fromTrash] {
        if (self) {
            // Another Ctrl+Z takes up what a stop left, unless a newer operation was recorded.
            if (!notReached->empty() && !self->LastFileOperation) self->LastFileOperation = FileOperationRecord{*notReached, fromTrash};
            self->RefreshFilter();
            if (self->DualPane) self->RefreshRight();
        }
        ShowFailures(kUndoFailed, *failures, QStringLiteral("Undo"));
    });
}
