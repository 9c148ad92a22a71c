// The go-to prompt's background work: the typed folder's listing, the walks that collect deep
// candidates, and the pruning of extra folders that no longer exist.
#include "UI/FileFinderView/GoToFolderPrompt.h"

#include <QPointer>
#include <QSet>
#include <deque>
#include <dirent.h>
#include <sys/stat.h>

#include "Services/Settings.h"
#include "platform/Dispatch.h"
#include "platform/Path.h"
#include "platform/Volumes.h"

using Prompt = FileFinderView::GoToFolderPrompt;

namespace {

struct Listed {
    QString name;
    bool isDir;   // links to folders included
    bool isLink;
};

// One folder's entries in listing order; false when it cannot be opened or read.
bool ListFolder(const QString& folder, bool includeFiles, std::vector<Listed>& out) {
    platform::UniqueFd fd = platform::OpenDirectory(folder);
    if (!fd.valid()) return false;
    return platform::ForEachDirectoryEntryAt(fd.get(), [&](const char* name, unsigned char type) {
        bool isLink = type == DT_LNK;
        bool isDir = type == DT_DIR;
        if (type == DT_UNKNOWN) {
            const auto st = platform::StatAt(fd.get(), name, false);
            if (!st) return;
            isLink = S_ISLNK(st->mode);
            isDir = st->isDir;
        }
        if (isLink) {
            // Followed only to learn whether it names a folder; a dangling link is a file.
            const auto target = platform::StatAt(fd.get(), name, true);
            isDir = target && target->isDir;
        }
        if (!isDir && !includeFiles) return;
        out.push_back({platform::DecodePath(std::string_view(name)), isDir, isLink});
    });
}

} // namespace

QStringList Prompt::EnumerateDir(const QString& folder, bool includeFiles) {
    std::vector<Listed> listed;
    QStringList paths;
    if (!ListFolder(folder, includeFiles, listed)) return paths;
    paths.reserve(qsizetype(listed.size()));
    for (const Listed& e : listed) paths << platform::JoinPath(folder, e.name);
    return paths;
}

std::vector<Prompt::DeepCandidate> Prompt::WalkRoot(const WalkRootSpec& root, bool showHidden, bool fileMode, const QString& home,
                                                    int cap, std::stop_token stop) {
    if (cap <= 0) cap = fileMode ? kFileWalkCap : kFolderWalkCap;
    struct Queued {
        QString folder, relative;
        int depth;
    };
    std::vector<DeepCandidate> results;
    QSet<QString> seen;
    std::deque<Queued> queue{{root.Root, root.Prefix, 0}};
    const bool homeRoot = root.Root == home;
    std::vector<Listed> listed;
    while (!queue.empty() && int(results.size()) < cap) {
        if (stop.stop_requested()) break;
        const Queued current = std::move(queue.front());
        queue.pop_front();
        listed.clear();
        // An unreadable folder is skipped; the rest of the walk goes on.
        if (!ListFolder(current.folder, fileMode, listed)) continue;
        for (const Listed& e : listed) {
            if (!showHidden && e.name.startsWith(u'.')) continue;
            if (homeRoot && current.depth == 0 && e.name == u"Library") continue;
            QString full = platform::JoinPath(current.folder, e.name);
            if (seen.contains(full)) continue;
            seen.insert(full);
            QString relative = current.relative.isEmpty() ? e.name : current.relative + u'/' + e.name;
            // Links are offered but never entered: no loops, no detours into other trees.
            if (e.isDir && !e.isLink && current.depth + 1 < root.DepthLimit) queue.push_back({full, relative, current.depth + 1});
            results.push_back({std::move(full), std::move(relative)});
            if (int(results.size()) >= cap) break;
        }
    }
    return results;
}

std::vector<Prompt::WalkRootSpec> Prompt::WalkRoots(const QString& currentFolder, const QString& home) {
    std::vector<WalkRootSpec> roots;
    if (!currentFolder.isEmpty()) roots.push_back({currentFolder, QString(), 4});
    if (currentFolder != home) roots.push_back({home, QString(), 4});
    roots.push_back({QStringLiteral("/"), QString(), 1});
    return roots;
}

namespace {

// Runs one walk and hands its result to the prompt, if the prompt is still there when it arrives.
void RunWalk(const QPointer<Prompt>& prompt, const Prompt::WalkRootSpec& root, bool showHidden, bool fileMode, const QString& home) {
    platform::WalkPool().Run([prompt, root, showHidden, fileMode, home] {
        std::vector<Prompt::DeepCandidate> found;
        try {
            // The prompt never cancels its walks; only quitting does.
            platform::CancellationSource quitOnly;
            found = Prompt::WalkRoot(root, showHidden, fileMode, home, 0, quitOnly.Token());
        } catch (...) {
            return;
        }
        if (found.empty()) return;
        platform::PostToMain([prompt, found = std::move(found)]() mutable {
            if (Prompt* p = prompt.data()) p->DeliverDeepCandidates(std::move(found));
        });
    });
}

} // namespace

void Prompt::StartDeepScan() {
    const bool showHidden = Settings::ShowHiddenFiles();
    const QString home = HomeFolder();
    const QPointer<Prompt> self(this);
    const bool fileMode = FileMode;
    for (const WalkRootSpec& root : WalkRoots(CurrentFolder, home)) RunWalk(self, root, showHidden, fileMode, home);
    // The mounted volumes (the boot volume is walked as "/" already).
    platform::WalkPool().Run([self, showHidden, fileMode, home] {
        std::vector<DeepCandidate> volumes;
        std::vector<WalkRootSpec> roots;
        try {
            for (const platform::Volume& v : platform::MountedVolumes()) {
                if (v.path == u"/") continue;
                const auto st = platform::Stat(v.path, false);
                if (!st || !st->isDir) continue;
                const QString relative = QStringLiteral("Volumes/") + platform::FileName(v.path);
                volumes.push_back({v.path, relative});
                roots.push_back({v.path, relative, platform::IsNetworkPath(v.path) ? 2 : 3});
            }
        } catch (...) {
            return;
        }
        if (!volumes.empty())
            platform::PostToMain([self, volumes = std::move(volumes)]() mutable {
                if (Prompt* p = self.data()) p->DeliverDeepCandidates(std::move(volumes));
            });
        for (const WalkRootSpec& root : roots) RunWalk(self, root, showHidden, fileMode, home);
    });
}

void Prompt::DeliverDeepCandidates(std::vector<DeepCandidate> list) {
    if (list.empty()) return;
    if (!DeepCandidates) DeepCandidates.emplace();
    DeepCandidates->insert(DeepCandidates->end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    RefreshSuggestions();
}

void Prompt::PruneMissingExtrasAsync() {
    const QPointer<Prompt> self(this);
    // Quick checks: kept off the walk pool, where they would wait behind whole walks.
    platform::ScanPool().Run([self, extras = Extras] {
        QStringList kept;
        for (const QString& folder : extras)
            if (platform::IsDirectory(folder)) kept << folder;
        if (kept.size() == extras.size()) return;
        platform::PostToMain([self, kept] {
            if (Prompt* p = self.data()) {
                p->Extras = kept;
                p->RefreshSuggestions();
            }
        });
    });
}

void Prompt::StartListing(const QString& parent) {
    PendingListingParent = parent;
    const QPointer<Prompt> self(this);
    // One folder's listing, like a pane's scan; never queued behind the walks.
    platform::ScanPool().Run([self, parent, fileMode = FileMode] {
        QStringList entries = EnumerateDir(parent, fileMode);
        platform::PostToMain([self, parent, entries = std::move(entries)] {
            Prompt* p = self.data();
            if (!p) return;
            const QString text = p->InputText();
            const auto [parentNow, partialNow] = SplitParentPartial(text, p->CurrentFolder, HomeFolder());
            // A late answer for a folder no longer asked for must not replace the cache: the
            // folder being typed would then never be listed again.
            if (parent != parentNow && parent != p->PendingListingParent) return;
            p->ListingParent = parent;
            p->ListingEntries = entries;
            if (parentNow != parent) return;
            std::vector<Scored> matches = InMemoryMatches(text, p->Extras, p->DeepCandidates);
            const std::vector<Scored> listed = ScoreEntries(entries, partialNow, Settings::ShowHiddenFiles());
            matches.insert(matches.end(), listed.begin(), listed.end());
            p->Publish(matches);
        });
    });
}
