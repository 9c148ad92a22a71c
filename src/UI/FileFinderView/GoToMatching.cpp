// The go-to prompt's scoring, path resolution and ranking: pure functions of their inputs.
#include "UI/FileFinderView/GoToFolderPrompt.h"

#include <QHash>
#include <algorithm>

#include "platform/Path.h"
#include "platform/Text.h"

using Prompt = FileFinderView::GoToFolderPrompt;

namespace {

// folder + "/" + rest, keeping a trailing "/" of rest (it means "inside that folder");
// an absolute rest stands on its own.
QString JoinKeepingSlash(const QString& folder, const QString& rest) {
    // An absolute rest stands alone, so JoinKeepingSlash("/a", "/b") gives "/b" and a typed
    // absolute path ignores the folder it was typed in.
    if (rest.startsWith(u'/')) return rest;
    // A folder that already ends in a slash, such as "/", takes rest directly: "/" and "x" give
    // "/x", not "//x"; a trailing slash on rest passes through untouched.
    if (folder.endsWith(u'/')) return folder + rest;
    return folder + u'/' + rest;
}

// "." and ".." resolved, repeated and trailing slashes dropped; by text alone, like the
// shell's `cd -L`, so a ".." after a link goes back to where the link was.
QString NormaliseAbsolute(const QString& path) {
    QStringList kept;
    // SkipEmptyParts drops the empty pieces left by leading, repeated and trailing slashes, so
    // "/a//b/" yields just "a" and "b".
    for (const QString& segment : path.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u".") continue;
        if (segment == u"..") {
            // A ".." with nothing left to remove is dropped, so the result never climbs above the
            // root: "/../x" gives "/x".
            if (!kept.isEmpty()) kept.removeLast();
            continue;
        }
        kept << segment;
    }
    // The result always has one leading slash and no trailing one: "/a/./b/../c/" gives "/a/c",
    // and "/.." gives "/".
    return u'/' + kept.join(u'/');
}

QString LastSegment(const QString& path) { return platform::FileName(path); }

} // namespace

int32_t Prompt::FuzzyScore(QStringView candidate, QStringView query) {
    // An empty query matches every candidate with the same score of 0.
    if (query.isEmpty()) return 0;
    const auto length = int32_t(candidate.size());
    // Three tiers, each less the candidate's length so shorter names rank first. A
    // case-insensitive prefix scores 3000 - length: "doc" against "Documents" gives 2991.
    if (platform::StartsWithOrdinalIgnoreCase(candidate, query)) return 3000 - length;
    // A match further in loses 10 per character of offset: "cum" in "Documents" sits at 2, giving
    // 2000 - 20 - 9 = 1971.
    if (const qsizetype i = platform::IndexOfOrdinalIgnoreCase(candidate, query); i >= 0) return 2000 - 10 * int32_t(i) - length;
    // Last tier: the query as a case-insensitive subsequence, each character searched for after
    // the previous match. "dcs" in "Documents" finds D, c and s, scoring 1000 - 9 = 991.
    qsizetype from = 0;
    for (const QChar c : query) {
        const char16_t want = platform::UpperUnit(c.unicode());
        while (from < candidate.size() && platform::UpperUnit(candidate[from].unicode()) != want) ++from;
        // One query character missing after the previous match fails the whole query.
        if (from >= candidate.size()) return kNoMatch;
        ++from;
    }
    return 1000 - length;
}

int32_t Prompt::DeepScore(QStringView relativePath, QStringView query) {
    // Unlike FuzzyScore, an empty query matches nothing here.
    if (query.isEmpty()) return kNoMatch;
    const auto lower = [](QChar c) { return QChar::toLower(c.unicode()); };
    qsizetype q = 0;
    // Starts at -2 so that a match at index 0 is not counted as consecutive: lastMatch + 1 would
    // be -1, never 0.
    qsizetype lastMatch = -2;
    int32_t boundaryHits = 0, consecutiveHits = 0, slashes = 0;
    // Greedy left-to-right subsequence scan over the whole relative path; a hit at the path's
    // start or right after a slash counts as a segment-boundary hit.
    bool segmentStart = true;
    // The scan stops as soon as every query character has been found.
    for (qsizetype i = 0; i < relativePath.size() && q < query.size(); ++i) {
        const QChar c = relativePath[i];
        // Slashes never match a query character; they only mark that the next character starts a
        // segment.
        if (c == u'/') {
            segmentStart = true;
            continue;
        }
        if (lower(c) == lower(query[q])) {
            if (segmentStart) ++boundaryHits;
            if (i == lastMatch + 1) ++consecutiveHits;
            lastMatch = i;
            ++q;
        }
        // Any non-slash character, matched or not, ends the segment start.
        segmentStart = false;
    }
    if (q < query.size()) return kNoMatch;
    int32_t prefixBonus = 0;
    // A bonus of 400 when any one segment begins with the whole query, whatever subsequence the
    // scan above found.
    for (const QStringView segment : relativePath.split(u'/')) {
        if (platform::StartsWithOrdinalIgnoreCase(segment, query)) { prefixBonus = 400; break; }
    }
    slashes = int32_t(relativePath.count(u'/'));
    // "proj" against "Projects/app": one boundary hit at P, three consecutive hits (r, o, j), the
    // segment-prefix bonus, one slash and length 12 give 800 + 400 + 60 + 90 - 5 - 12 = 1333.
    return 800 + prefixBonus + 60 * boundaryHits + 30 * consecutiveHits - 5 * slashes - int32_t(relativePath.size());
}

QString Prompt::ExpandTilde(const QString& text, const QString& home) {
    // Only a bare "~" or a text starting with "~/" expands; "~bob" is returned as typed.
    if (text == u"~") return home;
    // The rest after "~/" keeps its trailing slash through JoinKeepingSlash, so "~/Docs/" still
    // means inside Docs.
    if (text.size() >= 2 && text.startsWith(u"~/")) return JoinKeepingSlash(home, text.mid(2));
    return text;
}

QString Prompt::Abbreviate(const QString& path, const QString& home) {
    // With no home folder known, nothing is abbreviated.
    if (home.isEmpty()) return path;
    if (path == home) return QStringLiteral("~");
    // Only the home folder's own subtree: /home/bob never abbreviates /home/bobby.
    if (path.size() > home.size() && path.startsWith(home) && path[home.size()] == u'/') return u'~' + path.mid(home.size());
    return path;
}

QString Prompt::ResolveTyped(const QString& text, const QString& currentFolder, const QString& home) {
    // Whitespace around the text is trimmed before the tilde is looked at.
    QString p = ExpandTilde(text.trimmed(), home);
    // Empty or blank input has no path at all.
    if (p.isEmpty()) return {};
    // Relative text is joined to the current folder; with no current folder it stays relative.
    if (!p.startsWith(u'/') && !currentFolder.isEmpty()) p = JoinKeepingSlash(currentFolder, p);
    // A relative path with no folder to stand on has no absolute form.
    if (!p.startsWith(u'/')) return p;
    // "../x" typed in /a/b becomes /a/b/../x here, then /a/x.
    return NormaliseAbsolute(p);
}

std::pair<QString, QString> Prompt::SplitParentPartial(const QString& text, const QString& currentFolder, const QString& home) {
    // No trimming and no normalising: the text is split as typed, so a ".." stays a literal
    // segment of the parent.
    QString p = ExpandTilde(text, home);
    if (!p.startsWith(u'/') && !currentFolder.isEmpty()) p = JoinKeepingSlash(currentFolder, p);
    // A trailing slash makes the whole text the parent with an empty partial, and an empty partial
    // scores 0 for every entry in FuzzyScore, so the whole listing matches.
    if (p.endsWith(u'/')) {
        // "/a/b/" and "/a/b/x" point into the same folder: keep one spelling for the cache.
        while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
        return {p, QString()};
    }
    const qsizetype slash = p.lastIndexOf(u'/');
    // Only a relative text with no current folder has no slash here; the whole text becomes the
    // partial, looked for under "/".
    if (slash < 0) return {QStringLiteral("/"), p};
    // "/a/b/x" splits into "/a/b" and "x"; "/x" gives "/" and "x", since the slash at 0 would
    // leave an empty parent.
    return {slash == 0 ? QStringLiteral("/") : p.left(slash), p.mid(slash + 1)};
}

std::vector<Prompt::Scored> Prompt::InMemoryMatches(const QString& text, const QStringList& extras,
                                                    const std::optional<std::vector<DeepCandidate>>& deep) {
    std::vector<Scored> matches;
    // Only a plain name searches the extras and the deep candidates; a slash or a leading tilde
    // means a path is being typed, which the listing alone serves.
    if (text.isEmpty() || text.contains(u'/') || text.startsWith(u'~')) return matches;
    for (const QString& folder : extras) {
        const int32_t s = FuzzyScore(LastSegment(folder), text);
        // One point below a listing entry of the same name, so the typed folder's own entries win ties.
        if (s != kNoMatch) matches.push_back({folder, s - 1});
    }
    // Deep candidates count only from two characters on, and only once a walk has delivered some;
    // before that the optional is empty.
    if (text.size() >= 2 && deep) {
        QString query = text;
        // Spaces are dropped, so "my docs" is scored as the subsequence "mydocs".
        query.remove(u' ');
        for (const DeepCandidate& c : *deep) {
            const int32_t s = DeepScore(c.RelativePath, query);
            if (s != kNoMatch) matches.push_back({c.FullPath, s});
        }
    }
    return matches;
}

std::vector<Prompt::Scored> Prompt::ScoreEntries(const QStringList& entries, const QString& partial, bool showHidden) {
    std::vector<Scored> matches;
    // A partial that starts with a dot asks for hidden entries even when settings hide them.
    const bool wantHidden = showHidden || partial.startsWith(u'.');
    for (const QString& entry : entries) {
        const QString name = LastSegment(entry);
        if (!wantHidden && name.startsWith(u'.')) continue;
        // Only the last segment is scored, so the parent's own path adds nothing.
        const int32_t s = FuzzyScore(name, partial);
        if (s != kNoMatch) matches.push_back({entry, s});
    }
    return matches;
}

QStringList Prompt::RankSuggestions(const std::vector<Scored>& matches) {
    struct Best {
        QString path;
        QString name;
        int32_t score;
    };
    std::vector<Best> best;  // first-occurrence order
    QHash<QString, size_t> index;
    for (const Scored& m : matches) {
        auto it = index.constFind(m.Path);
        if (it == index.constEnd()) {
            index.insert(m.Path, best.size());
            best.push_back({m.Path, LastSegment(m.Path), m.Score});
        } else if (m.Score > best[*it].score) {
            best[*it].score = m.Score;
        }
    }
    std::stable_sort(best.begin(), best.end(), [](const Best& a, const Best& b) {
        if (a.score != b.score) return a.score > b.score;
        return platform::CompareOrdinalIgnoreCase(a.name, b.name) < 0;
    });
    QStringList out;
    for (size_t i = 0; i < best.size() && i < size_t(kMaxSuggestions); ++i) out << best[i].path;
    return out;
}
