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

// Why a recorded pair cannot go back, or empty: the entry is gone, or its former name is taken again.
QString UndoBlocked(const QString& source, const QString& target) {
    if (!platform::Stat(target, false)) return platform::ErrorText(ENOENT);
    if (platform::Stat(source, false)) return platform::ErrorText(EEXIST);
    return {};
}

void Fail(copyengine::Progress& p, const QString& source, const QString& reason) {
    platform::Log(kPrefix + source + QStringLiteral(": ") + reason);
    p.Fail(platform::FileName(source), reason);
}

// Puts one pair back: a rename on its volume; what moved across volumes goes back the way it
// went, as a copy and a delete. item: what the pair counts in the totals.
void PutBack(copyengine::Progress& p, const QString& source, const QString& target, bool fromTrash, const copyengine::Totals& item) {
    if (const QString blocked = UndoBlocked(source, target); !blocked.isEmpty()) return Fail(p, source, blocked);
    MakeParents(source);
    const auto from = platform::EncodePath(target), to = platform::EncodePath(source);
    const auto at = platform::Stat(target, false);
    const int err = from && to && at ? platform::RenameNoReplace(*from, *to, at->isDir) : EINVAL;
    if (err == 0) {
        // The record goes only once the item is back: a kill in between leaves the item in
        // the Trash with its record, or back with a stale record, never in the Trash without.
        if (fromTrash) platform::ForgetTrashInfo(target);
        p.Advance(item.files, item.bytes, platform::FileName(source));
        return;
    }
    if (err != EXDEV) return Fail(p, source, platform::ErrorText(err));
    const qsizetype before = p.failures->Lines().size();
    const auto result = copyengine::MoveItem(target, source, copyengine::Existing::KeepBoth, p, kPrefix);
    if (!result.complete) {
        if (p.failures->Lines().size() == before && !(p.cancelAfterFile && p.cancelAfterFile()))
            Fail(p, source, QStringLiteral("not completely copied back"));
        return;
    }
    if (platform::Stat(target, false)) Fail(p, source, QStringLiteral("copied back, but the moved item couldn't be removed"));
    else if (fromTrash) platform::ForgetTrashInfo(target);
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
        try {
            // Totals first, as for a move, so the panel shows how far it is.
            std::vector<copyengine::Totals> totals;
            totals.reserve(pairs.size());
            for (const auto& pair : pairs) {
                if (p.Stopping()) throw copyengine::OperationCancelled();
                totals.push_back(copyengine::MeasureItem(pair.second, token));
                p.totalBytes += totals.back().bytes;
                p.totalFiles += totals.back().files;
            }
            p.Report(QString());
            for (; next < pairs.size(); ++next) {
                if (p.Stopping()) throw copyengine::OperationCancelled();
                if (afterFile && afterFile()) break;
                PutBack(p, pairs[next].first, pairs[next].second, fromTrash, totals[next]);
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
