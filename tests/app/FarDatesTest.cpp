// Files dated far from now (1600 and 2300 lie outside what 64-bit nanoseconds since 1970
// hold) read as the dates they are: in the date column, in the date order, in every date
// bucket, in Get Info, and in the listing the scanner hands the panes.
#include "LaunchedApp.h"
#include "Services/FileScannerService.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/GetInfoSheet.h"
#include "platform/Path.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <fcntl.h>
#include <sys/stat.h>

using testsupport::TempDir;
using testsupport::Tmpfs;
using testsupport::WaitFor;
using namespace launched;
using Source = FileFinderView::FileDataSource;

// tmpfs keeps any 64-bit time; the disk under the temporary folder may not.
static testsupport::RequestPrivateMountNamespace kNs;

namespace {

qint64 LocalSeconds(int year, int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toSecsSinceEpoch();
}

// The modification time as the file system keeps it, read without the program's own code.
bool StoredAs(const QString& path, qint64 seconds, long nanoseconds) {
    struct statx st {};
    if (::statx(AT_FDCWD, platform::EncodePath(path)->c_str(), 0, STATX_MTIME, &st) != 0) return false;
    return st.stx_mtime.tv_sec == seconds && long(st.stx_mtime.tv_nsec) == nanoseconds;
}

struct Dated {
    const char* name;
    bool folder;
    qint64 seconds;
    long nanoseconds;
    const char* shown;   // in the date column
};

// A volume holding files and folders dated 1600, 1969, 2001, now and 2300.
struct FarTree {
    TempDir dir;
    Tmpfs vol{dir, QStringLiteral("vol")};
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::vector<Dated> entries;
    QString why;

    bool Make() {
        if (!vol.ok) {
            why = vol.why;
            return false;
        }
        entries = {
            {"past.txt", false, LocalSeconds(1600, 3, 1, 12), 250000000, "Mar 1, 1600"},
            {"past-folder", true, LocalSeconds(1600, 3, 2, 9), 0, "Mar 2, 1600"},
            {"before-epoch.txt", false, LocalSeconds(1969, 7, 20, 22, 17), 999999999, "Jul 20, 1969"},
            {"old.txt", false, LocalSeconds(2001, 5, 20, 10), 0, "May 20, 2001"},
            {"recent.txt", false, now, 0, nullptr},
            {"future.txt", false, LocalSeconds(2300, 6, 15, 12), 123456789, "Jun 15, 2300"},
            {"future-folder", true, LocalSeconds(2300, 6, 16, 8), 0, "Jun 16, 2300"},
        };
        for (const Dated& d : entries) {
            const QString path = vol.path + u'/' + QString::fromLatin1(d.name);
            if (d.folder) dir.MakeDir(QStringLiteral("vol/") + QString::fromLatin1(d.name));
            else dir.WriteFile(QStringLiteral("vol/") + QString::fromLatin1(d.name), "x");
            testsupport::SetMTime(path, d.seconds, d.nanoseconds);
            if (!StoredAs(path, d.seconds, d.nanoseconds)) {
                why = QStringLiteral("this file system does not keep the date of ") + QString::fromLatin1(d.name);
                return false;
            }
        }
        return true;
    }
};

QStringList Sorted(QStringList names) {
    names.sort();
    return names;
}

QString DateCell(FileFinderView::FileOutlineView* outline, const QString& name) {
    const int row = int(RowNames(outline).indexOf(name));
    if (row < 0) return QStringLiteral("<no row>");
    return outline->model()->index(row, Source::DateColumn).data().toString();
}

void ClickHeader(FileFinderView::FileOutlineView* outline, int column) {
    QHeaderView* header = outline->header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Picks a bucket of the date pop-up with the keyboard, one step at a time, as a person does.
void ChooseDate(FileFinderView& v, int index) {
    v.DatePopup->setFocus();
    QTest::keyClick(v.DatePopup, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(v.DatePopup, Qt::Key_Down);
    ASSERT_EQ(v.DatePopup->currentIndex(), index);
}

} // namespace

TEST(FarDates, ShownSortedAndBucketedAsTheyAre) {
    FarTree t;
    if (!t.Make()) GTEST_SKIP() << t.why.toStdString();
    Launched l(t.vol.path);
    FileFinderView& v = l.View();
    auto* outline = v.LeftOutline();
    ASSERT_TRUE(WaitFor([&] { return l.Rows().size() == int(t.entries.size()) + 1; })) << l.Rows().join(u',').toStdString();

    for (const Dated& d : t.entries) {
        if (!d.shown) continue;
        EXPECT_EQ(DateCell(outline, QString::fromLatin1(d.name)), QString::fromLatin1(d.shown)) << d.name;
    }

    // Oldest first, then newest first, through the date column's header.
    const QStringList byDate{"..", "past.txt", "past-folder", "before-epoch.txt", "old.txt", "recent.txt", "future.txt", "future-folder"};
    ClickHeader(outline, Source::DateColumn);
    ASSERT_TRUE(WaitFor([&] { return l.Rows() == byDate; })) << l.Rows().join(u',').toStdString();
    ClickHeader(outline, Source::DateColumn);
    QStringList newestFirst = byDate.mid(1);
    std::reverse(newestFirst.begin(), newestFirst.end());
    newestFirst.prepend(QStringLiteral(".."));
    ASSERT_TRUE(WaitFor([&] { return l.Rows() == newestFirst; })) << l.Rows().join(u',').toStdString();

    // Rolling windows take what lies ahead; calendar buckets go by the local date.
    struct Bucket { int index; QStringList rows; };
    const QStringList ahead{"future-folder", "future.txt", "recent.txt"};
    const Bucket buckets[] = {
        {1, ahead},                                  // Last Hour
        {3, {"recent.txt"}},                         // Today
        {5, ahead},                                  // This Week
        {7, ahead},                                  // Last 30 Days
        {10, ahead},                                 // Last 12 Months
        {11, {"recent.txt"}},                        // This Year
        {12, {"before-epoch.txt", "future-folder", "future.txt", "old.txt", "past-folder", "past.txt"}},  // Older
    };
    for (const Bucket& b : buckets) {
        ChooseDate(v, b.index);
        QStringList want = b.rows;
        want << "..";
        EXPECT_TRUE(WaitFor([&] { return Sorted(l.Rows()) == Sorted(want); }))
            << v.DatePopup->currentText().toStdString() << ": " << l.Rows().join(u',').toStdString();
    }

    // Get Info says the same dates, to the minute.
    ChooseDate(v, 0);
    ASSERT_TRUE(WaitFor([&] { return l.Rows().size() == int(t.entries.size()) + 1; }));
    QStringList modified;
    testsupport::ScopedModalResponder answer([&](QDialog& d) {
        if (auto* sheet = dynamic_cast<FileFinderView::GetInfoSheet*>(&d)) {
            QLabel* field = sheet->ValueField(QStringLiteral("Modified"));
            modified << (field ? field->text() : QStringLiteral("<no row>"));
            sheet->CloseButton()->click();
        }
        return 0;
    });
    for (const char* name : {"past.txt", "before-epoch.txt", "future.txt"}) {
        const int row = int(l.Rows().indexOf(QString::fromLatin1(name)));
        ASSERT_GE(row, 0);
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(outline->model()->index(row, Source::NameColumn)).center());
        v.InfoReopenBlockedUntil = 0;
        l.Press(Qt::Key_I, Qt::ControlModifier);
    }
    EXPECT_EQ(modified, QStringList({"Mar 1, 1600 at 12:00 PM", "Jul 20, 1969 at 10:17 PM", "Jun 15, 2300 at 12:00 PM"}));
}

TEST(FarDates, ListingIsNewestFirstAndFiltersByTheRealDates) {
    FarTree t;
    if (!t.Make()) GTEST_SKIP() << t.why.toStdString();
    auto names = [&](DateRangeFilter date, std::optional<QDate> from = {}, std::optional<QDate> to = {}) {
        QStringList out;
        for (const FileEntry& f : FileScannerService::GetFiles(t.vol.path, {}, FileTypeFilter::All, date, SizeRangeFilter::All,
                                                             from, to, std::nullopt, std::nullopt, true, false))
            out << f.Name().toString();
        return out;
    };
    EXPECT_EQ(names(DateRangeFilter::All), QStringList({"future.txt", "recent.txt", "old.txt", "before-epoch.txt", "past.txt"}));
    EXPECT_EQ(names(DateRangeFilter::ThisWeek), QStringList({"future.txt", "recent.txt"}));
    EXPECT_EQ(names(DateRangeFilter::Older), QStringList({"future.txt", "old.txt", "before-epoch.txt", "past.txt"}));
    // Custom ranges hold whole local days at either end.
    EXPECT_EQ(names(DateRangeFilter::Custom, QDate(1600, 3, 1), QDate(1969, 7, 20)), QStringList({"before-epoch.txt", "past.txt"}));
    EXPECT_EQ(names(DateRangeFilter::Custom, QDate(2300, 6, 15), std::nullopt), QStringList({"future.txt"}));
    EXPECT_EQ(names(DateRangeFilter::Custom, std::nullopt, QDate(1600, 2, 29)), QStringList());

    // The entries keep the time to the nanosecond.
    const auto files = FileScannerService::GetFiles(t.vol.path, QStringLiteral("future"), FileTypeFilter::All, DateRangeFilter::All,
                                                    SizeRangeFilter::All, {}, {}, {}, {}, false, false);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].MTime().sec, LocalSeconds(2300, 6, 15, 12));
    EXPECT_EQ(files[0].MTime().nsec, 123456789u);
}
