// Copy, move, duplicate, paste and drop: conflicts settled before any work, then one run of
// the copy engine under the delayed progress panel, then the panes rescan.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "UI/FailureAlert.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"
#include "platform/Geometry.h"
#include "platform/Log.h"
#include "platform/Modal.h"
#include "platform/Pasteboard.h"
#include "platform/ScreenFit.h"
#include "platform/Path.h"
#include "platform/ShownText.h"

using copyengine::Existing;

namespace {

constexpr QChar DQ = u'"';
// Loops over long lists look at their stop this often.
constexpr size_t kStopCheckEvery = 4096;

QString Quoted(const QString& s) { return DQ + s + DQ; }

// "Copying "a.txt" to "Docs"…" names one item, or counts several.
QString What(int count, const QString& firstName) {
    return count == 1 ? Quoted(firstName) : QStringLiteral("%1 items").arg(count);
}

// Turns the engine's cancellation into the one the runner swallows.
template <class Fn>
void Cancellable(Fn fn) {
    try {
        fn();
    } catch (const copyengine::OperationCancelled&) {
        throw FileFinderView::OperationCancelled{};
    }
}

copyengine::Progress MakeProgress(const FileFinderView::ProgressReporter& report, std::stop_token token,
                                  const std::function<bool()>& cancelAfterFile, const std::shared_ptr<FailureList>& failures) {
    copyengine::Progress p;
    p.report = report;
    p.token = token;
    p.cancelAfterFile = cancelAfterFile;
    p.failures = failures;
    return p;
}

// The end-of-operation alert's first line: "Some items couldn't be copied."
QString FailureMessage(const char* verb) { return QStringLiteral("Some items couldn't be ") + QLatin1String(verb) + u'.'; }

qsizetype FailureCount(const copyengine::Progress& p) { return p.failures ? p.failures->Lines().size() : 0; }

void Fail(copyengine::Progress& p, const QString& logPrefix, const QString& source, const QString& reason) {
    platform::Log(logPrefix + source + QStringLiteral(": ") + reason);
    p.Fail(platform::FileName(source), reason);
}

// An item that ended incomplete gets a line of its own unless the engine already gave one
// or the person stopped it with "Cancel after this file".
void NoteIncomplete(copyengine::Progress& p, qsizetype before, const QString& source, const QString& logPrefix) {
    if (FailureCount(p) > before || (p.cancelAfterFile && p.cancelAfterFile())) return;
    const bool gone = !platform::Stat(source, false);
    Fail(p, logPrefix, source, gone ? platform::ErrorText(ENOENT) : QStringLiteral("not completely copied"));
}

// Totals of every source before anything is copied; a source that vanished ends the run.
void MeasureAll(copyengine::Progress& p, const QStringList& sources, bool skipMissing) {
    for (const QString& source : sources) {
        if (p.token.stop_requested()) throw copyengine::OperationCancelled();
        if (!platform::Stat(source, false)) {
            if (skipMissing) continue;
            p.Fail(platform::FileName(source), platform::ErrorText(ENOENT));
            throw std::runtime_error((source + QStringLiteral(": no longer exists")).toStdString());
        }
        const copyengine::Totals t = copyengine::MeasureItem(source, p.token);
        p.totalBytes += t.bytes;
        p.totalFiles += t.files;
    }
    p.report(0, p.totalBytes, 0, p.totalFiles, QString());
}

// False when the run is to stop before the next item; a cancel or a full destination ends it.
bool NextItem(const copyengine::Progress& p) {
    if (p.Stopping()) throw copyengine::OperationCancelled();
    return !(p.cancelAfterFile && p.cancelAfterFile());
}

// The first " copy" name free on disk and not given to an earlier item of the request.
QString FreeTarget(const QString& destination, const QString& name, const QSet<QString>& assigned) {
    for (int n = 1;; ++n) {
        const QString candidate = platform::JoinPath(destination, n == 1 ? name : copyengine::CopyName(name, n));
        if (!assigned.contains(candidate) && !platform::Stat(candidate, false)) return candidate;
    }
}

// The conflict window: title, message and four buttons from the right edge leftwards.
class ConflictPrompt : public QDialog {
public:
    ConflictPrompt(const QString& title, const QString& message) {
        setWindowTitle(QString());
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        setModal(true);
        auto* titleLabel = new platform::WrappingLabel(title, this);
        titleLabel->setObjectName(QStringLiteral("title"));
        QFont bold = platform::SystemFont(13);
        bold.setBold(true);
        titleLabel->setFont(bold);
        titleLabel->setWordWrap(true);
        auto* messageLabel = new platform::WrappingLabel(message, this);
        messageLabel->setObjectName(QStringLiteral("message"));
        messageLabel->setFont(platform::SystemFont(11));
        messageLabel->setWordWrap(true);
        messageLabel->setForegroundRole(QPalette::PlaceholderText);
        // Heights the wrapped texts need at 440 wide, at most 1000 each.
        const int titleH = qMin(1000, titleLabel->heightForWidth(440));
        const int msgH = qMin(1000, messageLabel->heightForWidth(440));
        const int h = 20 + titleH + 8 + msgH + 64;
        setFixedSize(480, h);
        titleLabel->setGeometry(platform::ToQtRect({20, double(h - 20 - titleH), 440, double(titleH)}, h));
        messageLabel->setGeometry(platform::ToQtRect({20, 64, 440, double(msgH)}, h));
        int x = 460;
        const struct { const char* text; FileFinderView::ConflictChoice code; } buttons[] = {
            {"Keep Both", FileFinderView::ConflictChoice::KeepBoth},
            {"Replace", FileFinderView::ConflictChoice::Replace},
            {"Skip", FileFinderView::ConflictChoice::Skip},
            {"Cancel", FileFinderView::ConflictChoice::Cancel},
        };
        for (const auto& b : buttons) {
            auto* button = new QPushButton(QString::fromUtf8(b.text), this);
            // Return presses the button that has the focus; Keep Both while none has it.
            button->setAutoDefault(true);
            const int w = qMax(button->sizeHint().width() + 8, 82);
            x -= w;
            button->setGeometry(platform::ToQtRect({double(x), 20, double(w), 28}, h));
            x -= 10;
            const int code = int(b.code);
            connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
            if (b.code == FileFinderView::ConflictChoice::KeepBoth) button->setDefault(true);
        }
        platform::CentreOnScreen(this);
    }

protected:
    // Escape and closing the window both mean Cancel.
    void reject() override { done(int(FileFinderView::ConflictChoice::Cancel)); }
};

} // namespace

FileFinderView::ConflictChoice FileFinderView::ShowConflictPrompt(const QString& title, const QString& message) {
    ConflictPrompt prompt(title, message);
    const int code = platform::RunModal(prompt);
    if (code >= int(ConflictChoice::KeepBoth) && code <= int(ConflictChoice::Cancel)) return ConflictChoice(code);
    return ConflictChoice::Cancel;
}

FileFinderView::PlannedTargets FileFinderView::PlanTargets(const NodeList& rows, const QString& destination, std::stop_token stop) {
    PlannedTargets plan;
    plan.Pairs.reserve(rows.size());
    plan.Taken.reserve(rows.size());
    for (const NodePtr& row : rows) {
        if (plan.Pairs.size() % kStopCheckEvery == 0 && stop.stop_requested()) return {};
        const QString target = platform::JoinPath(destination, row->Info.Name().toString());
        plan.Taken.push_back(platform::Exists(target));
        plan.Pairs.push_back({row, target, false});
    }
    return plan;
}

std::optional<std::vector<FileFinderView::TargetPair>> FileFinderView::SettleConflicts(PlannedTargets plan, const QString& destination) {
    std::vector<const FsNode*> conflicts;
    for (size_t i = 0; i < plan.Pairs.size(); ++i)
        if (plan.Taken[i]) conflicts.push_back(plan.Pairs[i].Node.get());
    if (conflicts.empty()) return std::move(plan.Pairs);

    const QString destName = platform::FileName(destination);
    const int n = int(conflicts.size());
    const QString title = n == 1
        ? QStringLiteral("An item named ") + Quoted(conflicts[0]->Info.Name().toString()) + QStringLiteral(" already exists in ") + Quoted(destName)
        : QString::number(n) + QStringLiteral(" items already exist in ") + Quoted(destName);
    const QString explanation = QStringLiteral("Keep Both keeps the existing items and adds the new ones with a ") + Quoted(QStringLiteral("copy")) +
                                QStringLiteral(" name. Replace overwrites the existing items.");
    QString message = explanation;
    if (n > 1) {
        QStringList lines;
        for (int i = 0; i < qMin(n, 5); ++i) lines << QStringLiteral("• ") + conflicts[size_t(i)]->Info.Name().toString();
        if (n > 5) lines << QStringLiteral("… and %1 more").arg(n - 5);
        message = lines.join(u'\n') + QStringLiteral("\n\n") + explanation;
    }

    const ConflictChoice choice = ShowConflictPrompt(title, message);
    std::vector<TargetPair> result;
    QSet<QString> assigned;   // targets given to earlier rows: two rows of one name get two names
    for (size_t i = 0; i < plan.Pairs.size(); ++i) {
        TargetPair& p = plan.Pairs[i];
        const bool taken = plan.Taken[i];
        switch (choice) {
        case ConflictChoice::KeepBoth:
            if (taken || assigned.contains(p.Target)) p.Target = FreeTarget(destination, p.Node->Info.Name().toString(), assigned);
            assigned.insert(p.Target);
            result.push_back(p);
            break;
        case ConflictChoice::Replace:
            p.Replace = taken;
            result.push_back(p);
            break;
        case ConflictChoice::Skip:
            if (!taken) result.push_back(p);
            break;
        default:
            return std::nullopt;
        }
    }
    return result;
}

std::optional<std::vector<FileFinderView::TargetPair>> FileFinderView::ResolveTargets(const NodeList& rows, const QString& destination) {
    return SettleConflicts(PlanTargets(rows, destination), destination);
}

namespace {
QString TransferTitle(const QString& verb, const std::vector<FileFinderView::TargetPair>& pairs, const QString& destination) {
    return verb + What(int(pairs.size()), pairs.front().Node->Info.Name().toString()) + QStringLiteral(" to ") +
           Quoted(platform::FileName(destination)) + QStringLiteral("…");
}

using TransferItem = std::function<void(const FileFinderView::TargetPair&, copyengine::Progress&)>;

// The work of a copy or move run: totals first, then every pair that is not refused.
FileFinderView::FileOpWork TransferWork(std::vector<FileFinderView::TargetPair> pairs, QString logPrefix,
                                        std::shared_ptr<FailureList> failures, TransferItem item) {
    return [pairs = std::move(pairs), logPrefix, failures, item](const FileFinderView::ProgressReporter& report, std::stop_token token,
                                                                 const std::function<bool()>& afterFile) {
        Cancellable([&] {
            copyengine::Progress p = MakeProgress(report, token, afterFile, failures);
            QStringList sources;
            for (const auto& pair : pairs) sources << pair.Node->Path();
            MeasureAll(p, sources, false);
            std::vector<QString> targets;
            for (const auto& pair : pairs) {
                if (!NextItem(p)) break;
                const QString refusal = copyengine::RefusalReason(pair.Node->Path(), pair.Target, targets);
                targets.push_back(pair.Target);
                if (!refusal.isEmpty()) { Fail(p, logPrefix, pair.Node->Path(), refusal); continue; }
                item(pair, p);
            }
        });
    };
}

// Rescans both panes, then lists what failed. gerund names the operation when a full
// destination stopped it.
std::function<void()> Finish(QPointer<FileFinderView> self, std::shared_ptr<FailureList> failures, QString message, QString gerund,
                             std::function<void(FileFinderView&)> before = {}) {
    return [self, failures, message, gerund, before] {
        if (self) {
            if (before) before(*self);
            self->RefreshFilter();
            self->RefreshRight();
        }
        ShowFailures(message, *failures, gerund);
    };
}

// A move whose copy arrived but whose source stayed became a copy: it is reported and not
// recorded for undo. False in that case.
bool SourceRemoved(copyengine::Progress& p, qsizetype before, const QString& source) {
    if (!platform::Stat(source, false)) return true;
    if (FailureCount(p) > before) return false;   // the engine said why already
    // The reason the source could not go is usually its folder's: a read-only volume, no
    // write permission.
    QString why = QStringLiteral("it is still there");
    const auto parent = platform::EncodePath(platform::ParentPath(source));
    if (parent && ::faccessat(AT_FDCWD, parent->c_str(), W_OK | X_OK, AT_EACCESS) != 0) why = platform::ErrorText(errno);
    Fail(p, QStringLiteral("Move error: "), source, QStringLiteral("copied, but the original couldn't be removed (") + why + u')');
    return false;
}

// Starts the run of resolved move pairs; message heads the failure alert.
void StartMove(FileFinderView& view, const std::vector<FileFinderView::TargetPair>& pairs, const QString& destination,
               const QString& message, const QString& gerund) {
    // Filled by the task only; read by the completion, which runs after the task ended.
    auto moved = std::make_shared<std::vector<std::pair<QString, QString>>>();
    auto failures = std::make_shared<FailureList>();
    const QString prefix = QStringLiteral("Move error: ");
    auto work = TransferWork(pairs, prefix, failures, [moved, prefix](const FileFinderView::TargetPair& pair, copyengine::Progress& p) {
        const QString source = pair.Node->Path();
        const qsizetype before = FailureCount(p);
        const auto result = copyengine::MoveItem(source, pair.Target, pair.Replace ? Existing::Replace : Existing::KeepBoth, p, prefix);
        if (!result.complete) {
            NoteIncomplete(p, before, source, prefix);
            return;
        }
        if (!SourceRemoved(p, before, source)) return;
        // Undo of a merge takes back what it brought and leaves the folder's own entries.
        if (result.merged) moved->insert(moved->end(), result.brought.begin(), result.brought.end());
        else moved->emplace_back(source, result.target);
    });
    view.RunWithDelayedProgress(TransferTitle(QStringLiteral("Moving "), pairs, destination), work,
                                Finish(&view, failures, message, gerund, [moved](FileFinderView& v) {
                                    if (!moved->empty()) v.LastFileOperation = FileFinderView::FileOperationRecord{*moved, false};
                                }));
}
} // namespace

void FileFinderView::CopyNodesTo(const NodeList& rows, const QString& destination) {
    if (destination.isEmpty()) return;
    const auto pairs = ResolveTargets(OutermostItems(rows), destination);
    if (!pairs || pairs->empty()) return;
    auto failures = std::make_shared<FailureList>();
    const QString prefix = QStringLiteral("Copy error: ");
    auto work = TransferWork(*pairs, prefix, failures, [prefix](const TargetPair& pair, copyengine::Progress& p) {
        const qsizetype before = FailureCount(p);
        const auto result = copyengine::CopyItem(pair.Node->Path(), pair.Target, p, {pair.Replace ? Existing::Replace : Existing::KeepBoth, false});
        if (!result.complete) NoteIncomplete(p, before, pair.Node->Path(), prefix);
    });
    RunWithDelayedProgress(TransferTitle(QStringLiteral("Copying "), *pairs, destination), work,
                           Finish(this, failures, FailureMessage("copied"), QStringLiteral("Copying")));
}

void FileFinderView::MoveNodesTo(const NodeList& rows, const QString& destination) {
    if (destination.isEmpty()) return;
    const auto pairs = ResolveTargets(OutermostItems(rows), destination);
    if (!pairs || pairs->empty()) return;
    StartMove(*this, *pairs, destination, FailureMessage("moved"), QStringLiteral("Moving"));
}

void FileFinderView::DuplicateItems(const NodeList& requested) {
    if (requested.empty()) return;
    // The title counts what was picked: which of it another picked item holds is the task's
    // to find, as it reads the disk.
    const QString title = QStringLiteral("Duplicating ") + What(int(requested.size()), requested.front()->Info.Name().toString()) + QStringLiteral("…");
    auto failures = std::make_shared<FailureList>();
    auto work = [requested, failures](const ProgressReporter& report, std::stop_token token, const std::function<bool()>& afterFile) {
        Cancellable([&] {
            copyengine::Progress p = MakeProgress(report, token, afterFile, failures);
            const NodeList rows = OutermostItems(requested, token);
            if (token.stop_requested()) throw copyengine::OperationCancelled();
            QStringList sources;
            sources.reserve(qsizetype(rows.size()));
            for (const NodePtr& row : rows) sources << row->Path();
            MeasureAll(p, sources, false);
            for (const QString& source : sources) {
                if (!NextItem(p)) break;
                // Computed just before each copy, so duplicates of one name get successive names.
                const QString target = copyengine::UniquePath(platform::ParentPath(source), platform::FileName(source));
                const qsizetype before = FailureCount(p);
                const auto result = copyengine::CopyItem(source, target, p);
                if (!result.complete) NoteIncomplete(p, before, source, QStringLiteral("Duplicate error: "));
            }
        });
    };
    RunWithDelayedProgress(title, work, Finish(this, failures, FailureMessage("duplicated"), QStringLiteral("Duplicating")));
}

FileFinderView::NodeList FileFinderView::NodesForPaths(const QStringList& paths, std::stop_token stop) {
    NodeList nodes;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (size_t(i) % kStopCheckEvery == 0 && stop.stop_requested()) return {};
        const QString& path = paths[i];
        const auto st = platform::Stat(path, true);
        const auto own = st ? st : platform::Stat(path, false);
        if (!own) continue;
        nodes.push_back(std::make_shared<const FsNode>(FileEntry(path, own->isDir, own->size, own->mtime), false));
    }
    return nodes;
}

void FileFinderView::HandleDrop(const QStringList& paths, const QString& destination, bool move) {
    const NodeList nodes = NodesForPaths(paths);
    if (nodes.empty() || destination.isEmpty() || !platform::IsDirectory(destination)) return;
    if (move) MoveNodesTo(nodes, destination);
    else CopyNodesTo(nodes, destination);
}

namespace {

QStringList ExistingPaths(const QStringList& listed, std::stop_token stop) {
    QStringList existing;
    existing.reserve(listed.size());
    for (qsizetype i = 0; i < listed.size(); ++i) {
        if (size_t(i) % kStopCheckEvery == 0 && stop.stop_requested()) return {};
        if (!listed[i].isEmpty() && platform::Exists(listed[i])) existing << listed[i];
    }
    return existing;
}

// What a paste acts on, worked out in its own task: the clipboard's paths that exist, each
// item once and without those another of them holds. Raises cancellation.
QStringList PasteSources(const platform::Pasteboard::FileList& list, std::stop_token stop) {
    QStringList kept = FileFinderView::OutermostItems(ExistingPaths(list.Read(stop).paths, stop), stop);
    if (stop.stop_requested()) throw copyengine::OperationCancelled();
    return kept;
}

// A paste after a cut: what moves and which names are taken is found off the main thread;
// then, back here, the conflict prompt, the cut's end and the move run.
void PasteCut(FileFinderView& view, const platform::Pasteboard::FileList& list, const QString& destination, int64_t change) {
    // That cut pasted again before its first paste got going: it moves nothing twice.
    if (view.CutPasteInPreparation == change) return;
    view.CutPasteInPreparation = change;
    auto cancel = std::make_shared<platform::CancellationSource>();   // quit stops the preparation
    QPointer<FileFinderView> self(&view);
    platform::WorkPool().Run([self, list, destination, change, cancel] {
        std::optional<FileFinderView::PlannedTargets> plan;
        try {
            QStringList movable;
            for (const QString& p : PasteSources(list, cancel->Token()))
                if (p != destination && platform::ParentPath(p) != destination) movable << p;
            plan = FileFinderView::PlanTargets(FileFinderView::NodesForPaths(movable, cancel->Token()), destination, cancel->Token());
            if (cancel->IsCancelled()) plan.reset();
        } catch (const copyengine::OperationCancelled&) {
        }
        platform::PostToMain([self, plan, destination, change] {
            if (!self) return;
            FileFinderView& v = *self;
            if (v.CutPasteInPreparation == change) v.CutPasteInPreparation = -1;
            if (!plan) return;
            std::optional<std::vector<FileFinderView::TargetPair>> pairs;
            if (!plan->Pairs.empty()) {
                pairs = v.SettleConflicts(*plan, destination);
                // Cancel in the conflict prompt changes nothing, the clipboard included.
                if (!pairs) return;
            }
            // The cut is consumed by the paste that goes ahead: a second paste must not move
            // anything again. A clipboard that took something else meanwhile keeps it.
            auto& board = platform::Pasteboard::General();
            if (v.CutChangeCount == change) v.CutChangeCount = -1;
            if (board.ChangeCount() == change) board.Clear();
            if (pairs && !pairs->empty()) StartMove(v, *pairs, destination, FailureMessage("pasted"), QStringLiteral("Pasting"));
        });
    });
}

} // namespace

QStringList FileFinderView::GetClipboardFilePaths() const {
    return ExistingPaths(platform::Pasteboard::General().ReadFileUrls().paths, {});
}

void FileFinderView::PasteFromClipboard(bool right) {
    const QString destination = PaneFor(right).Folder;
    if (destination.isEmpty() || !platform::IsDirectory(destination)) return;
    auto& board = platform::Pasteboard::General();
    // Taken once, at little cost; the list is read in the operation's own task.
    const platform::Pasteboard::FileList list = board.TakeFileUrls();
    if (list.Empty()) return;
    const int64_t change = board.ChangeCount();
    // A cut is ours when the clipboard has not changed since, or marked by whoever cut it.
    if ((CutChangeCount >= 0 && change == CutChangeCount) || list.Cut()) {
        PasteCut(*this, list, destination, change);
        return;
    }

    // The title counts what the clipboard lists; the task drops what is gone or held by another item.
    const QString title = QStringLiteral("Copying ") + What(int(list.Count()), platform::FileName(list.First())) + QStringLiteral(" to ") +
                          Quoted(platform::FileName(destination)) + QStringLiteral("…");
    auto failures = std::make_shared<FailureList>();
    auto work = [list, destination, failures](const ProgressReporter& report, std::stop_token token, const std::function<bool()>& afterFile) {
        Cancellable([&] {
            copyengine::Progress p = MakeProgress(report, token, afterFile, failures);
            const QString prefix = QStringLiteral("Paste error: ");
            const QStringList paths = PasteSources(list, token);
            MeasureAll(p, paths, true);
            for (const QString& source : paths) {
                if (!NextItem(p)) break;
                if (!platform::Stat(source, false)) {
                    Fail(p, prefix, source, platform::ErrorText(ENOENT));
                    continue;
                }
                const QString target = copyengine::UniquePath(destination, platform::FileName(source));
                const QString refusal = copyengine::RefusalReason(source, target, {});
                if (!refusal.isEmpty()) { Fail(p, prefix, source, refusal); continue; }
                const qsizetype before = FailureCount(p);
                const auto result = copyengine::CopyItem(source, target, p);
                if (!result.complete) NoteIncomplete(p, before, source, prefix);
            }
        });
    };
    QPointer<FileFinderView> self(this);
    RunWithDelayedProgress(title, work, [self, right, failures] {
        if (self) {
            if (right) self->RefreshRight();
            else self->RefreshFilter();
        }
        ShowFailures(FailureMessage("pasted"), *failures, QStringLiteral("Pasting"));
    });
}
