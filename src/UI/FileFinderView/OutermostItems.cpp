// Leaves out of a request the items another of its items holds. Paths are compared made
// absolute and lexically normal, byte for byte: a Linux name is case-sensitive, and a
// listed link to a folder holds what is listed through it, as the person sees it.
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Path.h"

#include <algorithm>
#include <limits>

namespace {

// Rows and clipboard paths are normal already; only a path that is not pays for the rewrite.
bool IsNormal(QStringView path) {
    if (!path.startsWith(u'/')) return false;
    if (path.size() == 1) return true;
    if (path.endsWith(u'/') || path.endsWith(u"/.") || path.endsWith(u"/..")) return false;
    return !path.contains(u"//") && !path.contains(u"/./") && !path.contains(u"/../");
}

QString Normal(const QString& path) { return IsNormal(path) ? path : platform::LexicallyNormalPath(path); }

// Whether a folder above path is in listed. Nothing shorter than the shortest listed path
// can be listed, so for the rows of one folder only their own levels below it are looked up.
bool HeldByListed(const QString& path, const QSet<QString>& listed, qsizetype shortest) {
    for (qsizetype slash = path.lastIndexOf(u'/'); slash >= shortest && slash > 0; slash = path.lastIndexOf(u'/', slash - 1))
        if (listed.contains(path.left(slash))) return true;
    return path.size() > 1 && shortest <= 1 && listed.contains(QStringLiteral("/"));
}

template <class List, class PathOf>
List Outermost(const List& items, PathOf pathOf) {
    if (items.size() < 2) return items;
    std::vector<QString> normal;
    normal.reserve(size_t(items.size()));
    QSet<QString> listed;
    listed.reserve(qsizetype(items.size()));
    qsizetype shortest = std::numeric_limits<qsizetype>::max();
    for (const auto& item : items) {
        normal.push_back(Normal(pathOf(item)));
        listed.insert(normal.back());
        shortest = std::min(shortest, normal.back().size());
    }
    List kept;
    size_t i = 0;
    for (const auto& item : items)
        if (!HeldByListed(normal[i++], listed, shortest)) kept.push_back(item);
    return kept;
}

} // namespace

FileFinderView::NodeList FileFinderView::OutermostItems(const NodeList& rows) {
    return Outermost(rows, [](const NodePtr& row) -> const QString& { return row->Path(); });
}

QStringList FileFinderView::OutermostItems(const QStringList& paths) {
    return Outermost(paths, [](const QString& path) -> const QString& { return path; });
}
