// Compress to zip: the archive name prompt and the run of the zip tool on the work pool,
// with a progress panel once it has taken 0.8 s.
#include <QPointer>
#include <QTimer>
#include <cerrno>

#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOpProgressPanel.h"
#include "UI/FileFinderView/FsNode.h"
#include "UI/FileFinderView/NamePrompt.h"
#include "UI/FailureAlert.h"
#include "platform/ArchiveTool.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Rename.h"
#include "platform/Text.h"
#include "platform/Timing.h"

namespace {

// One compression, shared by the main thread and its task (which reads only `cancel`).
struct ZipRun {
    QPointer<QWidget> window;
    QString message;
    QPointer<QTimer> delay;
    std::unique_ptr<FileFinderView::FileOpProgressPanel> panel;
    platform::CancellationSource cancel;
};

// A name without its extension; a name that is all extension (".profile") keeps itself.
QString BaseName(const QString& name) {
    const int base = FileFinderView::NameBaseLength(name, false);
    return base > 0 ? name.left(base) : name;
}

} // namespace

QString FileFinderView::ZipArchiveName(const NodeList& nodes, const QString& name) {
    if (!name.isEmpty()) return name;
    if (nodes.size() == 1) return platform::FitName(BaseName(nodes.front()->Info.Name().toString()), QStringLiteral(".zip"));
    return QStringLiteral("Archive.zip");
}

QString FileFinderView::UniqueZipPath(const QString& folder, const QString& name) {
    // Any entry takes a name, a folder or a dangling link too: the archive never replaces one.
    const QString candidate = platform::JoinPath(folder, name);
    if (!platform::Stat(candidate, false)) return candidate;
    const QString base = BaseName(name);
    for (int n = 2;; ++n) {
        const QString path = platform::JoinPath(folder, platform::FitName(base, u' ' + QString::number(n) + QStringLiteral(".zip")));
        if (!platform::Stat(path, false)) return path;
    }
}

void FileFinderView::PromptZipNameAndCompress(const NodeList& nodes, bool right) {
    // Characters 0 to 7 cover "Archive"; the range is fixed, not taken from the text.
    const auto typed = nameprompt::Ask(QStringLiteral("Name the Compressed File"), {}, QStringLiteral("Compress"),
                                       {QStringLiteral("Archive.zip"), 280, 0, 7});
    if (!typed) return;
    QString name = typed->isEmpty() ? QStringLiteral("Archive") : *typed;
    if (!platform::EndsWithOrdinalIgnoreCase(name, u".zip")) name += QStringLiteral(".zip");
    QString reason = platform::InvalidNameReason(name);
    // A typed name is the person's own: refused, not shortened, when it cannot fit.
    if (reason.isEmpty() && platform::EncodePath(name)->size() > platform::kNameMax) reason = platform::ErrorText(ENAMETOOLONG);
    if (!reason.isEmpty()) {
        nameprompt::ShowFailure(QStringLiteral("Compress Failed"), reason);
        return;
    }
    CompressToZip(nodes, right, name);
}

void FileFinderView::CompressToZip(const NodeList& nodes, bool right, const QString& name) {
    const QString folder = PaneFor(right).Folder;
    if (folder.isEmpty()) return;
    NodeList items;
    for (const auto& node : nodes)
        if (node && !node->IsParentLink) items.push_back(node);
    if (items.empty()) return;

    const QString fileName = ZipArchiveName(items, name);
    const QString archive = UniqueZipPath(folder, fileName);
    // One item is archived from its own folder; several from the pane's folder, so rows of
    // expanded subfolders keep their subfolder inside the archive. Which items those are
    // (none held by another) is worked out by the task: it reads the disk.
    const bool single = items.size() == 1;
    const QString workdir = single ? platform::ParentPath(items.front()->Path()) : folder;

    auto run = std::make_shared<ZipRun>();
    run->window = ProgressWindow();
    run->message = QStringLiteral("Compressing to \"") + platform::FileName(archive) + QStringLiteral("\"…");
    const std::weak_ptr<ZipRun> weak = run;
    auto* delay = new QTimer(this);
    delay->setSingleShot(true);
    delay->setInterval(platform::timing::Ms(platform::timing::kZipProgressDelay));
    run->delay = delay;
    connect(delay, &QTimer::timeout, this, [weak] {
        auto r = weak.lock();
        if (!r || !r->window) return;
        r->panel = std::make_unique<FileOpProgressPanel>(r->message, r->window, [weak] {
            if (auto s = weak.lock()) s->cancel.Cancel();
        });
    });
    delay->start();

    QPointer<FileFinderView> self(this);
    platform::WorkPool().Run([self, run, items, single, workdir, folder, fileName, archive, right] {
        // Quitting waits a moment for this, so a cancelled run can remove its temporary archive.
        platform::OperationGuard inFlight;
        QStringList names;
        if (single) {
            names << platform::FileName(items.front()->Path());
        } else {
            const QString prefix = platform::JoinPath(folder, QString());
            for (const auto& node : OutermostItems(items, run->cancel.Token()))
                names << (node->Path().startsWith(prefix) ? node->Path().mid(prefix.size()) : node->Path());
        }
        bool first = true;
        // The name chosen up front, then the next free one if it was taken meanwhile.
        auto nextTarget = [&] {
            if (first) { first = false; return archive; }
            return UniqueZipPath(folder, fileName);
        };
        platform::ZipOutcome outcome;
        outcome.cancelled = run->cancel.IsCancelled();
        if (!outcome.cancelled) outcome = platform::CreateZip(workdir, names, folder, nextTarget, run->cancel.Token());
        if (!outcome.ok && !outcome.cancelled) {
            // No archive, and the person learns why (zip's own words when it gave some).
            platform::Log(QStringLiteral("Zip error: ") + archive + QStringLiteral(": ") + outcome.error);
            FailureList failures;
            failures.Add(platform::FileName(archive), outcome.error);
            ShowFailures(QStringLiteral("Some items couldn't be compressed."), failures);
        }
        platform::PostToMain([self, run, outcome, right] {
            // The timer goes first, so no panel can appear after the work has ended.
            if (run->delay) {
                run->delay->stop();
                run->delay->deleteLater();
            }
            if (run->panel) run->panel->Dismiss();
            run->panel.reset();
            if (!self || !outcome.ok) return;
            self->PendingSelectPath = outcome.archive;
            self->PendingSelectRight = right;
            self->Rescan(right);
        });
    });
}
