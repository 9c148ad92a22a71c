// The items one request acts on. Each listed path is known by where it really is: its folder
// with links resolved, its own name kept, so a listed link stays the link and holds nothing,
// while an entry seen through a link (a listed one, or one inside a listed folder) is the
// entry the link leads to. A folder holds only what is really inside it; an item listed
// twice, under any spelling, counts once. Names are compared byte for byte (a Linux name is
// case-sensitive).
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Path.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// Rows and clipboard paths are normal already; only a path that is not pays for the rewrite.
QString Normal(const QString& path) { return platform::IsLexicallyNormal(path) ? path : platform::LexicallyNormalPath(path); }

// Folders with their links resolved, each looked up once; a folder that cannot be resolved
// (gone, unreadable, too long) stands for itself.
class RealFolders {
public:
    const QString& Of(const QString& folder) {
        if (folder == lastFolder_) return lastReal_;
        auto it = cache_.constFind(folder);
        if (it == cache_.constEnd()) it = cache_.insert(folder, Resolve(folder));
        lastFolder_ = folder;
        lastReal_ = *it;
        return lastReal_;
    }

private:
    static QString Resolve(const QString& folder) {
        const auto bytes = platform::EncodePath(folder);
        char* real = bytes ? ::realpath(bytes->c_str(), nullptr) : nullptr;
        if (!real) return folder;
        QString resolved = platform::DecodePath(std::string_view(real));
        std::free(real);
        return resolved == folder ? folder : resolved;   // shares the text when nothing changed
    }
    QHash<QString, QString> cache_;
    QString lastFolder_, lastReal_;
};

// The path of the entry itself: its folder resolved, its name kept.
QString RealPath(const QString& normal, RealFolders& folders) {
    if (normal.size() <= 1) return normal;
    const qsizetype slash = normal.lastIndexOf(u'/');
    const QString folder = slash == 0 ? QStringLiteral("/") : normal.left(slash);
    const QString& real = folders.Of(folder);
    if (real == folder) return normal;
    return platform::JoinPath(real, QStringView(normal).mid(slash + 1).toString());
}

// Listed paths, each with the position it was first listed at, and whether one of them is
// a folder above a given path. Nothing shorter than the shortest listed path can be listed,
// so for the rows of one folder only their own levels below it are looked up.
class Listed {
public:
    void Add(const QString& path, qsizetype position) {
        if (!first_.contains(path)) first_.insert(path, position);
        shortest_ = std::min(shortest_, path.size());
    }
    qsizetype FirstPosition(const QString& path) const { return first_.value(path, -1); }
    bool HoldsSomethingAbove(const QString& path) const {
        for (qsizetype slash = path.lastIndexOf(u'/'); slash >= shortest_ && slash > 0; slash = path.lastIndexOf(u'/', slash - 1))
            if (first_.contains(path.left(slash))) return true;
        return path.size() > 1 && shortest_ <= 1 && first_.contains(QStringLiteral("/"));
    }
    void Reserve(qsizetype n) { first_.reserve(n); }

private:
    QHash<QString, qsizetype> first_;
    qsizetype shortest_ = std::numeric_limits<qsizetype>::max();
};

// Long lists look at stop this often.
constexpr size_t kStopCheckEvery = 4096;

// The usual request: every item a normal path in one folder. None can hold another, and
// all share that folder's real path, so an item is dropped only when its name came before;
// no folder is resolved. Anything else: nothing, and the general way decides.
template <class List, class PathOf>
std::optional<List> OfOneFolder(const List& items, PathOf pathOf, std::stop_token stop) {
    switch (platform::InOneFolder(size_t(items.size()), [&](size_t i) -> const QString& { return pathOf(items[qsizetype(i)]); }, stop)) {
    case platform::OneFolder::EachOnce: return items;
    case platform::OneFolder::Repeats: break;
    case platform::OneFolder::No: return stop.stop_requested() ? std::optional(List()) : std::nullopt;
    }
    const qsizetype slash = pathOf(items[0]).lastIndexOf(u'/');
    QSet<QStringView> names;
    List kept;
    for (const auto& item : items) {
        const qsizetype before = names.size();
        names.insert(QStringView(pathOf(item)).sliced(slash + 1));
        if (names.size() != before) kept.push_back(item);
    }
    return kept;
}

// withPath(item, path) gives the item under another path. Stopped: nothing.
template <class List, class PathOf, class WithPath>
List Outermost(const List& items, PathOf pathOf, WithPath withPath, std::stop_token stop) {
    if (items.size() < 2) return items;
    if (auto kept = OfOneFolder(items, pathOf, stop)) return *kept;
    auto stopped = [&stop](size_t i) { return i % kStopCheckEvery == 0 && stop.stop_requested(); };
    std::vector<QString> normal, real;
    normal.reserve(size_t(items.size()));
    real.reserve(size_t(items.size()));
    RealFolders folders;
    Listed listed;
    listed.Reserve(qsizetype(items.size()));
    bool throughLinks = false;
    for (const auto& item : items) {
        if (stopped(normal.size())) return {};
        normal.push_back(Normal(pathOf(item)));
        real.push_back(RealPath(normal.back(), folders));
        listed.Add(real.back(), qsizetype(real.size() - 1));
        throughLinks = throughLinks || real.back() != normal.back();
    }
    // An entry reached through another listed item (a link, or a folder holding a link on
    // the way) would lose its way once that item is acted on: it goes by its real path.
    Listed asNamed;
    if (throughLinks)
        for (size_t i = 0; i < normal.size(); ++i) asNamed.Add(normal[i], qsizetype(i));

    List kept;
    for (size_t i = 0; i < normal.size(); ++i) {
        if (stopped(i)) return {};
        const auto& item = items[qsizetype(i)];
        if (listed.FirstPosition(real[i]) != qsizetype(i) || listed.HoldsSomethingAbove(real[i])) continue;
        const bool reroute = real[i] != normal[i] && asNamed.HoldsSomethingAbove(normal[i]);
        kept.push_back(reroute ? withPath(item, real[i]) : item);
    }
    return kept;
}

} // namespace

FileFinderView::NodeList FileFinderView::OutermostItems(const NodeList& rows, std::stop_token stop) {
    return Outermost(
        rows, [](const NodePtr& row) -> const QString& { return row->Path(); },
        [](const NodePtr& row, const QString& path) {
            const FileEntry& e = row->Info;
            return std::make_shared<const FsNode>(FileEntry(path, e.isDir, e.size, e.MTime()), row->IsParentLink);
        },
        stop);
}

QStringList FileFinderView::OutermostItems(const QStringList& paths, std::stop_token stop) {
    return Outermost(
        paths, [](const QString& path) -> const QString& { return path; }, [](const QString&, const QString& path) { return path; }, stop);
}
