// HEIC and AVIF photos on a real view: libheif is not loaded while the window starts and
// lists a folder holding one; the first photo looked at loads it, and the photo shows.
#include <gtest/gtest.h>

#include <QLabel>

#include "HeifFixture.h"

using heiftest::HeifLoaded;
using panetest::ShownView;
using testsupport::TempDir;

TEST(HeifPictures, TheDecoderLoadsWithTheFirstPhotoLookedAtAndThePhotoShows) {
    TempDir dir;
    QImage picture(320, 160, QImage::Format_RGB32);
    picture.fill(QColor(30, 180, 40));
    const QString photo = heiftest::WritePhoto(dir, QStringLiteral("f"), picture);
    if (photo.isEmpty()) GTEST_SKIP() << "libheif has no HEVC or AV1 encoder here";
    dir.WriteFile("f/notes.txt", "words");
    ASSERT_FALSE(HeifLoaded()) << "the test itself must not load libheif";

    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    testsupport::Settle();
    EXPECT_FALSE(HeifLoaded()) << "showing a folder with a photo in it needs no decoder";

    QuickLookPanel* panel = heiftest::LookAt(v, photo);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->Kind(), QuickLookPanel::ContentKind::Image);
    EXPECT_TRUE(HeifLoaded());

    QImage shown;
    for (const QLabel* label : panel->findChildren<QLabel*>())
        if (!label->pixmap().isNull()) shown = label->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.width(), 2 * shown.height());
    const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_GT(middle.green(), 140);
    EXPECT_LT(middle.red(), 90);
    v.view.MenuQuickLook();
}
