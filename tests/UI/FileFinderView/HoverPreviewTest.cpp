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

#include "Services/Settings.h"
#include "UI/FileFinderView/FsNode.h"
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
