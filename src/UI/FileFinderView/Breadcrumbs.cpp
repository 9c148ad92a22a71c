/*
 * Builds the path bar's crumbs from a path. Segments are gathered by walking up through parent
 * paths and are then reversed, so the root or "~" comes first. FitBreadcrumbs keeps the longest
 * run of trailing segments that fits, with an "…" and a separator in front when earlier ones are
 * dropped. FittedTitle cuts one label to its width. The history helpers keep a list and its
 * current index in step.
 */
#include "UI/FileFinderView/Breadcrumbs.h"

#include "UI/FileFinderView/LayoutFrames.h"
#include "platform/Path.h"

#include <algorithm>
#include <cmath>

namespace finder {

QList<PathSegment> GetPathSegments(const QString& path, const QString& home) {
    QList<PathSegment> segments;
    if (path.isEmpty()) return segments;
    QString current = path;
    for (;;) {
        const QString name = platform::FileName(current);
        // The root is tested before home, so a home folder at "/" still reads "/".
        if (name.isEmpty() || name == u'/') {
            segments.append({QStringLiteral("/"), current});
            break;
        }
        segments.append({name, current});
        // Compared as whole paths, so "/home/al" does not match home "/home/a"; at home the walk
        // stops and nothing above it is shown.
        if (!home.isEmpty() && current == home) {
            segments.last().label = QStringLiteral("~");
            break;
        }
        const QString parent = platform::ParentPath(current);
        if (parent.isEmpty() || parent == current) break;
        current = parent;
    }
    std::reverse(segments.begin(), segments.end());
    return segments;
}

namespace {
// Every segment but the pane's own folder is capped, so one long name cannot push out the rest.
constexpr double kMaxSegmentWidth = 150;
// The group keeps 8 points free on its right.
constexpr double kSegmentsReserve = kSegmentsX + 8;

QString FittedTitle(const QString& label, double width, bool last, const CrumbTextWidth& needed) {
    const auto fits = [&](const QString& title) { return !needed || needed(title, last) <= width; };
    if (EstimatedTextWidth(int(label.size())) <= width && fits(label)) return label;
    // Characters from the width: width 80 gives trunc((80 - 14.5) / 6.5) = 10, then clamped
    // between 1 and the label's length.
    int k = int(std::trunc((width - 14.5) / 6.5));
    k = std::clamp(k, 1, std::max(1, int(label.size())));
    // Letters wider than the estimate leave room for fewer of them.
    while (k > 1 && !fits(label.left(k) + QStringLiteral("…"))) --k;
    return label.left(k) + QStringLiteral("…");
}
} // namespace

QList<Crumb> FitBreadcrumbs(const QList<PathSegment>& segments, double x0, double w, const CrumbTextWidth& needed) {
    QList<Crumb> crumbs;
    const qsizetype n = segments.size();
    if (n == 0) return crumbs;
    const double room = w - kSegmentsReserve;

    QList<double> widths;
    for (qsizetype i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        double est = EstimatedTextWidth(int(segments[i].label.size()));
        // A label the estimate is too narrow for gets just the room it takes.
        if (needed) est = std::max(est, needed(segments[i].label, last));
        widths.append(std::min(est, last ? room : kMaxSegmentWidth));
    }
    qsizetype first = 0;
    double total = widths[n - 1];
    // Adds segments right to left; the first one that overflows room, and all before it, are
    // dropped. Room 300 with widths 100, 150, 120 (last): 120, then 282, then 394 > 300, so first
    // = 1.
    for (qsizetype i = n - 2; i >= 0; --i) {
        total += widths[i] + kSeparatorWidth;
        if (total > room) {
            first = i + 1;
            break;
        }
    }

    double x = x0 + kSegmentsX;
    if (first > 0) {
        crumbs.append({Crumb::Ellipsis, QStringLiteral("…"), {}, x, kSeparatorWidth});
        crumbs.append({Crumb::Separator, QStringLiteral("/"), {}, x + kSeparatorWidth, kSeparatorWidth});
        x += 2 * kSeparatorWidth;
    }
    for (qsizetype i = first; i < n; ++i) {
        // A room below zero (w under 136) would give the last segment a negative width; it is laid
        // out at zero instead.
        const double s = std::max(widths[i], 0.0);
        const bool last = i == n - 1;
        crumbs.append({last ? Crumb::Last : Crumb::Segment, FittedTitle(segments[i].label, s, last, needed), segments[i].path, x, s});
        if (last) break;
        crumbs.append({Crumb::Separator, QStringLiteral("/"), {}, x + s, kSeparatorWidth});
        x += s + kSeparatorWidth;
    }
    return crumbs;
}

void AppendToHistory(QStringList& history, int& index, const QString& path) {
    // Loading after going back discards the entries past index: a, b, c at index 0 becomes a, then
    // the new path.
    if (index < history.size() - 1) history.erase(history.begin() + (index + 1), history.end());
    history.append(path);
    index = int(history.size()) - 1;
}

QList<int> HistoryMenuEntries(int count, int index, bool backwards) {
    QList<int> entries;
    if (backwards) {
        // Backwards lists the entries below index, nearest first; an index at or past count starts
        // at the last entry.
        for (int k = std::min(index, count) - 1; k >= 0; --k) entries.append(k);
    } else {
        for (int k = std::max(index + 1, 0); k < count; ++k) entries.append(k);
    }
    return entries;
}

QString AbbreviateHomePrefix(const QString& path, const QString& home) {
    // A plain prefix: home "/home/a" also turns "/home/ab" into "~b".
    if (home.isEmpty() || !path.startsWith(home)) return path;
    return QStringLiteral("~") + path.mid(home.size());
}

} // namespace finder
