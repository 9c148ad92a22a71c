// The batch-rename rules without widgets: every mode on tables of names, the listed rows,
// the duplicate and unusable names, and raw file-name bytes kept through a rename.
#include <gtest/gtest.h>

#include "UI/BatchRenameRules.h"
#include "platform/Path.h"
#include "TestSupport.h"

using R = BatchRenameRules;


namespace {

// Each helper sets one mode and its fields and leaves every other option at its default.
R::Options FindReplace(const QString& find, const QString& replace, bool caseSensitive = false) {
    R::Options o;
    o.mode = R::FindReplace;
    o.find = find;
    o.replace = replace;
    o.caseSensitive = caseSensitive;
    return o;
}

R::Options AddText(const QString& text, int position) {
    R::Options o;
    o.mode = R::AddText;
    o.addText = text;
    o.addPosition = position;
    return o;
}

// Start and digit count are passed as text. The cases show how text that does not parse falls
// back.
R::Options Numbered(const QString& start, const QString& digits, int position = R::Prefix) {
    R::Options o;
    o.mode = R::Numbered;
    o.startText = start;
    o.digitsText = digits;
    o.numberPosition = position;
    return o;
}

R::Options ChangeCase(int choice) {
    R::Options o;
    o.mode = R::ChangeCase;
    o.caseChoice = choice;
    return o;
}

// U+1F600 lies outside the Basic Multilingual Plane, so the QString holds it as a surrogate pair.
// It checks that wildcards never split the pair.
QString Emoji() { return QString::fromUcs4(U"\U0001F600"); }

} // namespace

TEST(BatchRenameRules, NewNamesForEveryMode) {
    // Names pass through the rules in order, and each result lines up with its input. A star
    // matches as little as possible, so "_*.jpg" on "a_b.jpg.jpg" replaces only "_b.jpg", giving
    // "ax.jpg". Replacement text is always literal, with no $ groups.
    struct Case {
        const char* what;
        R::Options options;
        QStringList names, expected;
    } cases[] = {
        {"empty find changes nothing", FindReplace("", "x"), {"a.txt", "B.TXT"}, {"a.txt", "B.TXT"}},
        {"star matches empty at every position", FindReplace("*", "x"), {"ab"}, {"xaxbx"}},
        {"question mark is one character", FindReplace("?", "x"), {"ab"}, {"xx"}},
        {"star is as short as possible", FindReplace("_*.jpg", "x"), {"a_b.jpg.jpg"}, {"ax.jpg"}},
        {"plain find ignores case", FindReplace(".JPG", ".jpeg"), {"IMG_1.JPG", "IMG_2.jpg"}, {"IMG_1.jpeg", "IMG_2.jpeg"}},
        {"case-sensitive find", FindReplace(".JPG", ".jpeg", true), {"IMG_1.JPG", "IMG_1.jpg"}, {"IMG_1.jpeg", "IMG_1.jpg"}},
        {"plain find without overlaps", FindReplace("aa", "b"), {"aaaaa"}, {"bba"}},
        {"plain find takes * nowhere", FindReplace("x", "*"), {"axbx"}, {"a*b*"}},
        {"dollar text is literal", FindReplace("a*", "$1"), {"ab"}, {"$1b"}},
        {"dollar zero and braces literal", FindReplace("?", "${0}$$"), {"a"}, {"${0}$$"}},
        {"wildcard ignores case", FindReplace("IMG_*.JPG", "p"), {"img_7.jpg"}, {"p"}},
        {"wildcard case-sensitive", FindReplace("IMG_*.JPG", "p", true), {"img_7.jpg"}, {"img_7.jpg"}},
        {"wildcard not anchored", FindReplace("b?d", "X"), {"abcde"}, {"aXe"}},
        {"trailing star is empty", FindReplace("a*", "x"), {"aaa"}, {"xxx"}},
        {"leading star runs from the start", FindReplace("*.", "-"), {"a.b.c"}, {"--c"}},
        {"no match keeps the name", FindReplace("z*y", "q"), {"abc"}, {"abc"}},
        {"a later run found nowhere", FindReplace("a*z", "q"), {"abab"}, {"abab"}},
        {"question mark keeps a surrogate pair whole", FindReplace("a?", "x"), {"a" + Emoji() + "b"}, {"xb"}},
        {"star steps over whole pairs", FindReplace("*", "-"), {Emoji()}, {"-" + Emoji() + "-"}},
        {"non-ASCII letters ignore case", FindReplace("Ä", "ae"), {"bär"}, {"baer"}},
        {"sharp s has no single upper case", FindReplace("SS", "x"), {"straße"}, {"straße"}},
        {"prefix text on a dot file", AddText("x", R::Prefix), {".bashrc"}, {"x.bashrc"}},
        {"suffix text drops a final dot", AddText("x", R::Suffix), {"file."}, {"filex"}},
        {"suffix text before the last extension", AddText("-v2", R::Suffix), {"archive.tar.gz", "README"}, {"archive.tar-v2.gz", "README-v2"}},
        {"numbered defaults", Numbered("1", "2"), {"a.txt", "b.txt", "c.txt"}, {"01_a.txt", "02_b.txt", "03_c.txt"}},
        {"start that does not parse counts from 1", Numbered("abc", "2"), {"a", "b"}, {"01_a", "02_b"}},
        {"digits 0 gives one", Numbered("1", "0"), {"a", "b"}, {"1_a", "2_b"}},
        {"digits -3 gives one", Numbered("1", "-3"), {"a"}, {"1_a"}},
        {"digits that do not parse give two", Numbered("1", "x"), {"a"}, {"01_a"}},
        {"longer number is not cut", Numbered("99", "2"), {"a", "b"}, {"99_a", "100_b"}},
        {"white space and sign around the start", Numbered("  +7 ", " 3 "), {"a"}, {"007_a"}},
        {"negative start", Numbered("-2", "1"), {"a", "b", "c"}, {"-2_a", "-1_b", "0_c"}},
        {"32-bit counter wraps", Numbered("2147483647", "1"), {"a", "b"}, {"2147483647_a", "-2147483648_b"}},
        {"start beyond 32 bits counts from 1", Numbered("2147483648", "1"), {"a"}, {"1_a"}},
        {"number as suffix", Numbered("1", "3", R::Suffix), {"photo.jpg"}, {"photo_001.jpg"}},
        {"uppercase", ChangeCase(R::Upper), {"photo.jpg", "straße.txt"}, {"PHOTO.jpg", "STRASSE.txt"}},
        {"lowercase keeps the extension", ChangeCase(R::Lower), {"PHOTO.JPG"}, {"photo.JPG"}},
        {"title case", ChangeCase(R::Title), {"my_file-2x.txt", "hELLO wORLD.md", "o'neil", "élan vital"},
         {"My_File-2X.txt", "Hello World.md", "O'Neil", "Élan Vital"}},
        {"sentence case", ChangeCase(R::Sentence), {"hELLO World.TXT", ".bashrc"}, {"Hello world.TXT", ".bashrc"}},
        {"unknown case choice", ChangeCase(9), {"AbC.d"}, {"AbC.d"}},
    };
    // Numbering is the item's index plus the start, padded to the digit count. A start of
    // "2147483647" goes on to -2147483648, but a start beyond 32 bits falls back to 1. Case
    // changes touch the base only and leave the extension as it was.
    for (const Case& c : cases) EXPECT_EQ(R::ComputeAll(c.names, c.options), c.expected) << c.what;
}

TEST(BatchRenameRules, NameSplitAndOneItem) {
    struct Case {
        const char *name, *base, *extension;
    } cases[] = {{"archive.tar.gz", "archive.tar", ".gz"}, {".bashrc", "", ".bashrc"}, {"file.", "file", ""}, {"README", "README", ""}, {"a.b.", "a.b", ""}};
    for (const Case& c : cases) {
        // The extension starts at the last dot. A leading dot makes the whole name the extension,
        // as in ".bashrc", and a final dot is dropped, leaving an empty extension.
        const R::NameSplit split = R::SplitName(c.name);
        EXPECT_EQ(split.base, c.base) << c.name;
        EXPECT_EQ(split.extension, c.extension) << c.name;
    }
    // The index is the item's place among all paths.
    EXPECT_EQ(R::ComputeOne("z.txt", 4, Numbered("1", "2")), "05_z.txt");
    R::Options unknown;
    // A mode matching no rule returns the name unchanged.
    unknown.mode = 7;
    EXPECT_EQ(R::ComputeOne("a.txt", 0, unknown), "a.txt");
}

TEST(BatchRenameRules, ListedRowsFollowTheFind) {
    const QStringList names = {"IMG_1.JPG", "IMG_1.jpg", "notes.txt", "a_b.jpg.jpg"};
    // An empty find lists every row, and "?" lists every non-empty name.
    EXPECT_EQ(R::VisibleIndicesFor(names, FindReplace("", "x")), std::vector<int32_t>({0, 1, 2, 3}));
    EXPECT_EQ(R::VisibleIndicesFor(names, FindReplace(".JPG", "x")), std::vector<int32_t>({0, 1, 3}));
    EXPECT_EQ(R::VisibleIndicesFor(names, FindReplace(".JPG", "x", true)), std::vector<int32_t>({0}));
    EXPECT_EQ(R::VisibleIndicesFor(names, FindReplace("_*.jpg", "x")), std::vector<int32_t>({0, 1, 3}));
    // Case-sensitive "_*.jpg" drops IMG_1.JPG but still lists a_b.jpg.jpg.
    EXPECT_EQ(R::VisibleIndicesFor(names, FindReplace("_*.jpg", "x", true)), std::vector<int32_t>({1, 3}));
    EXPECT_EQ(R::VisibleIndicesFor(names, FindReplace("?", "x")), std::vector<int32_t>({0, 1, 2, 3}));
    // Other modes list everything, whatever the find field holds.
    R::Options add = AddText("x", R::Prefix);
    // A stale find text must not filter rows when the mode is not find-and-replace.
    add.find = "zzz";
    EXPECT_EQ(R::VisibleIndicesFor(names, add), std::vector<int32_t>({0, 1, 2, 3}));
    // The one-pass form the sheet uses gives the same names and rows.
    for (const R::Options& o : {FindReplace(".JPG", "x"), FindReplace(".JPG", "x", true), FindReplace("_*.jpg", "-"), FindReplace("", "x"), add}) {
        const auto [newNames, rows] = R::ComputeNamesAndRows(names, o);
        EXPECT_EQ(newNames, R::ComputeAll(names, o)) << o.find.toStdString();
        EXPECT_EQ(rows, R::VisibleIndicesFor(names, o)) << o.find.toStdString();
    }
    // HasWildcards looks for ? or *. MatchesFind is a plain substring test, with a flag for case.
    EXPECT_TRUE(R::HasWildcards("a?"));
    EXPECT_TRUE(R::HasWildcards("*"));
    EXPECT_FALSE(R::HasWildcards("a.b"));
    EXPECT_TRUE(R::MatchesFind("Photo.JPG", "photo", false));
    EXPECT_FALSE(R::MatchesFind("Photo.JPG", "photo", true));
}

TEST(BatchRenameRules, DuplicatesIgnoreCaseAmongAllItems) {
    // Two new names that differ in case only are one name twice.
    R::Preview p = R::ComputePreview({"A.txt", "b.txt"}, FindReplace("b", "a"));
    EXPECT_EQ(p.newNames, QStringList({"A.txt", "a.txt"}));
    EXPECT_EQ(p.duplicateKeys, QSet<QString>({"A.TXT"}));
    EXPECT_FALSE(p.CanApply());
    // The duplicate is among items the find does not list: still refused.
    p = R::ComputePreview({"keep.md", "Keep.md", "photo.jpg"}, FindReplace(".jpg", ".jpeg"));
    EXPECT_EQ(p.visibleIndices, std::vector<int32_t>({2}));
    EXPECT_EQ(p.duplicateKeys.size(), 1);
    EXPECT_FALSE(p.CanApply());
    p = R::ComputePreview({"a.txt", "b.txt"}, Numbered("1", "2"));
    EXPECT_TRUE(p.duplicateKeys.isEmpty());
    EXPECT_TRUE(p.CanApply());
}

TEST(BatchRenameRules, NamesThatCannotBeFileNamesAreRefused) {
    const QString straySurrogate = QString(QChar(char16_t(0xDCE9)));   // the byte 0xE9 of a non-UTF-8 name
    const QString loneSurrogate = QString(QChar(char16_t(0xD800)));    // no byte stands for it
    struct Case {
        QString name;
        bool unusable;
    } cases[] = {
        {"", true}, {".", true}, {"..", true}, {"a/b", true}, {"/", true}, {QStringLiteral("a") + QChar(0) + "b", true}, {"a" + loneSurrogate, true},
        {"a" + straySurrogate, false}, {"...", false}, {".a", false}, {"a b", false}, {Emoji(), false},
    };
    // A stray surrogate standing for an undecodable byte is kept as usable. The empty name, ".",
    // "..", a "/" or NUL, and an unpaired 0xD800 are refused.
    for (const Case& c : cases) EXPECT_EQ(R::IsUnusableName(c.name), c.unusable) << c.name.toStdString();

    // Replacing a whole name by nothing, or putting a "/" in it, refuses the batch.
    R::Preview p = R::ComputePreview({"a", "b.txt"}, FindReplace("a", ""));
    EXPECT_EQ(p.unusableCount, 1);
    EXPECT_FALSE(p.CanApply());
    // Turning "." into "/" puts a slash in both names, giving two unusable names.
    p = R::ComputePreview({"a.txt", "b.txt"}, FindReplace(".", "/"));
    EXPECT_EQ(p.unusableCount, 2);
    p = R::ComputePreview({"a.txt"}, FindReplace("a.txt", ".."));
    EXPECT_FALSE(p.CanApply());
    p = R::ComputePreview({"a.txt"}, AddText(loneSurrogate, R::Prefix));
    EXPECT_FALSE(p.CanApply());
}

TEST(BatchRenameRules, RawBytesOutsideTheChangedPartSurvive) {
    // "café" written in Latin-1: the é is one byte that is no UTF-8.
    const QString name = platform::DecodePath(std::string("caf\xE9 photo.JPG"));
    struct Case {
        R::Options options;
        std::string expected;
    } cases[] = {
        {FindReplace(".jpg", ".jpeg"), "caf\xE9 photo.jpeg"},
        {FindReplace("photo", "pic"), "caf\xE9 pic.JPG"},
        {FindReplace("?", "x"), "xxxxxxxxxxxxxx"},
        {AddText("new ", R::Prefix), "new caf\xE9 photo.JPG"},
        {Numbered("1", "2"), "01_caf\xE9 photo.JPG"},
        {ChangeCase(R::Upper), "CAF\xE9 PHOTO.JPG"},
        {ChangeCase(R::Lower), "caf\xE9 photo.JPG"},
        {ChangeCase(R::Title), "Caf\xE9 Photo.JPG"},
        {ChangeCase(R::Sentence), "Caf\xE9 photo.JPG"},
    };
    for (const Case& c : cases) {
        const QString renamed = R::ComputeOne(name, 0, c.options);
        // EncodePath gives no value if the renamed text cannot be written back as file-name bytes.
        const auto bytes = platform::EncodePath(renamed);
        ASSERT_TRUE(bytes) << c.expected;
        EXPECT_EQ(*bytes, c.expected);
        EXPECT_FALSE(R::IsUnusableName(renamed)) << c.expected;
    }
}

TEST(BatchRenameRules, HugeDigitCountStopsAtTheLongestFileName) {
    // A number padded beyond 255 characters names nothing any folder can hold.
    const QString n = R::DoNumber("a", ".txt", 0, "1", "1000000000", R::Prefix);
    EXPECT_EQ(n.size(), 255 + 6);
    EXPECT_TRUE(n.endsWith("01_a.txt"));
}
