// Row icons by extension and row thumbnails made one at a time through the gate, in a
// shown pane in icon-preview mode.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

#include "TestSupport.h"
#include "WindowHost.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"
#include "platform/Path.h"

using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

FileEntry Entry(const QString& path, bool dir = false) { return FileEntry(path, dir, 0, {}); }

struct PreviewHost {
    QWidget window;
    FileFinderView* view;
    explicit PreviewHost(int outlineHeight = 600) {
        window.resize(900, 700);
        view = new FileFinderView(&window);
        view->setGeometry(0, 0, 900, 700);
        view->PreviewImages = true;
        view->LeftOutline()->SetRowHeight(FileFinderView::kPreviewRowHeight);
        view->SetIconColumnForPreview(true);
        view->LeftOutline()->setGeometry(0, 0, 900, outlineHeight);
        window.show();
    }
    FileFinderView::Pane& Left() { return view->PaneFor(false); }
    bool Load(const QString& folder, int rows) {
        view->LoadFolder(false, folder, true);
        return WaitFor([&] { return view->LeftFolder() == folder && view->LeftOutline()->NumberOfRows() == rows; });
    }
};

void SavePng(const QString& path, QColor colour, QSize size = {200, 100}) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    ASSERT_TRUE(img.save(path, "PNG"));
}

TEST(IconCaches, KeysByExtensionIgnoringCaseAndFoldersShareOne) {
    const struct { const char* path; bool dir; const char* key; } cases[] = {
        {"/a/Photo.JPG", false, ".jpg"},  {"/b/photo.jpg", false, ".jpg"},   {"/a/README", false, "__noext__"},
        {"/a/LICENSE", false, "__noext__"}, {"/a/.gitignore", false, ".gitignore"}, {"/a/archive.tar.gz", false, ".gz"},
        {"/a/trailing.", false, "__noext__"}, {"/a/Folder.d", true, "__dir__"}, {"/a/Tool.app", true, "__dir__"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileFinderView::IconCacheKey(Entry(c.path, c.dir)), c.key) << c.path;
}

TEST(IconCaches, ExactSizesOneImagePerKeyNeverNull) {
    const QPixmap small = FileFinderView::CachedIcon(Entry("/x/one.png"));
    const QPixmap large = FileFinderView::CachedIconLarge(Entry("/x/one.png"));
    ASSERT_FALSE(small.isNull());
    ASSERT_FALSE(large.isNull());
    EXPECT_EQ(small.deviceIndependentSize().toSize(), QSize(16, 16));
    EXPECT_EQ(large.deviceIndependentSize().toSize(), QSize(64, 64));
    // Any later file of the same extension gets the very same image.
    EXPECT_EQ(FileFinderView::CachedIcon(Entry("/elsewhere/TWO.PNG")).cacheKey(), small.cacheKey());

    // The folder icon in both sizes, whichever was asked first.
    const QPixmap bigFolder = FileFinderView::CachedIconLarge(Entry("/x/dir", true));
    const QPixmap smallFolder = FileFinderView::CachedIcon(Entry("/x/dir", true));
    EXPECT_EQ(bigFolder.deviceIndependentSize().toSize(), QSize(64, 64));
    EXPECT_EQ(smallFolder.deviceIndependentSize().toSize(), QSize(16, 16));
    EXPECT_EQ(FileFinderView::CachedIconLarge(Entry("/x/dir", true)).deviceIndependentSize().toSize(), QSize(64, 64));
    EXPECT_FALSE(FileFinderView::CachedIcon(Entry("/x/strange.zz-unknown-type")).isNull());
}

TEST(ThumbnailGate, OneAtATimeFirstInFirstOut) {
    std::mutex m;
    std::vector<int> order;
    std::atomic<int> running{0}, most{0};
    {
        BusyPool gate(platform::ThumbnailGate(), 1);
        for (int i = 0; i < 20; ++i)
            platform::ThumbnailGate().Run([&, i] {
                const int now = ++running;
                most = std::max(most.load(), now);
                { std::lock_guard lock(m); order.push_back(i); }
                QThread::usleep(200);
                --running;
            });
    }
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[size_t(i)] = i;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(most.load(), 1);
}

TEST(RowThumbnails, OnlyPaintedRowsAreMadeAndCached) {
    TempDir dir;
    for (int i = 0; i < 20; ++i) SavePng(dir(QStringLiteral("img%1.png").arg(i, 2, 10, QChar('0'))), Qt::red);
    PreviewHost h(300);  // room for about three 96-point rows
    ASSERT_TRUE(h.Load(dir.Path(), 21));
    ASSERT_TRUE(WaitFor([&] { return !h.Left().ThumbnailCache.isEmpty() && h.Left().ThumbnailsInFlight.isEmpty(); }));
    QTest::qWait(50);
    const qsizetype made = h.Left().ThumbnailCache.size();
    // The layout decides the outline's height; whatever it is, only rows in view were asked for.
    const int inView = h.view->LeftOutline()->viewport()->height() / FileFinderView::kPreviewRowHeight + 2;
    EXPECT_GE(made, 1);
    EXPECT_LE(made, inView);
    EXPECT_LT(made, 20);
    const QImage thumb = h.Left().ThumbnailCache.value(dir("img00.png"));
    EXPECT_EQ(thumb.size(), QSize(100, 50));

    // Scrolling further asks for the rows that come into view.
    h.view->LeftOutline()->ScrollRowToVisible(20);
    EXPECT_TRUE(WaitFor([&] { return h.Left().ThumbnailCache.contains(dir("img19.png")); }));
}

TEST(RowThumbnails, FolderChangeCancelsWaitingTasksWithoutImages) {
    TempDir dir, empty;
    for (int i = 0; i < 3; ++i) SavePng(dir(QStringLiteral("p%1.png").arg(i)), Qt::blue);
    PreviewHost h;
    BusyPool gate(platform::ThumbnailGate(), 1);
    ASSERT_TRUE(h.Load(dir.Path(), 4));
    ASSERT_TRUE(WaitFor([&] { return h.Left().ThumbnailsInFlight.size() == 3; }));
    ASSERT_TRUE(h.Load(empty.Path(), 1));
    EXPECT_TRUE(h.Left().ThumbnailsInFlight.isEmpty());
    gate.Release();
    QTest::qWait(30);
    EXPECT_TRUE(h.Left().ThumbnailCache.isEmpty());
}

TEST(RowThumbnails, OtherPaneCancelledTasksLetTheRowsAskAgain) {
    TempDir dir, other;
    SavePng(dir("pic.png"), Qt::green);
    PreviewHost h;
    BusyPool gate(platform::ThumbnailGate(), 1);
    ASSERT_TRUE(h.Load(dir.Path(), 2));
    ASSERT_TRUE(WaitFor([&] { return h.Left().ThumbnailsInFlight.size() == 1; }));
    // The picture is made and on its way to the main thread when a folder change in the
    // other pane cancels every task, this pane's too: it arrives too late and is dropped.
    gate.Release();
    h.view->LoadFolder(true, other.Path(), true);
    ASSERT_TRUE(WaitFor([&] { return h.Left().ThumbnailsInFlight.isEmpty(); }));
    EXPECT_TRUE(h.Left().ThumbnailCache.isEmpty());
    // When the row is painted again it is asked for anew, and this time it is made.
    h.view->LeftOutline()->viewport()->update();
    EXPECT_TRUE(WaitFor([&] { return h.Left().ThumbnailCache.contains(dir("pic.png")); }));
}

TEST(RowThumbnails, FifoNamedLikeAnImageDoesNotBlockTheGate) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(platform::EncodePath(dir("x.jpg"))->c_str(), 0644), 0);
    SavePng(dir("y.png"), Qt::yellow);
    PreviewHost h;
    ASSERT_TRUE(h.Load(dir.Path(), 3));
    const bool made = WaitFor([&] { return h.Left().ThumbnailCache.contains(dir("y.png")); }, 20000);
    if (!made) {
        // Unblock a reader stuck on the FIFO so the test can end.
        const int fd = ::open(platform::EncodePath(dir("x.jpg"))->c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    EXPECT_TRUE(made);
    EXPECT_TRUE(WaitFor([&] { return h.Left().ThumbnailsInFlight.isEmpty(); }));
    EXPECT_FALSE(h.Left().ThumbnailCache.contains(dir("x.jpg")));
}

} // namespace
