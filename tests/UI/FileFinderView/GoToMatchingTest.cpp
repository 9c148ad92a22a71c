// The go-to prompt's scores, path resolution, ranking and walks, without the panel.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include "platform/Path.h"

#include <QSet>

#include "TestSupport.h"
#include "UI/FileFinderView/GoToFolderPrompt.h"
#include "platform/Path.h"

using Prompt = FileFinderView::GoToFolderPrompt;
// Checks the go-to prompt's pure helpers with no panel shown. Name and path scoring, tilde
// handling and typed-path resolution are table-driven, with scores compared as exact numbers, so
// the tables pin the formulas down. Candidate merging, hidden-name filtering and ranking run on
// in-memory lists. The walking and listing helpers read real trees in a temporary directory,
// covering links, loops, hidden names, unreadable folders, depth limits, caps and a start path
// longer than PATH_MAX. kNone is the prompt's own no-match value.
constexpr int32_t kNone = Prompt::kNoMatch;

TEST(GoToMatching, FuzzyScoreTable) {
    struct Case {
        const char* candidate;
        const char* query;
        int32_t score;
    } cases[] = {
        {"Documents", "doc", 2991},       // prefix: 3000 - 9
        {"MyDocs", "doc", 1974},          // substring at 2: 2000 - 20 - 6
        {"Downloads", "dls", 991},        // letters in order: 1000 - 9
        {"Music", "xyz", kNone},
        {"Music", "", 0},                 // empty query keeps everything
        {"DOCUMENTS", "docu", 2991},      // ignoring case
        {"my folder", "y f", 1981},       // a space is a character like any other: 2000 - 10 - 9
        {"myfolder", "y f", kNone},
        {"abc", "cba", kNone},            // order matters
        {"aab", "ab", 1987},              // first occurrence at 1: 2000 - 10 - 3
    };
    // Read from the table, a prefix scores 3000, a substring 2000 less ten per starting position,
    // and letters in order 1000, each less the candidate's length. The query's length does not
    // count: "doc" and "docu" both give 2991 on a nine-letter name.
    for (const Case& c : cases)
        EXPECT_EQ(Prompt::FuzzyScore(QString::fromUtf8(c.candidate), QString::fromUtf8(c.query)), c.score)
            << c.candidate << " / " << c.query;
}

TEST(GoToMatching, DeepScoreTable) {
    struct Case {
        const char* relative;
        const char* query;
        int32_t score;
    } cases[] = {
        {"Projects", "proj", 1342},
        {"Documents/Projects/alpha", "proj", 1316},
        {"Documents/Projects/alpha", "dpa", 946},
        {"Volumes/Backup", "back", 1331},
        {"Projects", "", kNone},           // unlike the name score, an empty query matches nothing
        {"Projects", "xyz", kNone},
        // Slashes are skipped: two segment starts, not adjacent, no segment starting with "ab".
        {"a/b", "ab", 800 + 120 - 5 - 3},
        {"ALPHA", "alp", 800 + 400 + 60 + 60 - 5},  // compared lower-cased
    };
    // Depth lowers the path score: "proj" gives 1342 on "Projects" but 1316 on the same folder
    // inside "Documents/Projects/alpha".
    for (const Case& c : cases)
        EXPECT_EQ(Prompt::DeepScore(QString::fromUtf8(c.relative), QString::fromUtf8(c.query)), c.score)
            << c.relative << " / " << c.query;
}

TEST(GoToMatching, TildeAbbreviationAndResolution) {
    const QString home = "/Users/bob";
    // Only a lone "~" or a leading "~/" expands. "~alice" and a tilde inside the text stay as
    // typed, and a trailing slash survives.
    EXPECT_EQ(Prompt::ExpandTilde("~", home), home);
    EXPECT_EQ(Prompt::ExpandTilde("~/Documents", home), "/Users/bob/Documents");
    EXPECT_EQ(Prompt::ExpandTilde("~/Documents/", home), "/Users/bob/Documents/");
    EXPECT_EQ(Prompt::ExpandTilde("~//etc", home), "/etc");  // an absolute rest stands alone
    EXPECT_EQ(Prompt::ExpandTilde("~alice", home), "~alice");
    EXPECT_EQ(Prompt::ExpandTilde("a~/b", home), "a~/b");

    // The home is replaced only at a component boundary; "/Users/bobby" shares the text prefix but
    // is not under home.
    EXPECT_EQ(Prompt::Abbreviate("/Users/bob", home), "~");
    EXPECT_EQ(Prompt::Abbreviate("/Users/bob/Music", home), "~/Music");
    EXPECT_EQ(Prompt::Abbreviate("/Users/bobby", home), "/Users/bobby");
    EXPECT_EQ(Prompt::Abbreviate("/Users", home), "/Users");

    struct Case {
        const char* typed;
        const char* current;
        const char* resolved;
    } cases[] = {
        {"/etc/hosts", "/tmp", "/etc/hosts"},
        {"  /etc//ssh/./  ", "", "/etc/ssh"},
        {"~", "/tmp", "/Users/bob"},
        {"~/x/../y", "/tmp", "/Users/bob/y"},
        {"sub/dir", "/data/work", "/data/work/sub/dir"},
        {"..", "/data/work", "/data"},
        {"../../../..", "/data/work", "/"},
        {"   ", "/data", ""},
        {"sub", "", "sub"},  // nothing to stand on: stays relative (and is never accepted)
        {"/no/such/place", "/", "/no/such/place"},
    };
    // Typed text is trimmed of spaces, "//" and "." collapse, a trailing slash is dropped, and
    // ".." is resolved and stops at "/" past the root. Blank input gives an empty string.
    for (const Case& c : cases) EXPECT_EQ(Prompt::ResolveTyped(c.typed, c.current, home), QString::fromUtf8(c.resolved)) << c.typed;
}

TEST(GoToMatching, SplitParentPartial) {
    const QString home = "/Users/bob";
    using Pair = std::pair<QString, QString>;
    // The text splits at its last slash: the part before it is resolved to a folder (the root for
    // "/et"), and the rest is kept as the partial name, empty when the text ends in a slash.
    EXPECT_EQ(Prompt::SplitParentPartial("/etc/ho", "/tmp", home), Pair("/etc", "ho"));
    EXPECT_EQ(Prompt::SplitParentPartial("/et", "/tmp", home), Pair("/", "et"));
    EXPECT_EQ(Prompt::SplitParentPartial("/etc/", "/tmp", home), Pair("/etc", ""));
    EXPECT_EQ(Prompt::SplitParentPartial("/", "/tmp", home), Pair("/", ""));
    EXPECT_EQ(Prompt::SplitParentPartial("~/", "/tmp", home), Pair("/Users/bob", ""));
    EXPECT_EQ(Prompt::SplitParentPartial("~/Doc", "/tmp", home), Pair("/Users/bob", "Doc"));
    EXPECT_EQ(Prompt::SplitParentPartial("proj", "/data", home), Pair("/data", "proj"));
    EXPECT_EQ(Prompt::SplitParentPartial("a/b", "/data", home), Pair("/data/a", "b"));
    // Unlike ResolveTyped, relative text with no current folder takes "/" as its parent.
    EXPECT_EQ(Prompt::SplitParentPartial("proj", "", home), Pair("/", "proj"));
}

TEST(GoToMatching, InMemoryMatchesAndRanking) {
    const QStringList extras{"/b/Projects", "/x/Music", "/"};
    std::optional<std::vector<Prompt::DeepCandidate>> deep{{{"/w/Projects", "Projects"}, {"/w/Docs/proj-notes", "Docs/proj-notes"}}};
    // Extras one point below an equal listing entry; walk results by relative path.
    auto m = Prompt::InMemoryMatches("proj", extras, deep);
    // "Music" and the root extra do not match "proj", leaving the other extra and both walk
    // results.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].Path, "/b/Projects");
    // "Projects" is a prefix match on eight letters: 3000 - 8 = 2992, one less for an extra gives
    // 2991, above the walk result's 1342.
    EXPECT_EQ(m[0].Score, 3000 - 8 - 1);
    EXPECT_EQ(m[1].Path, "/w/Projects");
    EXPECT_EQ(m[1].Score, 1342);
    // Spaces are dropped for walk results, kept for names.
    EXPECT_EQ(Prompt::InMemoryMatches("p roj", {}, deep).size(), 2u);
    // One character: no walk results. "/" or a leading "~": nothing at all.
    EXPECT_EQ(Prompt::InMemoryMatches("p", {}, deep).size(), 0u);
    EXPECT_TRUE(Prompt::InMemoryMatches("a/proj", extras, deep).empty());
    EXPECT_TRUE(Prompt::InMemoryMatches("~proj", extras, deep).empty());
    EXPECT_TRUE(Prompt::InMemoryMatches("", extras, deep).empty());

    // Ranking: best score per path, then name ignoring case, then first occurrence; at most 12.
    std::vector<Prompt::Scored> scored{{"/a/zeta", 5}, {"/b/Alpha", 5}, {"/c/alpha", 5}, {"/a/zeta", 9}, {"/d/beta", 7}};
    // "/a/zeta" keeps its best score, 9, and leads. "/b/Alpha" and "/c/alpha" tie on score and on
    // name ignoring case, so input order decides.
    EXPECT_EQ(Prompt::RankSuggestions(scored), QStringList({"/a/zeta", "/d/beta", "/b/Alpha", "/c/alpha"}));
    std::vector<Prompt::Scored> many;
    for (int i = 0; i < 20; ++i) many.push_back({QString("/f/%1").arg(i, 2, 10, QChar('0')), 0});
    const QStringList top = Prompt::RankSuggestions(many);
    // Twenty equal scores are cut to the first twelve, 00 through 11.
    ASSERT_EQ(top.size(), 12);
    EXPECT_EQ(top.first(), "/f/00");
    EXPECT_EQ(top.last(), "/f/11");
}

TEST(GoToMatching, ScoreEntriesHidesDotNamesUnlessAsked) {
    const QStringList entries{"/d/.git", "/d/src", "/d/.config", "/d/Sources"};
    auto paths = [](const std::vector<Prompt::Scored>& s) {
        QStringList p;
        for (const auto& x : s) p << x.Path;
        return p;
    };
    // Names starting with a dot are dropped unless hidden names are shown or the query itself
    // starts with a dot (".c" finds ".config"); the kept entries stay in input order.
    EXPECT_EQ(paths(Prompt::ScoreEntries(entries, "", false)), QStringList({"/d/src", "/d/Sources"}));
    EXPECT_EQ(paths(Prompt::ScoreEntries(entries, ".c", false)), QStringList({"/d/.config"}));
    EXPECT_EQ(paths(Prompt::ScoreEntries(entries, "", true)).size(), 4);
    // An empty query scores every kept entry 0.
    for (const auto& s : Prompt::ScoreEntries(entries, "", false)) EXPECT_EQ(s.Score, 0);
}

namespace {
QSet<QString> Relatives(const std::vector<Prompt::DeepCandidate>& found) {
    QSet<QString> r;
    for (const auto& c : found) r.insert(c.RelativePath);
    return r;
}
} // namespace

TEST(GoToMatching, WalkRootDepthHiddenLinksAndLibrary) {
    testsupport::TempDir t;
    t.MakeDir("a/b/c/d/e");
    t.MakeDir(".hidden/inner");
    t.MakeDir("Library/Caches");
    t.WriteFile("a/file.txt");
    t.MakeDir("loop");
    t.Symlink(t(""), "loop/back");     // a loop back to the root
    t.Symlink(t("a"), "toA");
    // With a depth limit of 4, "a/b/c/d" is listed and "a/b/c/d/e" is one level too deep.
    const Prompt::WalkRootSpec root{t.Path(), QString(), 4};

    // The last argument is the home folder. "/elsewhere" keeps this root from counting as home, so
    // its "Library" is walked; hidden names and files are left out.
    const auto folders = Prompt::WalkRoot(root, false, false, "/elsewhere");
    EXPECT_EQ(Relatives(folders), QSet<QString>({"a", "a/b", "a/b/c", "a/b/c/d", "Library", "Library/Caches", "loop",
                                                 "loop/back", "toA"}));
    // Full paths follow the relative ones.
    for (const auto& c : folders) EXPECT_EQ(c.FullPath, t(c.RelativePath));

    // Hidden names when shown; files in file mode; the home root skips its top-level Library.
    const auto all = Relatives(Prompt::WalkRoot(root, true, true, t.Path()));
    EXPECT_TRUE(all.contains(".hidden/inner"));
    EXPECT_TRUE(all.contains("a/file.txt"));
    EXPECT_FALSE(all.contains("Library"));
    EXPECT_FALSE(all.contains("loop/back/a"));  // a linked folder is offered, never entered

    // A prefix goes in front; a cap cuts the walk short, deepest first.
    const auto capped = Prompt::WalkRoot({t("a"), "Volumes/A", 3}, false, false, "/elsewhere", 2);
    EXPECT_EQ(Relatives(capped), QSet<QString>({"Volumes/A/b", "Volumes/A/b/c"}));
    // A missing root yields an empty result.
    EXPECT_TRUE(Prompt::WalkRoot({t("missing"), QString(), 4}, false, false, "/elsewhere").empty());
}

TEST(GoToMatching, WalkSkipsUnreadableFolders) {
    if (!testsupport::PermissionsEnforced()) GTEST_SKIP() << "permission bits are not enforced here";
    testsupport::TempDir t;
    t.MakeDir("open/inside");
    t.MakeDir("closed/secret");
    // At mode 0 the folder itself is still listed, but nothing inside it.
    ASSERT_TRUE(testsupport::Chmod(t("closed"), 0));
    const auto found = Relatives(Prompt::WalkRoot({t.Path(), QString(), 4}, false, false, "/elsewhere"));
    // The mode is restored before the check so the temporary directory can still be removed.
    testsupport::Chmod(t("closed"), 0755);
    EXPECT_EQ(found, QSet<QString>({"open", "open/inside", "closed"}));
}

TEST(GoToMatching, EnumerateDirAndRoots) {
    testsupport::TempDir t;
    t.MakeDir("Folder");
    t.WriteFile("file.txt");
    t.Symlink(t("Folder"), "linkToFolder");
    t.Symlink(t("nowhere"), "dangling");
    QStringList folders = Prompt::EnumerateDir(t.Path(), false);
    folders.sort();
    // In folder mode a link to a folder counts as a folder, while the dangling link and the file
    // do not; file mode lists all four entries.
    EXPECT_EQ(folders, QStringList({t("Folder"), t("linkToFolder")}));
    EXPECT_EQ(Prompt::EnumerateDir(t.Path(), true).size(), 4);
    EXPECT_TRUE(Prompt::EnumerateDir(t("missing"), true).isEmpty());

    // The home folder is walked once when it is the current folder.
    auto roots = Prompt::WalkRoots("/home/u", "/home/u");
    // With the current folder equal to home there are only two roots: home to depth 4 and "/" to
    // depth 1.
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].Root, "/home/u");
    EXPECT_EQ(roots[0].DepthLimit, 4);
    EXPECT_EQ(roots[1].Root, "/");
    EXPECT_EQ(roots[1].DepthLimit, 1);
    EXPECT_EQ(Prompt::WalkRoots("", "/home/u").size(), 2u);
    // Any other current folder adds a third root; an empty one adds none.
    EXPECT_EQ(Prompt::WalkRoots("/data", "/home/u").size(), 3u);
}

TEST(GoToMatching, WalkRootReachesItsDepthLimitFromAStartPastPathMax) {
    testsupport::TempDir t;
    // MakeDeep builds a start path longer than PATH_MAX.
    const QString start = t.MakeDeep("s", 400, "level-01234");
    // OpenAtAnyLength opens that path despite its length. The five folders are then made with
    // mkdirat and openat, each relative to the previous descriptor, so no call takes the long
    // path.
    platform::UniqueFd at(platform::OpenAtAnyLength(AT_FDCWD, platform::EncodePath(start)->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        ASSERT_EQ(::mkdirat(at.get(), name, 0755), 0);
        at = platform::UniqueFd(::openat(at.get(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    const Prompt::WalkRootSpec root{start, QString(), 4};
    const auto folders = Prompt::WalkRoot(root, false, false, "/elsewhere");
    QStringList relative;
    for (const auto& c : folders) relative << c.RelativePath;
    EXPECT_TRUE(relative.contains("a/b/c/d")) << relative.join(' ').toStdString();
    // Depth still counts from the start: four levels are listed, the fifth is not.
    EXPECT_FALSE(relative.contains("a/b/c/d/e"));
}
