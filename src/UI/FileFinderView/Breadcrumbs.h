#pragma once
// The path bar's arithmetic and the history rules, free of widgets: path segments from the
// root (or "~") down to a folder, fitting them into a pane's group from the right with
// "…", and the per-pane history list.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace finder {

struct PathSegment {
    QString label;
    QString path;
    bool operator==(const PathSegment&) const = default;
};

// Root or "~" first. The home folder is recognised by whole folder names only.
QList<PathSegment> GetPathSegments(const QString& path, const QString& home);

// One label of a pane's group, in path-bar coordinates (y = 3, 20 high).
struct Crumb {
    enum Kind { Ellipsis, Separator, Segment, Last };
    Kind kind = Segment;
    QString title;
    QString path; // Segment and Last only
    double x = 0;
    double width = 0;
};

// The group's controls before the segments: back, forward, "Browse…".
inline constexpr double kCrumbY = 3, kCrumbHeight = 20;
inline constexpr double kBackButtonX = 8, kForwardButtonX = 30, kNavButtonWidth = 20;
inline constexpr double kBrowseButtonX = 54, kBrowseButtonWidth = 66;
inline constexpr double kSegmentsX = 128;
inline constexpr double kSeparatorWidth = 12;

// The width a segment's title takes when drawn (the last one is bold).
using CrumbTextWidth = std::function<double(const QString& title, bool last)>;

// Segments fitted into a group at x0 that is w wide, with their separators. Widths are
// estimated from the label's length; with needed, a segment is widened to what its label
// takes (within its cap) and a cut title keeps as many characters as fit.
QList<Crumb> FitBreadcrumbs(const QList<PathSegment>& segments, double x0, double w, const CrumbTextWidth& needed = {});

// Loading with history drops the forward entries, appends the folder and moves to it.
void AppendToHistory(QStringList& history, int& index, const QString& path);
// Entries a history menu lists, nearest first.
QList<int> HistoryMenuEntries(int count, int index, bool backwards);
// "~" in place of a leading home path (a plain prefix test).
QString AbbreviateHomePrefix(const QString& path, const QString& home);

} // namespace finder
