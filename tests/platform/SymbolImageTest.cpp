/*
 * Checks the platform symbol helpers: SymbolImage looks a named symbol up and gives a null icon
 * for an unknown name, TintedIcon recolours an icon's visible pixels, and OnBand puts an icon
 * below a clear strip. The tint and band tests compare what the icon gives through pixmap() at 1x
 * and 2x with what it paints into a canvas of device pixel ratio 2, so both ways of drawing must
 * give the same result.
 */
#include "platform/SymbolImage.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

TEST(SymbolImage, KnownSymbolsComeFromTheTheme) {
    for (const char* symbol : {"square.grid.2x2", "folder", "photo", "doc.richtext", "film", "waveform", "archivebox",
                               "app.dashed", "doc.text", "questionmark.circle", "xmark.circle", "sidebar.left",
                               "rectangle.split.2x1", "photo.on.rectangle", "magnifyingglass", "chevron.left",
                               "chevron.right", "calendar"})
        EXPECT_FALSE(platform::SymbolImage(symbol).isNull()) << symbol;
    // An unknown name gives a null QIcon, which callers can test with isNull().
    EXPECT_TRUE(platform::SymbolImage("no.such.symbol").isNull());
}

// Every size it is asked for, and painted on a screen of twice the pixel ratio, the tinted
// icon is the symbol's shape in the one colour; disabled it is drawn lighter, not in black.
TEST(SymbolImage, TintPaintsEveryVisiblePixelInTheColour) {
    const QIcon tinted = platform::TintedIcon(platform::SymbolImage("folder"), QColor(255, 0, 0));
    QPixmap painted(32, 32);
    painted.fill(Qt::transparent);
    {
        // The canvas is 32 device pixels at ratio 2, so painting into the 16 x 16 logical rect
        // covers all of it and exercises the icon's high-density paint path as well as pixmap().
        QPixmap canvas(32, 32);
        canvas.setDevicePixelRatio(2);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        tinted.paint(&painter, QRect(0, 0, 16, 16));
        painter.end();
        // The copy is taken only after painter.end(), so the painter has finished before the
        // pixmap is read.
        painted = canvas;
    }
    struct Case { const char* what; QImage image; int side; };
    const Case cases[] = {{"16 px", tinted.pixmap(16, 16).toImage(), 16},
                          {"32 px", tinted.pixmap(32, 32).toImage(), 32},
                          {"painted at ratio 2", painted.toImage(), 32}};
    for (const Case& c : cases) {
        const QImage image = c.image.convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(image.width(), c.side) << c.what;
        int visible = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                // Partly clear edge pixels from antialiasing are skipped, so only the fully opaque
                // interior must be exactly red.
                if (colour.alpha() < 255) continue;
                ++visible;
                EXPECT_EQ(colour.rgb(), qRgb(255, 0, 0)) << c.what;
            }
        // More opaque pixels than the side length (at least 17 for 16 px) rules out an empty icon
        // or a stray line.
        EXPECT_GT(visible, c.side) << c.what;
    }
    // Disabled mode must still show some pixels, and none of them may be pure black; how light
    // they are is not checked.
    const QImage disabled = tinted.pixmap(QSize(16, 16), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    int shown = 0;
    for (int y = 0; y < disabled.height(); ++y)
        for (int x = 0; x < disabled.width(); ++x)
            if (disabled.pixelColor(x, y).alpha() > 0) {
                ++shown;
                EXPECT_NE(disabled.pixelColor(x, y).rgb(), qRgb(0, 0, 0));
            }
    EXPECT_GT(shown, 0);
}

// A symbol on a band is the symbol drawn at the foot of a taller clear picture, pixel for
// pixel the symbol's own drawing, at 1x and 2x and when painted at ratio 2.
TEST(SymbolImage, BandPutsTheSymbolAtTheFootOfAClearPicture) {
    const QIcon symbol = platform::SymbolImage("sidebar.left");
    ASSERT_FALSE(symbol.isNull());
    // OnBand(symbol, 16, 4) gives a 16 x 20 icon: the 16-pixel symbol with a 4-pixel band above
    // it, as the reference drawing and the actualSize check below require.
    const QIcon banded = platform::OnBand(symbol, 16, 4);
    // Builds the reference: the symbol painted into the lower 16 x 16 of a clear 16 x 20 canvas at
    // the given scale, so at scale 2 the band is the top 8 device rows.
    auto expected = [&](int scale) {
        QPixmap canvas(QSize(16, 20) * scale);
        canvas.setDevicePixelRatio(scale);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        symbol.paint(&painter, QRect(0, 4, 16, 16));
        painter.end();
        return canvas.toImage().convertToFormat(QImage::Format_ARGB32);
    };
    QPixmap painted(32, 40);
    painted.setDevicePixelRatio(2);
    painted.fill(Qt::transparent);
    {
        QPainter painter(&painted);
        banded.paint(&painter, QRect(0, 0, 16, 20));
    }
    struct Case { const char* what; QImage image; int scale; };
    const Case cases[] = {{"1x", banded.pixmap(QSize(16, 20)).toImage(), 1},
                          {"2x", banded.pixmap(QSize(32, 40)).toImage(), 2},
                          {"painted at ratio 2", painted.toImage(), 2}};
    for (const Case& c : cases) {
        const QImage image = c.image.convertToFormat(QImage::Format_ARGB32);
        const QImage want = expected(c.scale);
        ASSERT_EQ(image.size(), want.size()) << c.what;
        int differing = 0, shownInBand = 0, shown = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Raw ARGB values are compared, so a one-step difference in any channel counts as
                // differing.
                if (image.pixel(x, y) != want.pixel(x, y)) ++differing;
                if (qAlpha(image.pixel(x, y)) == 0) continue;
                ++shown;
                // Rows above 4 * scale form the band, and any non-clear pixel there fails the
                // shownInBand check.
                if (y < 4 * c.scale) ++shownInBand;
            }
        EXPECT_EQ(differing, 0) << c.what;
        EXPECT_EQ(shownInBand, 0) << c.what;
        // Visible pixels must exceed 16 * scale, ruling out a symbol that drew nothing.
        EXPECT_GT(shown, 16 * c.scale) << c.what;
    }
    EXPECT_EQ(banded.actualSize(QSize(16, 20)), QSize(16, 20));
    // A null icon in gives a null icon out rather than a clear band.
    EXPECT_TRUE(platform::OnBand(QIcon(), 16, 4).isNull());
}

} // namespace
