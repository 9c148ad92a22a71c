#include "Services/Settings.h"
#include "UI/FileFinderView/RangeFormats.h"
#include "platform/UserDefaults.h"
#include "TestSupport.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {
platform::UserDefaults& Store() { return platform::UserDefaults::Standard(); }
// A second store on the same file sees only what was flushed.
platform::UserDefaults Reopened() { return platform::UserDefaults(Store().FilePath()); }
}

TEST(Settings, AbsentKeysReadTheirDefaults) {
    EXPECT_EQ(Settings::LastFolder(), QString());
    EXPECT_FALSE(Settings::LastFolder().isNull());
    EXPECT_FALSE(Settings::DualPane());
    EXPECT_EQ(Settings::SortKey(), u"name");
    EXPECT_TRUE(Settings::SortAscending());
    EXPECT_FALSE(Settings::FoldersFirst());
    EXPECT_TRUE(Settings::ShowSidebar());
    EXPECT_EQ(Settings::SidebarWidth(), 0.0f);
    EXPECT_EQ(Settings::FilterDate(), 0);
    EXPECT_TRUE(Settings::FilterCustomTypes().isEmpty());
    EXPECT_TRUE(Settings::CustomTypeFilters().isEmpty());
    EXPECT_TRUE(Settings::HiddenTypeFilters().empty());
    EXPECT_TRUE(Settings::Bookmarks().isEmpty());
    EXPECT_FALSE(Settings::NoUpdateReminders());
    EXPECT_FALSE(Settings::NextTimeToCheckUpdates().has_value());
    EXPECT_FALSE(Settings::NextTimeToCheckUpdatesTime().has_value());
}

TEST(Settings, SettersFlushBeforeReturning) {
    Settings::SetLastFolder(QStringLiteral("/home/u/Documents"));
    Settings::SetDualPane(true);
    Settings::SetFilterDate(13);
    Settings::SetPaneSplitRatio(0.3f);
    Settings::SetRightFilterSearch(QStringLiteral("  a, b  "));
    auto again = Reopened();
    EXPECT_EQ(again.String(QStringLiteral("LastFolder")), QStringLiteral("/home/u/Documents"));
    EXPECT_TRUE(again.Bool(QStringLiteral("DualPane")));
    EXPECT_EQ(again.Int(QStringLiteral("FilterDate")), 13);
    EXPECT_FLOAT_EQ(again.Float(QStringLiteral("PaneSplitRatio")), 0.3f);
    // Stored exactly as given: no trimming.
    EXPECT_EQ(Settings::RightFilterSearch(), QStringLiteral("  a, b  "));
}

TEST(Settings, SortAscendingIsFalseOnlyForExactFalse) {
    const struct { const char* stored; bool expected; } cases[] = {
        {"false", false}, {"False", true}, {"FALSE", true}, {"true", true}, {"", true}, {"0", true}, {" false", true},
    };
    for (const auto& c : cases) {
        Store().SetString(QStringLiteral("SortAscending"), QString::fromUtf8(c.stored));
        EXPECT_EQ(Settings::SortAscending(), c.expected) << c.stored;
    }
    Settings::SetSortAscending(false);
    EXPECT_EQ(Store().String(QStringLiteral("SortAscending")), QStringLiteral("false"));
    Settings::SetSortAscending(true);
    EXPECT_EQ(Store().String(QStringLiteral("SortAscending")), QStringLiteral("true"));
}

TEST(Settings, EmptySortKeyReadsName) {
    Settings::SetSortKey(QString());
    EXPECT_EQ(Settings::SortKey(), u"name");
    Settings::SetSortKey(QStringLiteral("date"));
    EXPECT_EQ(Settings::SortKey(), u"date");
}

TEST(Settings, ShowSidebarIsTrueUntilWritten) {
    EXPECT_TRUE(Settings::ShowSidebar());
    Settings::SetShowSidebar(false);
    EXPECT_FALSE(Settings::ShowSidebar());
    Settings::SetShowSidebar(true);
    EXPECT_TRUE(Settings::ShowSidebar());
}

TEST(Settings, WidthAndRatioResolve) {
    const struct { float stored, width, ratio; } cases[] = {
        {0.0f, 196.0f, 0.5f}, {-5.0f, 196.0f, 0.5f}, {100.0f, 140.0f, 0.85f}, {500.0f, 420.0f, 0.85f},
        {250.0f, 250.0f, 0.85f}, {0.1f, 140.0f, 0.15f}, {0.9f, 140.0f, 0.85f}, {0.4f, 140.0f, 0.4f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(Settings::ResolveSidebarWidth(c.stored), c.width) << c.stored;
        EXPECT_FLOAT_EQ(Settings::ResolvePaneSplitRatio(c.stored), c.ratio) << c.stored;
    }
    EXPECT_FLOAT_EQ(Settings::ResolveSidebarWidth(), 196.0f);
    EXPECT_FLOAT_EQ(Settings::ResolvePaneSplitRatio(), 0.5f);
    Settings::SetSidebarWidth(300.5f);
    Settings::SetPaneSplitRatio(0.9f);
    EXPECT_FLOAT_EQ(Settings::ResolveSidebarWidth(), 300.5f);
    EXPECT_FLOAT_EQ(Settings::ResolvePaneSplitRatio(), 0.85f);
}

TEST(Settings, CustomTypeFiltersSkipMalformedLines) {
    Store().SetString(QStringLiteral("CustomTypeFilters"), QStringLiteral("Receipts|pdf, .eml\n|.x\nEmpty|\nA|.,.b"));
    const auto filters = Settings::CustomTypeFilters();
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0].Name, u"Receipts");
    EXPECT_EQ(filters[0].Extensions, QStringList{QStringLiteral(".eml")});
    EXPECT_EQ(filters[1].Name, u"A");
    EXPECT_EQ(filters[1].Extensions, QStringList{QStringLiteral(".b")});

    const auto more = Settings::ParseCustomTypeFilters(QStringLiteral("\n\n  Raw  | .CR2 ,, .Nef \nno bar\nSame|.a\nSame|.b|.c\n   |.x"));
    ASSERT_EQ(more.size(), 3);
    EXPECT_EQ(more[0].Name, u"Raw");
    EXPECT_EQ(more[0].Extensions, (QStringList{QStringLiteral(".CR2"), QStringLiteral(".Nef")}));
    EXPECT_EQ(more[1].Name, u"Same");
    // Only the first bar separates; the rest belongs to the extension text.
    EXPECT_EQ(more[2].Extensions, QStringList{QStringLiteral(".b|.c")});
}

TEST(Settings, CustomTypeFiltersRoundTrip) {
    const QList<CustomTypeFilter> filters{{QStringLiteral("Receipts"), {QStringLiteral(".pdf"), QStringLiteral(".eml")}},
                                          {QStringLiteral("Receipts"), {QStringLiteral(".txt")}}};
    Settings::SetCustomTypeFilters(filters);
    EXPECT_EQ(Store().String(QStringLiteral("CustomTypeFilters")), QStringLiteral("Receipts|.pdf,.eml\nReceipts|.txt"));
    EXPECT_EQ(Settings::CustomTypeFilters(), filters);
}

TEST(Settings, HiddenTypeFiltersKeepDefinedValuesOnly) {
    Store().SetString(QStringLiteral("HiddenTypeFilters"), QStringLiteral("0,2, 9,42,x,2"));
    EXPECT_EQ(Settings::HiddenTypeFilters(), (std::set<FileTypeFilter>{FileTypeFilter::Images, FileTypeFilter::Other}));
    EXPECT_EQ(Settings::ParseHiddenTypeFilters(QStringLiteral("+3,-1,,10, 8 ,2.0")),
              (std::set<FileTypeFilter>{FileTypeFilter::PDFs, FileTypeFilter::Documents}));
    Settings::SetHiddenTypeFilters({FileTypeFilter::Videos, FileTypeFilter::Images});
    EXPECT_EQ(Store().String(QStringLiteral("HiddenTypeFilters")), QStringLiteral("2,4"));
}

TEST(Settings, LineListsDropEmptyPiecesWithoutTrimming) {
    EXPECT_TRUE(Settings::Bookmarks().isEmpty());
    Store().SetString(QStringLiteral("Bookmarks"), QString());
    EXPECT_TRUE(Settings::Bookmarks().isEmpty());
    Store().SetString(QStringLiteral("Bookmarks"), QStringLiteral("/a\n\n /b "));
    EXPECT_EQ(Settings::Bookmarks(), (QStringList{QStringLiteral("/a"), QStringLiteral(" /b ")}));
    // A folder name that is not UTF-8 survives the store byte for byte.
    const QString odd = QStringLiteral("/tmp/caf") + QChar(0xDCE9);
    Settings::SetRightFilterCustomTypes({QStringLiteral("Receipts"), QStringLiteral("Raw, photos")});
    Settings::SetBookmarks({odd, QStringLiteral("/home/u/x,y")});
    EXPECT_EQ(Settings::Bookmarks(), (QStringList{odd, QStringLiteral("/home/u/x,y")}));
    EXPECT_EQ(Settings::RightFilterCustomTypes(), (QStringList{QStringLiteral("Receipts"), QStringLiteral("Raw, photos")}));
}

TEST(Settings, ColumnLayoutKeysPerFolder) {
    EXPECT_FALSE(Settings::GetColumnLayout(QStringLiteral("/home/u")).has_value());
    Settings::SetColumnLayout(QStringLiteral("/home/u"), QStringLiteral("name:200"));
    Settings::SetColumnLayout(QStringLiteral("/home/u/"), QStringLiteral("other"));
    EXPECT_EQ(Settings::GetColumnLayout(QStringLiteral("/home/u")), QStringLiteral("name:200"));
    EXPECT_EQ(Store().String(QStringLiteral("ColumnLayout:/home/u")), QStringLiteral("name:200"));
    EXPECT_EQ(Settings::GetColumnLayout(QStringLiteral("/home/u/")), QStringLiteral("other"));
    Settings::SetColumnLayout(QStringLiteral("/home/v"), QString());
    EXPECT_EQ(Settings::GetColumnLayout(QStringLiteral("/home/v")), QString());

    Store().SetString(QStringLiteral("ColumnLayout:"), QStringLiteral("stray"));
    EXPECT_FALSE(Settings::GetColumnLayout(QString()).has_value());
    Settings::SetColumnLayout(QString(), QStringLiteral("x"));
    EXPECT_EQ(Store().String(QStringLiteral("ColumnLayout:")), QStringLiteral("stray"));
}

// Every date the program writes and reads back, in every locale Qt knows: the postponement
// of "Remind me later" and the custom date range's bounds.
TEST(Settings, StoredDatesRoundTripInEveryLocale) {
    const QList<QLocale> locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    ASSERT_GT(locales.size(), 100);
    const QDateTime times[] = {QDateTime(QDate(2031, 3, 9), QTime(17, 45, 12)), QDateTime(QDate(2031, 12, 24), QTime(9, 5, 7))};
    QStringList failures;
    for (const QLocale& locale : locales) {
        QLocale::setDefault(locale);
        for (const QDateTime& when : times) {
            // Written as the banner writes it (milliseconds and all), read as the update check reads it.
            Settings::SetNextTimeToCheckUpdatesTime(when.addMSecs(640));
            const QString text = Settings::NextTimeToCheckUpdates().value_or(QString());
            if (Settings::NextTimeToCheckUpdatesTime() != when)
                failures << locale.name() + QStringLiteral(" postponement: ") + text;

            Settings::SetFilterDateCustomFrom(finder::FormatDateSetting(when.date()));
            if (finder::ParseDateSetting(Settings::FilterDateCustomFrom()) != when.date())
                failures << locale.name() + QStringLiteral(" range bound: ") + Settings::FilterDateCustomFrom();
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures:\n" << failures.join(u'\n').toStdString();

    // The locale's own pattern where its parser reads it back; else the ISO form. Ewe's day
    // periods differ in length, which the parser cannot read safely: never handed to it.
    struct Stored {
        QLocale locale;
        QDateTime when;
        QString text;
    };
    const Stored stored[] = {{QLocale(QLocale::Albanian, QLocale::Albania), times[0], "2031-03-09T17:45:12"},
                             {QLocale(QLocale::German, QLocale::Germany), times[0], "09.03.2031 17:45:12"},
                             {QLocale(QLocale::English, QLocale::UnitedStates), times[0], "3/9/2031 5:45:12 PM"},
                             {QLocale(QLocale::Ewe, QLocale::Ghana), times[1], "2031-12-24T09:05:07"}};
    // The banner postpones by "now plus a day", milliseconds and all: what is stored is the
    // same to the second, in the same form.
    for (const Stored& s : stored) {
        QLocale::setDefault(s.locale);
        for (const int ms : {0, 640}) {
            Settings::SetNextTimeToCheckUpdatesTime(s.when.addMSecs(ms));
            EXPECT_EQ(Settings::NextTimeToCheckUpdates().value_or(QString()), s.text) << s.locale.name().toStdString() << " +" << ms << " ms";
        }
    }
    // Text in that form from elsewhere is not read by the locale's parser either.
    QLocale::setDefault(QLocale(QLocale::Ewe, QLocale::Ghana));
    Settings::SetNextTimeToCheckUpdates(QStringLiteral("12/24/2031 ŊDI ga 9:05:07"));
    EXPECT_FALSE(Settings::NextTimeToCheckUpdatesTime().has_value());
    Settings::SetNextTimeToCheckUpdates(QStringLiteral("next Tuesday"));
    EXPECT_FALSE(Settings::NextTimeToCheckUpdatesTime().has_value());
}

// Qt's parser is handed text of the locale's own form only where its two day-period texts are
// as long as each other: where they differ it reads past the shorter one (the round trip above
// cannot show it, as the parse then fails anyway). A form without a day period is safe in any locale.
TEST(Settings, LocaleParserNeverGetsDayPeriodsOfDifferentLengths) {
    struct Case {
        QLocale locale;
        bool safe;
    };
    const Case cases[] = {
        {QLocale(QLocale::Ewe, QLocale::Ghana), false},        // "ŋdi", "ɣetrɔ"
        {QLocale(QLocale::Albanian, QLocale::Albania), false}, // "e paradites", "e pasdites"
        {QLocale(QLocale::Bemba, QLocale::Zambia), false},     // "uluchelo", "akasuba"
        {QLocale(QLocale::Cherokee, QLocale::UnitedStates), false},
        {QLocale(QLocale::English, QLocale::UnitedStates), true},
        {QLocale(QLocale::Korean, QLocale::SouthKorea), true},
        {QLocale(QLocale::German, QLocale::Germany), true},    // no day period in its form
    };
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        const QString format = Settings::UpdateCheckTimeFormat();
        EXPECT_EQ(c.locale.amText().size() == c.locale.pmText().size() || !format.contains(u'a', Qt::CaseInsensitive), c.safe)
            << "the case itself: " << c.locale.name().toStdString();
        EXPECT_EQ(Settings::LocaleParserSafe(c.locale, format), c.safe) << c.locale.name().toStdString() << " " << format.toStdString();
        EXPECT_TRUE(Settings::LocaleParserSafe(c.locale, QStringLiteral("d.M.yyyy HH:mm:ss"))) << c.locale.name().toStdString();
    }
}

TEST(Settings, FilterLabels) {
    EXPECT_EQ(Label(FileTypeFilter::All), u"All Types");
    EXPECT_EQ(Label(DateRangeFilter::Custom), QStringLiteral("Custom Range…"));
    EXPECT_EQ(Label(SizeRangeFilter::Medium), QStringLiteral("Medium (10–100 MB)"));
    EXPECT_EQ(Label(SizeRangeFilter(8)), QString());
    EXPECT_TRUE(IsDefinedDateRangeFilter(13));
    EXPECT_FALSE(IsDefinedDateRangeFilter(14));
    EXPECT_FALSE(IsDefinedSizeRangeFilter(-1));
    const CustomTypeFilter receipts{QStringLiteral("Receipts"), {QStringLiteral(".pdf")}};
    EXPECT_TRUE(receipts.Matches(u".PDF"));
    EXPECT_FALSE(receipts.Matches(u".pd"));
    EXPECT_FALSE(receipts.Matches(QStringView()));
}

// A settings file as versions before the escaped lists wrote it, byte for byte: entries
// holding "\" (one even starting with "\n" as text) read exactly as they were, and lists
// that need no escape are written the same way again, so earlier versions read them too.
TEST(Settings, ListsWrittenBeforeTheEscapeReadAsBefore) {
    const QByteArray earlier = R"([General]
Bookmarks=\\n/srv\n/srv/back\\slash\n/srv/a\\nb\n/srv/ends\\
CustomTypeFilters="Back\\slash|.txt,.md\nWin\\n|.ini"
FilterCustomTypes=Back\\slash\nWin\\n
)";
    const QStringList bookmarks{"\\n/srv", "/srv/back\\slash", "/srv/a\\nb", "/srv/ends\\"};
    const QList<CustomTypeFilter> kinds{{"Back\\slash", {".txt", ".md"}}, {"Win\\n", {".ini"}}};
    const QStringList chosen{"Back\\slash", "Win\\n"};

    testsupport::TempDir dir;
    const QString file = dir.WriteFile("earlier.conf", earlier);
    platform::UserDefaults::UseFile(file);
    EXPECT_EQ(Settings::Bookmarks(), bookmarks);
    EXPECT_EQ(Settings::CustomTypeFilters(), kinds);
    EXPECT_EQ(Settings::FilterCustomTypes(), chosen);

    platform::UserDefaults::UseFile(dir("again.conf"));
    Settings::SetBookmarks(bookmarks);
    Settings::SetCustomTypeFilters(kinds);
    Settings::SetFilterCustomTypes(chosen);
    EXPECT_EQ(testsupport::ReadAll(dir("again.conf")), earlier);
}

// Entries with line feeds, carriage returns and backslashes in any mix read back as stored,
// also after a restart, in every list kept one entry per line.
TEST(Settings, LineListsKeepLineBreaksInNames) {
    const QStringList cases[] = {
        {"/srv/line\nfeed"},
        {"/srv/a\\nb", "/srv/line\nfeed"},
        {"\n/srv", "/srv/ends\\", "\\"},
        {"/srv/cr\r\nlf", "/srv/\\\n\\", "\\\\n", "\n\n"},
        {"plain", "back\\slash"},
    };
    const auto restart = [] { platform::UserDefaults::UseFile(Store().FilePath()); };
    for (const QStringList& names : cases) {
        SCOPED_TRACE(names.join(u'|').toStdString());
        Settings::SetBookmarks(names);
        Settings::SetRightFilterCustomTypes(names);
        EXPECT_EQ(Settings::Bookmarks(), names);
        restart();
        EXPECT_EQ(Settings::Bookmarks(), names);
        EXPECT_EQ(Settings::RightFilterCustomTypes(), names);
        EXPECT_EQ(Settings::ParseLines(Settings::FormatLines(names)), names);

        // Kind names are trimmed when read, as they always were.
        QList<CustomTypeFilter> kinds;
        for (const QString& n : names)
            if (n.trimmed() == n) kinds.append({n, {".pdf", ".e\nml"}});
        Settings::SetCustomTypeFilters(kinds);
        restart();
        EXPECT_EQ(Settings::CustomTypeFilters(), kinds);
    }
}
