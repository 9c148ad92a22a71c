// The hover preview panel: what it shows for each kind of row, its picture sizes, the grip's
// stored widths and switching the mode off.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <cmath>
#include <iterator>

#include "Services/Settings.h"
#include "platform/UserDefaults.h"
#include "UI/FileFinderView/FsNode.h"
#include "UI/FileFinderView/HoverPreview.h"
#include "UI/SearchField.h"
#include "WindowHost.h"

using testsupport::TempDir;
using testsupport::WaitFor;

using testsupport::PdfBytes;

namespace {

struct Fixture {
    TempDir t;
    QString png, text, pdf, folder, audio;
    WindowHost h;
    Fixture() {
        png = t.WriteFileBytes("pic.png", testsupport::PngBytes(200, 100, Qt::darkCyan));
        text = t.WriteFile("NOTES.MD", "# heading\nbody");
        pdf = t.WriteFileBytes("doc.pdf", PdfBytes());
        folder = t.MakeDir("sub");
        audio = t.WriteFile("song.mp3", "not really");
    }
    bool Load() { return h.Load(t.Path(), 6); }
    void Hover(const QString& path) {
        h.Activate();
        auto* outline = h.view->LeftOutline();
        const QRect r = outline->visualRect(outline->model()->index(RowOf(outline, path), 1));
        QTest::mouseMove(outline->viewport(), r.center());
    }
};

} // namespace

TEST(HoverPreview, PictureSizes) {
    struct Case {
        double w, h;
        float saved;
        QSize size;
    } cases[] = {
        {1600, 1200, 0, {390, 292}},   // fitted into 390 x 520
        {300, 200, 0, {390, 260}},     // enlarged to fit
        {1200, 1600, -1, {390, 520}},
        {1000, 500, 100, {150, 75}},   // saved widths are clamped 150..1600
        {1000, 500, 5000, {1600, 800}},
        {300, 200, 301, {301, 201}},   // 200.67 rounds to 201
    };
    for (const Case& c : cases) EXPECT_EQ(FileFinderView::HoverPictureSize(c.w, c.h, c.saved), c.size) << c.w << "x" << c.h << " " << c.saved;
    EXPECT_TRUE(FileFinderView::IsTextPreviewExtension(u".TXT"));
    EXPECT_TRUE(FileFinderView::IsTextPreviewExtension(u".gitignore"));
    EXPECT_FALSE(FileFinderView::IsTextPreviewExtension(u".docx"));
}

TEST(HoverPreview, ShowsEachKindAndNothingForFoldersOrAudio) {
    Fixture f;
    ASSERT_TRUE(f.Load());
    FileFinderView& v = *f.h.view;
    v.HoverPreview = true;

    f.Hover(f.png);
    ASSERT_TRUE(WaitFor([&] { return v.HoverImageView != nullptr; }));
    EXPECT_TRUE(v.HoverPanel && v.HoverPanel->isVisible());
    EXPECT_FALSE(v.HoverShowsPdf);
    EXPECT_EQ(v.HoverImageView->size(), QSize(390, 195));
    EXPECT_EQ(v.HoverPanel->width(), 390 + 12);

    f.Hover(f.text);  // text at once, extension compared ignoring case
    ASSERT_TRUE(v.HoverTextView);
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(v.HoverTextView.data())->toPlainText(), "# heading\nbody");
    EXPECT_EQ(v.HoverPanel->size(), QSize(340 + 12, 420));
    EXPECT_FALSE(v.HoverImageView);

    f.Hover(f.pdf);
    ASSERT_TRUE(WaitFor([&] { return v.HoverImageView != nullptr; }));
    EXPECT_TRUE(v.HoverShowsPdf);

    for (const QString& none : {f.folder, f.audio}) {
        f.Hover(none);
        EXPECT_FALSE(v.HoverPanel);
        EXPECT_FALSE(v.HoverPath);
    }

    // Switching the mode off forgets the file and closes the panel.
    f.Hover(f.text);
    ASSERT_TRUE(v.HoverPanel);
    v.ToggleHoverPreview();
    EXPECT_FALSE(v.HoverPreview);
    EXPECT_FALSE(Settings::HoverPreview());
    EXPECT_FALSE(v.HoverPanel);
    EXPECT_FALSE(v.HoverPath);
    EXPECT_EQ(v.HoverRow, -1);
    EXPECT_FALSE(v.HoverPreviewButton->isChecked());
}

TEST(HoverPreview, SavedWidthsAreClampedAndTheGripStoresThem) {
    Fixture f;
    ASSERT_TRUE(f.Load());
    FileFinderView& v = *f.h.view;
    v.HoverPreview = true;
    v.ImagePopoverWidth = 100;
    f.Hover(f.png);
    ASSERT_TRUE(WaitFor([&] { return v.HoverImageView != nullptr; }));
    EXPECT_EQ(v.HoverImageView->width(), 150);

    const float step = v.HoverPanelOnRight ? 30 : -30;  // away from the window widens
    v.OnHoverGripDragged(step);
    EXPECT_EQ(Settings::ImagePopoverWidth(), 180);
    EXPECT_EQ(v.HoverImageView->size(), QSize(180, 90));
    v.OnHoverGripDragged(step * 1000);
    EXPECT_EQ(Settings::ImagePopoverWidth(), 1600);
    v.OnHoverGripDragged(-step * 1000);
    EXPECT_EQ(Settings::ImagePopoverWidth(), 150);
    EXPECT_EQ(Settings::PdfPopoverWidth(), 0);  // PDFs keep their own width
}

TEST(HoverPreview, ClickModeIconOpensAndCloses) {
    Fixture f;
    ASSERT_TRUE(f.Load());
    FileFinderView& v = *f.h.view;
    v.HoverPreview = false;
    auto* outline = v.LeftOutline();
    const int row = RowOf(outline, f.text);
    const QPoint icon = IconOf(outline, row);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, icon);
    EXPECT_EQ(v.HoverRow, row);
    ASSERT_TRUE(v.HoverTextView);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, icon);
    EXPECT_FALSE(v.HoverPanel);
    EXPECT_EQ(v.HoverRow, -1);

    // A click elsewhere closes a preview opened by its icon.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, icon);
    ASSERT_TRUE(v.HoverPanel);
    QTest::mouseClick(v.SearchBox, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return !v.HoverPanel; }));
}

// Ctrl and Shift clicks on an icon are selection clicks: they leave the preview alone.
TEST(HoverPreview, ModifiedClicksOnAnIconSelectInstead) {
    Fixture f;
    ASSERT_TRUE(f.Load());
    FileFinderView& v = *f.h.view;
    v.HoverPreview = false;
    auto* outline = v.LeftOutline();
    const int first = RowOf(outline, f.png), textRow = RowOf(outline, f.text);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(outline->model()->index(first, 2)).center());
    ASSERT_EQ(outline->SelectedRows(), std::vector<int>{first});
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, Qt::ControlModifier, IconOf(outline, textRow));
    EXPECT_FALSE(v.HoverPanel);
    EXPECT_EQ(v.HoverRow, -1);
    EXPECT_EQ(outline->SelectedRows().size(), 2u);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, Qt::ControlModifier, IconOf(outline, textRow));
    EXPECT_EQ(outline->SelectedRows(), std::vector<int>{first});
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, Qt::ShiftModifier, IconOf(outline, textRow));
    EXPECT_FALSE(v.HoverPanel);
    EXPECT_EQ(v.HoverRow, -1);
    EXPECT_EQ(int(outline->SelectedRows().size()), std::abs(textRow - first) + 1);
    // A plain click on the icon still opens it.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, IconOf(outline, textRow));
    EXPECT_EQ(v.HoverRow, textRow);
}

// In list mode the panel points at the hovered row, in either pane.
TEST(HoverPreview, PanelSitsAtTheHoveredRowInBothPanes) {
    Fixture f;
    ASSERT_TRUE(f.Load());
    FileFinderView& v = *f.h.view;
    v.HoverPreview = true;
    v.DualPaneButton->click();
    v.LoadFolder(true, f.t.Path(), true);
    ASSERT_TRUE(WaitFor([&] { return v.RightOutline()->NumberOfRows() == 6; }));
    for (FileFinderView::FileOutlineView* outline : {v.LeftOutline(), v.RightOutline()}) {
        v.HideHoverPreview();
        f.h.Activate();
        const int row = RowOf(outline, f.png);
        ASSERT_GT(row, 0);
        const QRect r = outline->visualRect(outline->model()->index(row, 1));
        QTest::mouseMove(outline->viewport(), r.center());
        ASSERT_TRUE(WaitFor([&] { return v.HoverPanel != nullptr; }));
        const double mid = outline->viewport()->mapToGlobal(r.center()).y();
        EXPECT_NEAR(v.HoverRowMidY, mid, 1.0);
    }
}

// Pictures far wider than tall, or far taller than wide, still show when the picture fits
// itself: the panel is at least 44 high and wide, and the picture, kept in proportion, is
// drawn centred in it at least one pixel across.
TEST(HoverPreview, VeryWideOrTallPicturesStillShow) {
    struct Case { int w, h; };
    const Case cases[] = {{800, 1}, {2000, 4}, {800, 3}, {2000, 40}, {1, 800}, {4, 2000}};
    TempDir t;
    for (const Case& c : cases) t.WriteFileBytes(QStringLiteral("%1x%2.png").arg(c.w).arg(c.h).toStdString(), testsupport::PngBytes(c.w, c.h, Qt::red));
    WindowHost h;
    ASSERT_TRUE(h.Load(t.Path(), 1 + int(std::size(cases))));
    FileFinderView& v = *h.view;
    v.HoverPreview = true;
    ASSERT_EQ(v.ImagePopoverWidth, 0);
    auto* outline = v.LeftOutline();
    for (const Case& c : cases) {
        const QString path = t(QStringLiteral("%1x%2.png").arg(c.w).arg(c.h));
        SCOPED_TRACE(path.toStdString());
        v.HideHoverPreview();
        h.Activate();
        QTest::mouseMove(outline->viewport(), outline->visualRect(outline->model()->index(RowOf(outline, path), 1)).center());
        ASSERT_TRUE(WaitFor([&] { return v.HoverImageView != nullptr; }));
        QWidget* body = v.HoverPanel->findChild<QWidget*>(QStringLiteral("HoverPreviewBody"));
        ASSERT_TRUE(body);
        const QRect picture = v.HoverImageView->geometry();
        const bool wide = c.w > c.h;
        EXPECT_EQ(body->height(), wide ? 44 : 520);
        EXPECT_EQ(body->width(), wide ? 390 : 44);
        EXPECT_EQ(wide ? picture.width() : picture.height(), wide ? 390 : 520);
        EXPECT_GE(std::min(picture.width(), picture.height()), 1);
        // In proportion: the short side as the long one makes it, to the pixel.
        const double shortSide = wide ? 390.0 * c.h / c.w : 520.0 * c.w / c.h;
        EXPECT_LE(std::min(picture.width(), picture.height()), std::max(1.0, std::ceil(shortSide)));
        const QRect inBody(v.HoverImageView->mapTo(body, QPoint(0, 0)), picture.size());
        EXPECT_LE(std::abs(inBody.center().x() - body->rect().center().x()), 1);
        EXPECT_LE(std::abs(inBody.center().y() - body->rect().center().y()), 1);
        // The picture is there to see: its red in the middle of where it sits.
        const QImage shown = body->grab().toImage();
        const QColor middle = shown.pixelColor(inBody.center());
        EXPECT_GT(middle.red(), 200) << middle.name().toStdString();
        EXPECT_LT(middle.green(), 60) << middle.name().toStdString();
        EXPECT_EQ(v.HoverPanel->height(), body->height());

        // Widened by its grip, a wide picture's panel stays as high and the picture centred.
        if (!wide) continue;
        auto* grip = v.HoverPanel->findChild<FileFinderView::PopoverResizeHandle*>();
        ASSERT_TRUE(grip);
        const int away = v.HoverPanelOnRight ? 30 : -30;
        QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(grip, QPoint(10 + away, 10));
        QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(10 + away, 10));
        EXPECT_EQ(v.HoverImageView->width(), 420);
        EXPECT_EQ(body->height(), 44);
        EXPECT_GE(v.HoverImageView->height(), 1);
        EXPECT_LE(v.HoverImageView->height(), std::max(1.0, std::ceil(420.0 * c.h / c.w)));
        EXPECT_LE(std::abs(v.HoverImageView->mapTo(body, v.HoverImageView->rect().center()).y() - body->rect().center().y()), 1);
        v.ImagePopoverWidth = 0;  // the next picture fits itself again
    }
}

// A stored width that is not a number is taken as none: the picture fits itself, while the
// settings still read what the file holds.
TEST(HoverPreview, AStoredWidthThatIsNoNumberFitsThePicture) {
    struct Case { const char* key; const char* file; bool pdf; };
    const Case cases[] = {{"ImagePopoverWidth", "pic.png", false}, {"PdfPopoverWidth", "doc.pdf", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TempDir t;
        t.WriteFileBytes("pic.png", testsupport::PngBytes(200, 100, Qt::darkCyan));
        t.WriteFileBytes("doc.pdf", PdfBytes());
        const QString settings = t.WriteFile("settings.conf", QByteArray("[General]\nHoverPreview=true\n") + c.key + "=nan\n");
        platform::UserDefaults::UseFile(settings);
        EXPECT_TRUE(std::isnan(c.pdf ? Settings::PdfPopoverWidth() : Settings::ImagePopoverWidth()));
        WindowHost h;
        ASSERT_TRUE(h.Load(t.Path(), 4));
        FileFinderView& v = *h.view;
        ASSERT_TRUE(v.HoverPreview);
        auto* outline = v.LeftOutline();
        h.Activate();
        QTest::mouseMove(outline->viewport(), outline->visualRect(outline->model()->index(RowOf(outline, t(c.file)), 1)).center());
        ASSERT_TRUE(WaitFor([&] { return v.HoverImageView != nullptr; }));
        // Fitted into 390 x 520, as with no width stored.
        const QSize size = v.HoverImageView->size();
        EXPECT_TRUE(size.width() == 390 || size.height() == 520) << size.width() << "x" << size.height();
        EXPECT_LE(size.width(), 390);
        EXPECT_LE(size.height(), 520);
        EXPECT_TRUE(v.HoverPanel && v.HoverPanel->isVisible());
        EXPECT_EQ(v.HoverShowsPdf, c.pdf);
    }
}
