// Copy, move, duplicate, paste and drop: conflicts settled before any work, then one run of
// the copy engine under the delayed progress panel, then the panes rescan.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "UI/FailureAlert.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/InSlices.h"
#include "platform/Dirent.h"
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

// The items of a request and how it treats them; filled by the task, read by the completion
// after the task has ended.
struct Request {
    std::vector<copyengine::Item> items;
    copyengine::ItemsRequest how;
};

// The work of a run: the engine takes the items several at once.
FileFinderView::FileOpWork ItemsWork(std::shared_ptr<Request> request, std::shared_ptr<FailureList> failures,
                                     std::function<void(std::stop_token)> gather = {}) {
    return [request, failures, gather](const FileFinderView::ProgressReporter& report, std::stop_token token, const std::function<bool()>& afterFile) {
        Cancellable([&] {
            if (gather) gather(token);
            copyengine::Progress p = MakeProgress(report, token, afterFile, failures);
            copyengine::TransferItems(request->items, request->how, p);
        });
    };
}

// destination/name, built in one piece: a paste makes a million.
QString TargetIn(const QString& destination, QStringView name) {
    const bool separate = !destination.endsWith(u'/');
    QString target(destination.size() + qsizetype(separate) + name.size(), Qt::Uninitialized);
    QChar* out = std::copy(destination.cbegin(), destination.cend(), target.data());
    if (separate) *out++ = u'/';
    std::copy(name.begin(), name.end(), out);
    return target;
}

// The same for the item at source.
QString TargetIn(const QString& destination, const QString& source) {
    const qsizetype slash = source.lastIndexOf(u'/');
    if (slash < 0 || slash + 1 >= source.size()) return platform::JoinPath(destination, platform::FileName(source));
    return TargetIn(destination, QStringView(source).sliced(slash + 1));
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

namespace {

// True when the folder holds no entry: then no name in it is taken, and none need be
// looked up. A folder that cannot be read is not known to be empty.
bool HoldsNothing(const QString& folder) {
    const platform::UniqueFd fd = platform::OpenDirectory(folder);
    if (!fd.valid()) return false;
    bool empty = true;
    const int err = platform::ReadNamesAt(fd.get(), 4096, [&empty](const char*, unsigned char) { return empty = false; });
    return err == 0 && empty;
}

// Where each of n sources goes in destination, and whether that name is taken there;
// sourceAt(i) gives the i-th source's path, kept(i, status) whether a source whose name is
// taken stays in the plan.
template <class SourceAt, class Kept>
FileFinderView::PlannedTargets PlanInto(size_t n, const SourceAt& sourceAt, const QString& destination, std::stop_token stop, const Kept& kept) {
    FileFinderView::PlannedTargets plan;
    plan.Pairs.resize(n);
    std::vector<char> taken(n, 0);   // one per place: the slices write side by side
    std::vector<char> gone;
    if (HoldsNothing(destination)) {
        for (size_t i = 0; i < n; ++i) {
            if (i % kStopCheckEvery == 0 && stop.stop_requested()) return {};
            const QString& source = sourceAt(i);
            plan.Pairs[i] = {source, TargetIn(destination, source), false};
        }
    } else {
        gone.assign(n, 0);
        const bool whole = platform::EachWithStatus(n, stop, [&](platform::StatusInFolders& status, size_t i) {
            const QString& source = sourceAt(i);
            QString target = TargetIn(destination, source);
            taken[i] = status.Of(target, false).has_value();
            gone[i] = taken[i] && !kept(i);
            plan.Pairs[i] = {source, std::move(target), false};
        });
        if (!whole) return {};
    }
    plan.Taken.assign(taken.begin(), taken.end());
    if (std::find(gone.begin(), gone.end(), 1) != gone.end()) {
        size_t to = 0;
        for (size_t i = 0; i < n; ++i) {
            if (gone[i]) continue;
            plan.Pairs[to] = std::move(plan.Pairs[i]);
            plan.Taken[to++] = plan.Taken[i];
        }
        plan.Pairs.resize(to);
        plan.Taken.resize(to);
    }
    return plan;
}

} // namespace

FileFinderView::PlannedTargets FileFinderView::PlanTargets(const NodeList& rows, const QString& destination, std::stop_token stop) {
    return PlanInto(rows.size(), [&](size_t i) -> const QString& { return rows[i]->Path(); }, destination, stop, [](size_t) { return true; });
}

FileFinderView::PlannedTargets FileFinderView::PlanTargets(const QStringList& paths, const QString& destination, std::stop_token stop) {
    // A source that is gone is left to the run, which leaves it out; only where its name is
    // taken is it looked at here, so that the prompt names no item that is not there.
    return PlanInto(
        size_t(paths.size()), [&](size_t i) -> const QString& { return paths[qsizetype(i)]; }, destination, stop,
        [&](size_t i) { return platform::Stat(paths[qsizetype(i)], false).has_value(); });
}

std::optional<std::vector<FileFinderView::TargetPair>> FileFinderView::SettleConflicts(PlannedTargets plan, const QString& destination) {
    std::vector<const QString*> conflicts;
    for (size_t i = 0; i < plan.Pairs.size(); ++i)
        if (plan.Taken[i]) conflicts.push_back(&plan.Pairs[i].Source);
    if (conflicts.empty()) return std::move(plan.Pairs);

    const QString destName = platform::FileName(destination);
    const int n = int(conflicts.size());
    const QString title = n == 1
        ? QStringLiteral("An item named ") + Quoted(platform::FileName(*conflicts[0])) + QStringLiteral(" already exists in ") + Quoted(destName)
        : QString::number(n) + QStringLiteral(" items already exist in ") + Quoted(destName);
    const QString explanation = QStringLiteral("Keep Both keeps the existing items and adds the new ones with a ") + Quoted(QStringLiteral("copy")) +
                                QStringLiteral(" name. Replace overwrites the existing items.");
    QString message = explanation;
    if (n > 1) {
        QStringList lines;
        for (int i = 0; i < qMin(n, 5); ++i) lines << QStringLiteral("• ") + platform::FileName(*conflicts[size_t(i)]);
        if (n > 5) lines << QStringLiteral("… and %1 more").arg(n - 5);
        message = lines.join(u'\n') + QStringLiteral("\n\n") + explanation;
    }

    const ConflictChoice choice = ShowConflictPrompt(title, message);
    std::vector<TargetPair> result;
    for (size_t i = 0; i < plan.Pairs.size(); ++i) {
        TargetPair& p = plan.Pairs[i];
        const bool taken = plan.Taken[i];
        switch (choice) {
        case ConflictChoice::KeepBoth:
            // The run names them, each in its open folder, in item order: two rows of one
            // name get two names, and nothing is looked up here on the window's thread.
            p.FreeName = true;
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

namespace {
QString TransferTitle(const QString& verb, const std::vector<FileFinderView::TargetPair>& pairs, const QString& destination) {
    return verb + What(int(pairs.size()), platform::FileName(pairs.front().Source)) + QStringLiteral(" to ") +
           Quoted(platform::FileName(destination)) + QStringLiteral("…");
}

// The items of resolved pairs, in their order. skipMissing: a source found gone is left out.
std::shared_ptr<Request> PairsRequest(const std::vector<FileFinderView::TargetPair>& pairs, bool move, const QString& logPrefix,
                                      bool skipMissing = false) {
    auto request = std::make_shared<Request>();
    request->items.reserve(pairs.size());
    for (const auto& pair : pairs) request->items.push_back({pair.Source, pair.Target, pair.Replace ? Existing::Replace : Existing::KeepBoth, {}});
    request->how.move = move;
    request->how.skipMissing = skipMissing;
    request->how.freeNames = !pairs.empty() && pairs.front().FreeName;
    request->how.logPrefix = logPrefix;
    return request;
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

// Starts the run of resolved move pairs; message heads the failure alert.
void StartMove(FileFinderView& view, const std::vector<FileFinderView::TargetPair>& pairs, const QString& destination,
               const QString& message, const QString& gerund, bool skipMissing = false) {
    auto failures = std::make_shared<FailureList>();
    auto request = PairsRequest(pairs, true, QStringLiteral("Move error: "), skipMissing);
    view.RunWithDelayedProgress(TransferTitle(QStringLiteral("Moving "), pairs, destination), ItemsWork(request, failures),
                                Finish(&view, failures, message, gerund, [request](FileFinderView& v) {
                                    // Every item that arrived whole and left its place, in item order;
                                    // a merge by what it brought, so undo leaves the folder's own entries.
                                    std::vector<std::pair<QString, QString>> moved;
                                    for (const copyengine::Item& item : request->items) {
                                        const copyengine::CopyResult& r = item.result;
                                        if (!r.complete || r.sourceLeft) continue;
                                        if (r.merged) moved.insert(moved.end(), r.brought.begin(), r.brought.end());
                                        else moved.emplace_back(item.source, r.target);
                                    }
                                    if (!moved.empty()) v.LastFileOperation = FileFinderView::FileOperationRecord{std::move(moved), false};
                                }));
}
} // namespace

namespace {
// A copy or move of rows: the items, whether their names are taken and where each goes are
// found in a task of their own, as they read the disk item by item; then, back here, the
// conflict prompt and the run. planned makes the plan in that task.
void PlanThenRun(FileFinderView& view, std::function<FileFinderView::PlannedTargets(std::stop_token)> planned, const QString& destination,
                 std::function<void(FileFinderView&, const std::vector<FileFinderView::TargetPair>&, const QString&)> start) {
    auto cancel = std::make_shared<platform::CancellationSource>();   // quit stops the preparation
    QPointer<FileFinderView> self(&view);
    platform::WorkPool().Run([self, planned, destination, start, cancel] {
        auto plan = std::make_shared<FileFinderView::PlannedTargets>(planned(cancel->Token()));
        if (cancel->IsCancelled()) return;
        platform::PostToMain([self, plan, destination, start] {
            if (!self || plan->Pairs.empty()) return;
            const auto pairs = self->SettleConflicts(std::move(*plan), destination);
            if (pairs && !pairs->empty()) start(*self, *pairs, destination);
        });
    });
}

void StartCopy(FileFinderView& view, const std::vector<FileFinderView::TargetPair>& pairs, const QString& destination,
               bool skipMissing = false) {
    auto failures = std::make_shared<FailureList>();
    view.RunWithDelayedProgress(TransferTitle(QStringLiteral("Copying "), pairs, destination),
                                ItemsWork(PairsRequest(pairs, false, QStringLiteral("Copy error: "), skipMissing), failures),
                                Finish(&view, failures, FailureMessage("copied"), QStringLiteral("Copying")));
}

void StartMoveOfRows(FileFinderView& view, const std::vector<FileFinderView::TargetPair>& pairs, const QString& destination,
                     bool skipMissing = false) {
    StartMove(view, pairs, destination, FailureMessage("moved"), QStringLiteral("Moving"), skipMissing);
}

// The plan for rows: each once, without those another holds, and where each goes.
std::function<FileFinderView::PlannedTargets(std::stop_token)> RowsPlan(std::function<FileFinderView::NodeList(std::stop_token)> rows,
                                                                         const QString& destination) {
    return [rows, destination](std::stop_token token) {
        return FileFinderView::PlanTargets(FileFinderView::OutermostItems(rows(token), token), destination, token);
    };
}
} // namespace

void FileFinderView::CopyNodesTo(const NodeList& rows, const QString& destination) {
    if (destination.isEmpty() || rows.empty()) return;
    PlanThenRun(*this, RowsPlan([rows](std::stop_token) { return rows; }, destination), destination,
                [](FileFinderView& v, const std::vector<TargetPair>& pairs, const QString& to) { StartCopy(v, pairs, to); });
}

void FileFinderView::MoveNodesTo(const NodeList& rows, const QString& destination) {
    if (destination.isEmpty() || rows.empty()) return;
    PlanThenRun(*this, RowsPlan([rows](std::stop_token) { return rows; }, destination), destination,
                [](FileFinderView& v, const std::vector<TargetPair>& pairs, const QString& to) { StartMoveOfRows(v, pairs, to); });
}

void FileFinderView::DuplicateItems(const NodeList& requested) {
    if (requested.empty()) return;
    // The title counts what was picked: which of it another picked item holds is the task's
    // to find, as it reads the disk.
    const QString title = QStringLiteral("Duplicating ") + What(int(requested.size()), requested.front()->Info.Name().toString()) + QStringLiteral("…");
    auto failures = std::make_shared<FailureList>();
    auto request = std::make_shared<Request>();
    request->how.freeNames = true;   // duplicates of one name get successive names, in item order
    request->how.logPrefix = QStringLiteral("Duplicate error: ");
    auto gather = [requested, request](std::stop_token token) {
        const NodeList rows = OutermostItems(requested, token);
        if (token.stop_requested()) throw copyengine::OperationCancelled();
        // In slices side by side, each item in its place: the rows lie all over memory.
        request->items.resize(rows.size());
        platform::InSlices(rows.size(), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                copyengine::Item& item = request->items[i];
                item.source = item.target = rows[i]->Path();
            }
        });
    };
    RunWithDelayedProgress(title, ItemsWork(request, failures, gather),
                           Finish(this, failures, FailureMessage("duplicated"), QStringLiteral("Duplicating")));
}

FileFinderView::NodeList FileFinderView::NodesForPaths(const QStringList& paths, std::stop_token stop) {
    NodeList nodes(size_t(paths.size()));   // a place per path, empty where nothing is
    const bool whole = platform::EachWithStatus(nodes.size(), stop, [&](platform::StatusInFolders& status, size_t i) {
        const QString& path = paths[qsizetype(i)];
        const auto st = status.Of(path, true);
        const auto own = st ? st : status.Of(path, false);
        if (own) nodes[i] = std::make_shared<const FsNode>(FileEntry(path, own->isDir, own->size, own->mtime), false);
    });
    if (!whole) return {};
    std::erase(nodes, nullptr);
    return nodes;
}

void FileFinderView::HandleDrop(const QStringList& paths, const QString& destination, bool move, bool outermost) {
    if (paths.isEmpty() || destination.isEmpty() || !platform::IsDirectory(destination)) return;
    auto start = [move, outermost](FileFinderView& v, const std::vector<TargetPair>& pairs, const QString& to) {
        if (move) StartMoveOfRows(v, pairs, to, outermost);
        else StartCopy(v, pairs, to, outermost);
    };
    // The rows of one folder, each once (a drag out of a pane): the run itself leaves out a
    // path that is gone, as it looks at each item. Any other list: what of it exists is read
    // in the task, with the rest of the plan.
    if (outermost)
        PlanThenRun(*this, [paths, destination](std::stop_token token) { return PlanTargets(paths, destination, token); }, destination, start);
    else
        PlanThenRun(*this, RowsPlan([paths](std::stop_token token) { return NodesForPaths(paths, token); }, destination), destination, start);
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

// What a paste acts on, worked out in its own task: the clipboard's paths, each item once
// and without those another of them holds. Those that are gone are left out later, as the
// items are looked at in their folders. Raises cancellation.
QStringList PasteSources(const platform::Pasteboard::FileList& list, std::stop_token stop) {
    const platform::Pasteboard::Files files = list.Read(stop);
    if (files.outermost) {
        if (stop.stop_requested()) throw copyengine::OperationCancelled();
        return files.paths;
    }
    QStringList listed = files.paths;
    listed.removeAll(QString());
    QStringList kept = FileFinderView::OutermostItems(listed, stop);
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
    auto request = std::make_shared<Request>();
    request->how.freeNames = true;
    request->how.skipMissing = true;
    request->how.logPrefix = QStringLiteral("Paste error: ");
    request->how.into = destination;   // the run makes each target as it looks at its item
    auto gather = [list, request](std::stop_token token) {
        const QStringList paths = PasteSources(list, token);
        request->items.reserve(size_t(paths.size()));
        for (const QString& path : paths) request->items.push_back({path, {}, Existing::KeepBoth, {}});
    };
    QPointer<FileFinderView> self(this);
    RunWithDelayedProgress(title, ItemsWork(request, failures, gather), [self, right, failures] {
        if (self) {
            if (right) self->RefreshRight();
            else self->RefreshFilter();
        }
        ShowFailures(FailureMessage("pasted"), *failures, QStringLiteral("Pasting"));
    });
}
