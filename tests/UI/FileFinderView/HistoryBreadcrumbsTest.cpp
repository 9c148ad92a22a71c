// Path segments, breadcrumb fitting and the history list.
#include "UI/FileFinderView/Breadcrumbs.h"

#include <gtest/gtest.h>

using namespace finder;

namespace finder {
inline void PrintTo(const PathSegment& s, std::ostream* os) { *os << '(' << s.label.toStdString() << ", " << s.path.toStdString() << ')'; }
} // namespace finder

namespace {

const QString kHome = QStringLiteral("/home/bob");

QStringList Titles(const QList<Crumb>& crumbs) {
    QStringList t;
    for (const Crumb& c : crumbs) t << c.title;
    return t;
}

TEST(HistoryBreadcrumbs, PathSegments) {
    EXPECT_EQ(GetPathSegments("/home/bob/Documents", kHome),
              (QList<PathSegment>{{"~", "/home/bob"}, {"Documents", "/home/bob/Documents"}}));
    EXPECT_EQ(GetPathSegments("/Volumes/Disk", kHome),
              (QList<PathSegment>{{"/", "/"}, {"Volumes", "/Volumes"}, {"Disk", "/Volumes/Disk"}}));
    EXPECT_EQ(GetPathSegments("/", kHome), (QList<PathSegment>{{"/", "/"}}));
    EXPECT_EQ(GetPathSegments(kHome, kHome), (QList<PathSegment>{{"~", kHome}}));
    EXPECT_TRUE(GetPathSegments("", kHome).isEmpty());
    // Whole folder names only: a sibling that merely starts with the home path is not home.
    EXPECT_EQ(GetPathSegments("/home/bobby", kHome), (QList<PathSegment>{{"/", "/"}, {"home", "/home"}, {"bobby", "/home/bobby"}}));
    // A trailing slash does not make an empty segment.
    EXPECT_EQ(GetPathSegments("/tmp/x/", kHome), (QList<PathSegment>{{"/", "/"}, {"tmp", "/tmp"}, {"x", "/tmp/x/"}}));
}

// The root is the root before it is home: with the home folder at "/" nothing reads "~".
TEST(HistoryBreadcrumbs, RootBeforeHome) {
    struct Case {
        QString path, home;
        QList<PathSegment> segments;
    };
    const std::vector<Case> cases = {
        {"/", "/", {{"/", "/"}}},
        {"/usr", "/", {{"/", "/"}, {"usr", "/usr"}}},
        {"/usr/lib", "/", {{"/", "/"}, {"usr", "/usr"}, {"lib", "/usr/lib"}}},
        {"//", "/", {{"/", "//"}}},
        {"/", "", {{"/", "/"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(GetPathSegments(c.path, c.home), c.segments) << c.path.toStdString();
}

TEST(HistoryBreadcrumbs, FittingDropsFromTheLeft) {
    // A pane 300 points wide leaves 164 for the segments.
    const auto crumbs = FitBreadcrumbs(GetPathSegments("/home/bob/Documents/Reports/2024/Q1", kHome), 0, 300);
    EXPECT_EQ(Titles(crumbs), (QStringList{"…", "/", "Reports", "/", "2024", "/", "Q1"}));
    EXPECT_EQ(crumbs[0].x, 128);
    EXPECT_EQ(crumbs[2].x, 152);
    EXPECT_EQ(crumbs[2].width, 53.5);
    EXPECT_EQ(crumbs[2].path, "/home/bob/Documents/Reports");
    EXPECT_EQ(crumbs.last().kind, Crumb::Last);
    EXPECT_EQ(crumbs.last().x + crumbs.last().width, 152 + 53.5 + 12 + 34 + 12 + 21);
}

TEST(HistoryBreadcrumbs, FittingEverythingAndGroupOffsets) {
    auto crumbs = FitBreadcrumbs(GetPathSegments("/home/bob/Documents", kHome), 403, 401);
    EXPECT_EQ(Titles(crumbs), (QStringList{"~", "/", "Documents"}));
    EXPECT_EQ(crumbs[0].x, 403 + 128);
    EXPECT_EQ(crumbs[0].kind, Crumb::Segment);
    EXPECT_EQ(crumbs[0].path, kHome);

    crumbs = FitBreadcrumbs(GetPathSegments("/", kHome), 0, 800);
    ASSERT_EQ(crumbs.size(), 1);
    EXPECT_EQ(crumbs[0].title, "/");
    EXPECT_EQ(crumbs[0].kind, Crumb::Last);
}

TEST(HistoryBreadcrumbs, LongNamesAreCut) {
    const QString longName(40, u'x');
    // A = 100: the last segment is cut to 13 characters and "…".
    auto crumbs = FitBreadcrumbs(GetPathSegments("/" + longName, kHome), 0, 236);
    EXPECT_EQ(crumbs.last().title, QString(13, u'x') + "…");
    EXPECT_EQ(crumbs.last().width, 100);
    // Any other segment is capped at 150 points: 20 characters and "…".
    crumbs = FitBreadcrumbs(GetPathSegments("/" + longName + "/a", kHome), 0, 1000);
    EXPECT_EQ(Titles(crumbs), (QStringList{"/", "/", QString(20, u'x') + "…", "/", "a"}));
    // A group too narrow for anything still shows the folder itself, one character at least.
    crumbs = FitBreadcrumbs(GetPathSegments("/tmp/abc", kHome), 0, 100);
    EXPECT_EQ(Titles(crumbs), (QStringList{"…", "/", "a…"}));
    EXPECT_EQ(crumbs.last().width, 0);
}

TEST(HistoryBreadcrumbs, TitlesWiderThanTheEstimateWidenOrCutTheirSegment) {
    // A font wider than the estimate: 10 points a character, 12 for the bold last segment.
    const CrumbTextWidth needed = [](const QString& title, bool last) { return double(title.size()) * (last ? 12 : 10); };
    auto crumbs = FitBreadcrumbs(GetPathSegments("/home/bob/Documents/Q1", kHome), 0, 400, needed);
    EXPECT_EQ(Titles(crumbs), (QStringList{"~", "/", "Documents", "/", "Q1"}));
    EXPECT_EQ(crumbs[0].width, 14.5) << "the estimate where the title takes less";
    EXPECT_EQ(crumbs[2].width, 90);
    EXPECT_EQ(crumbs[4].width, 24);
    EXPECT_EQ(crumbs[4].x, 128 + 14.5 + 12 + 90 + 12);

    // Capped at 150: the cut title keeps the characters that fit with its "…".
    crumbs = FitBreadcrumbs(GetPathSegments("/" + QString(20, u'M') + "/a", kHome), 0, 1000, needed);
    EXPECT_EQ(crumbs[2].title, QString(14, u'M') + "…");
    EXPECT_EQ(crumbs[2].width, 150);
    // The last one, capped by the room: 100 points hold 7 bold characters and "…".
    crumbs = FitBreadcrumbs(GetPathSegments("/" + QString(40, u'x'), kHome), 0, 236, needed);
    EXPECT_EQ(crumbs.last().title, QString(7, u'x') + "…");
    EXPECT_EQ(crumbs.last().width, 100);
}

TEST(HistoryBreadcrumbs, HistoryTruncatesForward) {
    QStringList h;
    int i = -1;
    for (const char* p : {"A", "B", "C"}) AppendToHistory(h, i, p);
    EXPECT_EQ(h, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(i, 2);
    EXPECT_EQ(HistoryMenuEntries(h.size(), i, true), (QList<int>{1, 0}));
    EXPECT_TRUE(HistoryMenuEntries(h.size(), i, false).isEmpty());
    i = 0; // back twice
    EXPECT_EQ(HistoryMenuEntries(h.size(), i, false), (QList<int>{1, 2}));
    AppendToHistory(h, i, "D");
    EXPECT_EQ(h, (QStringList{"A", "D"}));
    EXPECT_EQ(i, 1);
    AppendToHistory(h, i, "D"); // the same folder again is a new entry
    EXPECT_EQ(h, (QStringList{"A", "D", "D"}));
    EXPECT_TRUE(HistoryMenuEntries(0, -1, true).isEmpty());
    EXPECT_TRUE(HistoryMenuEntries(0, -1, false).isEmpty());
}

TEST(HistoryBreadcrumbs, MenuTitlesUsePlainHomePrefix) {
    EXPECT_EQ(AbbreviateHomePrefix("/home/bob/Projects", kHome), "~/Projects");
    EXPECT_EQ(AbbreviateHomePrefix(kHome, kHome), "~");
    EXPECT_EQ(AbbreviateHomePrefix("/home/bobby", kHome), "~by");
    EXPECT_EQ(AbbreviateHomePrefix("/Home/bob/x", kHome), "/Home/bob/x");
    EXPECT_EQ(AbbreviateHomePrefix("/tmp", ""), "/tmp");
}

} // namespace
