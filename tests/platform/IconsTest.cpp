#include "platform/Icons.h"
#include "TestSupport.h"

#include <QIcon>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;

TEST(IconsTest, NamesComeFromTheGuessedContentType) {
    const QStringList png = IconNamesForFileName("Photo.PNG");
    ASSERT_FALSE(png.isEmpty());
    EXPECT_TRUE(png.contains("image-png")) << png.join(',').toStdString();
    EXPECT_TRUE(png.contains("image-x-generic"));
    // Full-colour names come before the symbolic ones.
    EXPECT_FALSE(png.first().endsWith("-symbolic"));
    EXPECT_TRUE(IconNamesForFileName("report.pdf").contains("application-pdf"));
    EXPECT_TRUE(FolderIconNames().contains("folder"));
    // A name that does not exist on disk is enough: nothing is read.
    EXPECT_FALSE(IconNamesForFileName("no such file without extension").isEmpty());
}

TEST(IconsTest, NamesCanBeComputedOffTheMainThread) {
    QStringList fromThread;
    std::thread t([&] { fromThread = IconNamesForFileName("song.mp3"); });
    t.join();
    EXPECT_EQ(fromThread, IconNamesForFileName("song.mp3"));
}

TEST(IconsTest, ThemeFallsBackToAdwaitaAndIconsAreNeverNull) {
    EnsureIconTheme();
    EXPECT_FALSE(QIcon::themeName().isEmpty());
    EXPECT_NE(QIcon::themeName(), QString("hicolor"));
    // Adwaita is installed with the program: folder and image icons come from the theme,
    // not from the style's plain fallback.
    EXPECT_TRUE(QIcon::hasThemeIcon("folder"));
    EXPECT_TRUE(QIcon::hasThemeIcon("image-x-generic"));
    const QIcon folder = FolderIcon();
    ASSERT_FALSE(folder.isNull());
    EXPECT_FALSE(folder.pixmap(16, 16).isNull());
    EXPECT_FALSE(IconForFileName("picture.jpg").isNull());
    // Names no theme knows still give the style's icons.
    EXPECT_FALSE(IconFromNames({"corvalume-no-such-icon"}, false).isNull());
    EXPECT_FALSE(IconFromNames({}, true).pixmap(64, 64).isNull());
}
