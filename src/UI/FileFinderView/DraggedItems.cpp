#include "UI/FileFinderView/DraggedItems.h"

#include <QMimeData>
#include <QUrl>
#include <climits>
#include <cstdlib>

#include "platform/InSlices.h"
#include "platform/Dispatch.h"
#include "platform/Pasteboard.h"
#include "platform/Path.h"

namespace {

QString TrimSeparator(QString p) {
    while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    return p;
}

std::optional<DraggedItems::FileId> IdOf(const QString& path) {
    const auto st = platform::Stat(path);
    if (!st) return std::nullopt;
    return DraggedItems::FileId{st->dev, st->ino};
}

std::optional<QString> RealPath(const QString& path) {
    auto encoded = platform::EncodePath(path);
    if (!encoded) return std::nullopt;
    char* resolved = ::realpath(encoded->c_str(), nullptr);
    if (!resolved) return std::nullopt;
    QString out = platform::DecodePath(std::string_view(resolved));
    std::free(resolved);
    return out;
}

QStringList PathsIn(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls) {
        auto path = platform::PathFromFileUrl(url);
        if (path && !path->isEmpty()) paths.push_back(*path);
    }
    return paths;
}

QList<QUrl> UrlsOf(const QMimeData* data) { return data && data->hasUrls() ? data->urls() : QList<QUrl>(); }

} // namespace

QStringList DraggedItems::PathsOf(const QMimeData* data) { return PathsIn(UrlsOf(data)); }

DraggedItems::DraggedItems(const QStringList& paths) : facts_(ReadFacts(paths)) {}

DraggedItems::~DraggedItems() { stop_.request_stop(); }

std::shared_ptr<DraggedItems> DraggedItems::Read(const QMimeData* data, std::function<void()> ready) {
    std::shared_ptr<DraggedItems> items(new DraggedItems());
    items->data_ = data;
    // A drag out of our own panes carries its paths, listed on a thread of their own: the
    // reading takes them from there, with no URL to decode.
    std::optional<platform::Pasteboard::FileList> own = platform::Pasteboard::OwnFileList(data);
    // The URLs are the data's own, shared: taking them costs no parsing.
    const QList<QUrl> urls = own ? QList<QUrl>() : UrlsOf(data);
    if ((own ? own->Count() : urls.size()) <= kReadAtOnce) {
        // A short list of ours is listed in a moment: waited for here.
        items->facts_ = ReadFacts(own ? own->Read().paths : PathsIn(urls));
        return items;
    }
    std::weak_ptr<DraggedItems> weak = items;
    platform::WorkPool().Run([own = std::move(own), urls, stop = items->stop_.get_token(), weak, ready = std::move(ready)] {
        std::shared_ptr<const Facts> facts;
        if (own) {
            // A drag that ends meanwhile ends the wait for its list.
            const platform::Pasteboard::Files files = own->Read(stop);
            if (stop.stop_requested()) return;
            facts = ReadFacts(files.paths, stop);
        } else {
            facts = ReadFacts(PathsIn(urls), stop);
        }
        if (!facts) return;
        // The reading belongs to whoever still holds it; a drag that ended drops it.
        platform::PostToMain([weak, facts, ready] {
            const std::shared_ptr<DraggedItems> items = weak.lock();
            if (!items) return;
            items->facts_ = facts;
            if (ready) ready();
        });
    });
    return items;
}

const QStringList& DraggedItems::Paths() const {
    static const QStringList none;
    return facts_ ? facts_->paths : none;
}

std::shared_ptr<const DraggedItems::Facts> DraggedItems::ReadFacts(const QStringList& paths, std::stop_token stop) {
    auto facts = std::make_shared<Facts>();
    facts->paths = paths;
    // The status reads, a slow part of a big drag, side by side, each in its open folder; the
    // sets after them in order. Only a folder can hold the target, so only those that are not
    // plain files are kept.
    std::vector<std::optional<FileId>> ids(size_t(paths.size()));
    const bool stopped = !platform::EachWithStatus(ids.size(), stop, [&](platform::StatusInFolders& status, size_t i) {
        if (const auto st = status.Of(paths[qsizetype(i)], true); st && !st->isRegular) ids[i] = FileId{st->dev, st->ino};
    });
    if (stopped) return nullptr;
    // The rows of one folder, each once: none holds or repeats another.
    facts->outermost = platform::InOneFolder(size_t(paths.size()), [&](size_t i) -> const QString& { return paths[qsizetype(i)]; }, stop) ==
                       platform::OneFolder::EachOnce;
    facts->items.reserve(paths.size());
    QString lastParent;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (i % 1024 == 0 && stop.stop_requested()) return nullptr;
        const QString p = TrimSeparator(paths[i]);
        facts->items.insert(p);
        // Items of one folder come together: its parent is looked up once.
        const QStringView parentView = platform::ParentView(p);
        if (parentView != lastParent) {
            QString parent = parentView.toString();
            if (!facts->parents.contains(parent)) {
                facts->parents.insert(parent);
                if (const auto id = IdOf(parent)) facts->parentIds.insert(*id);
            }
            lastParent = std::move(parent);
        }
        if (const auto& id = ids[size_t(i)]) facts->itemIds.insert(*id);
    }
    return facts;
}

bool DraggedItems::Refuses(const QString& destination) const {
    if (!facts_) return true;
    const QString dest = TrimSeparator(destination);
    const auto known = refused_.constFind(dest);
    if (known != refused_.cend()) return *known;
    const bool refused = Decide(dest);
    refused_.insert(dest, refused);
    return refused;
}

bool DraggedItems::Decide(const QString& dest) const {
    const Facts& f = *facts_;
    // The folder they already lie in; themselves, or a folder inside one of them. Exact:
    // names that differ in case are other folders here.
    if (f.parents.contains(dest)) return true;
    for (QString folder = dest; !folder.isEmpty(); folder = TrimSeparator(platform::ParentPath(folder)))
        if (f.items.contains(folder)) return true;
    // The same folders under other paths (a link, a bind mount, a file system that folds
    // case) are known by device and inode: the destination and every folder above its real path.
    if (const std::optional<QString> realDest = RealPath(dest))
        for (QString folder = *realDest; !folder.isEmpty(); folder = platform::ParentPath(folder))
            if (const auto id = IdOf(folder); id && f.itemIds.count(*id)) return true;
    if (const auto destId = IdOf(dest); destId && f.parentIds.count(*destId)) return true;
    return false;
}
