#include "platform/SymbolImage.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(SymbolImage, KnownSymbolsComeFromTheTheme) {
    for (const char* symbol : {"square.grid.2x2", "folder", "photo", "doc.richtext", "film", "waveform", "archivebox",
                               "app.dashed", "doc.text", "questionmark.circle", "xmark.circle", "sidebar.left",
                               "rectangle.split.2x1", "photo.on.rectangle", "magnifyingglass", "chevron.left",
                               "chevron.right", "calendar"})
        EXPECT_FALSE(platform::SymbolImage(symbol).isNull()) << symbol;
    EXPECT_TRUE(platform::SymbolImage("no.such.symbol").isNull());
}

TEST(SymbolImage, TintPaintsEveryVisiblePixelInTheColour) {
    const QIcon tinted = platform::TintedIcon(platform::SymbolImage("folder"), QColor(255, 0, 0), 16);
    const QImage image = tinted.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    int visible = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 255) continue;
            ++visible;
            EXPECT_EQ(c.rgb(), qRgb(255, 0, 0));
        }
    EXPECT_GT(visible, 0);
}

} // namespace
