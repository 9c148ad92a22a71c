// Converting pictures to JPEG and PNG on real files: names, never replacing, failures in one
// alert, transparency, and the selection of the new files in the receiving pane.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QSet>
#include <cstring>

#include "TestSupport.h"
#include "WindowHost.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Modal.h"
#include "platform/Path.h"

using testsupport::ScopedModalResponder;
using testsupport::TempDir;
using testsupport::WaitFor;
using NodeList = FileFinderView::NodeList;

namespace {

// Saves a filled ARGB32 picture in the given format; a failed save is reported but the test goes
// on, and the path is returned so calls can be nested.
QString SavePicture(const QString& path, QColor colour, const char* format, QSize size = QSize(8, 6)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path, format));  // fixtures have plain ASCII names
    return path;
}

// A missing file has no stat result and becomes a non-folder entry of size 0, which lets tests
// pass paths that are already gone.
FileFinderView::NodePtr Node(const QString& path) {
    const auto st = platform::Stat(path);
    return std::make_shared<const FileFinderView::FsNode>(FileEntry(path, st && st->isDir, st ? st->size : 0, {}), false);
}

NodeList Nodes(const QStringList& paths) {
    NodeList nodes;
    for (const QString& p : paths) nodes.push_back(Node(p));
    return nodes;
}

// Quality 0.85 goes only to the JPEG command; ToPng passes none.
FileFinderView::ConversionResult ToJpg(const NodeList& nodes, const std::optional<QString>& out = std::nullopt) {
    return FileFinderView::ConvertFiles(nodes, out, QStringLiteral("public.jpeg"), QStringLiteral(".jpg"), 0.85f, {});
}
FileFinderView::ConversionResult ToPng(const NodeList& nodes, const std::optional<QString>& out = std::nullopt) {
    return FileFinderView::ConvertFiles(nodes, out, QStringLiteral("public.png"), QStringLiteral(".png"), std::nullopt, {});
}

// fromData picks the decoder from the bytes, so the check does not depend on the file's extension.
QImage Load(const QString& path) { return QImage::fromData(testsupport::ReadAll(path)); }

// Opaque colour on the left half, fully transparent on the right.
QImage LeftHalfOpaque(QSize size, QRgb colour) {
    // Columns below half the width get the colour: for a width of 10, x from 0 to 4; for 32, x
    // from 0 to 15.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int x = 0; x < size.width() / 2; ++x)
        for (int y = 0; y < size.height(); ++y) image.setPixel(x, y, colour);
    return image;
}

} // namespace

TEST(ImageConversion, SourceExtensionSetsIgnoreCase) {
    // A PNG is accepted only by the JPEG command, a JPEG by neither; a bare "png" with no dot and
    // a name whose last extension is .txt match no set.
    const struct { const char* name; bool jpg, png; } cases[] = {
        {"a.HEIC", true, true}, {"a.webp", true, true}, {"a.Avif", true, true}, {"a.PNG", true, false},
        {"a.jpg", false, false}, {"png", false, false}, {"a.png.txt", false, false}};
    for (const auto& c : cases) {
        const FileEntry e(QStringLiteral("/x/") + c.name, false, 0, {});
        EXPECT_EQ(FileFinderView::HasExtensionIn(e, FileFinderView::JpgSourceExtensions), c.jpg) << c.name;
        EXPECT_EQ(FileFinderView::HasExtensionIn(e, FileFinderView::PngSourceExtensions), c.png) << c.name;
    }
}

TEST(ImageConversion, NamesBesideSourceNeverReplacingAnything) {
    TempDir dir;
    const QString png = SavePicture(dir("photo.png"), Qt::red, "PNG");
    const QString webp = SavePicture(dir("photo.webp"), Qt::green, "WEBP");
    const QString jpeg = SavePicture(dir("shot.jpeg"), Qt::blue, "JPG");
    dir.WriteFile("shot.png", "already here");
    // Differs from "shot 2.png" only in case, so on a case-sensitive disk that name is still free.
    dir.WriteFile("SHOT 2.png", "also here");  // another name on a case-sensitive disk

    // The two sources with one base name get different targets in one run.
    auto r = ToJpg(Nodes({png, webp}));
    EXPECT_TRUE(r.Failures.isEmpty()) << r.Failures.join(u'|').toStdString();
    // Both sources share the base name "photo"; the second target gets " 2" within the same run.
    EXPECT_EQ(r.Created, QStringList({dir("photo.jpg"), dir("photo 2.jpg")}));
    EXPECT_EQ(QImageReader(dir("photo.jpg")).format(), "jpeg");

    // An existing target is never overwritten: the next run goes on numbering.
    r = ToJpg(Nodes({png}));
    EXPECT_EQ(r.Created, QStringList({dir("photo 3.jpg")}));

    r = ToPng(Nodes({jpeg}));
    EXPECT_TRUE(r.Failures.isEmpty());
    ASSERT_EQ(r.Created.size(), 1);
    EXPECT_EQ(r.Created[0], dir("shot 2.png"));
    EXPECT_EQ(testsupport::ReadAll(dir("shot.png")), "already here");
    EXPECT_EQ(testsupport::ReadAll(dir("SHOT 2.png")), "also here");
    const QImage out = Load(r.Created[0]);
    EXPECT_EQ(out.size(), QSize(8, 6));
    // JPEG is lossy, so blue is checked with thresholds rather than an exact value.
    EXPECT_LT(qRed(out.pixel(3, 3)) + qGreen(out.pixel(3, 3)), 40);
    EXPECT_GT(qBlue(out.pixel(3, 3)), 200);
    // Sources stay as they were.
    EXPECT_EQ(Load(png).pixel(0, 0), QColor(Qt::red).rgba());
}

// The convert commands beside a taken name of 251 bytes and more: the numbered name is cut
// between characters to fit in 255 bytes, its number and extension kept.
TEST(ImageConversion, NumberedNamesFitIn255Bytes) {
    // p251 is 251 ASCII bytes; e251 is 125 two-byte "é" plus "x", also 251 bytes; w250 is 250
    // bytes. Traced: 251 + " 2.jpg" (6) is 257, so the name is cut to 249 "p" for exactly 255; 125
    // "é" plus 6 is 256, so it drops to 124 "é" (248 + 6 = 254), losing the "x" too; 250 + 6 is
    // 256, cut to 249.
    const QString p251(251, u'p'), e251 = QString(125, u'\u00e9') + u'x', w250(250, u'w');
    struct Case {
        QString source;
        const char* format;
        QString taken;
        bool toJpg;
        QString expected;
    };
    const Case cases[] = {
        {p251 + ".png", "PNG", p251 + ".jpg", true, QString(249, u'p') + " 2.jpg"},
        {e251 + ".png", "PNG", e251 + ".jpg", true, QString(124, u'\u00e9') + " 2.jpg"},
        {w250 + ".webp", "WEBP", w250 + ".png", false, QString(249, u'w') + " 2.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        TempDir dir;
        dir.WriteFile(c.source, testsupport::ImageBytes(c.format, 8, 6));
        dir.WriteFile(c.taken, "taken");
        WindowHost h;
        // Two files plus the ".." row.
        ASSERT_TRUE(h.Load(dir.Path(), 2 + 1));
        FileFinderView::FileOutlineView* outline = h.view->LeftOutline();
        outline->SelectRows({RowOf(outline, dir(c.source))});
        QStringList alerts;
        // Records any alert's text and answers it with the first button, so the run never blocks
        // on a dialog.
        ScopedModalResponder answer([&](QDialog& d) {
            alerts << dynamic_cast<platform::ModalAlert&>(d).InformativeText();
            return platform::kFirstButtonReturn;
        });
        if (c.toJpg) h.view->MenuConvertSelectionToJpg();
        else h.view->MenuConvertSelectionToPng();
        // Either an alert came or the new file showed up as a fourth row.
        ASSERT_TRUE(WaitFor([&] { return !alerts.isEmpty() || outline->NumberOfRows() == 4; }));
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'|').toStdString();
        EXPECT_LE(c.expected.toUtf8().size(), 255);
        EXPECT_EQ(Load(dir(c.expected)).size(), QSize(8, 6));
        EXPECT_EQ(testsupport::ReadAll(dir(c.taken)), "taken");
    }
}

TEST(ImageConversion, HeicAndAvifPhotos) {
    TempDir dir;
    const QImage half = LeftHalfOpaque(QSize(32, 16), qRgb(0, 200, 0));
    // Without an encoder the HEIC and AVIF fixtures cannot be made, so the test is skipped rather
    // than failed.
    if (!testsupport::WriteHeif(dir("IMG_1.HEIC"), half) || !testsupport::WriteHeif(dir("pic.avif"), half, true))
        GTEST_SKIP() << "libheif has no HEVC or AV1 encoder here to make the fixtures";
    // Takes the JPEG name so the HEIC's output must be numbered.
    dir.WriteFile("IMG_1.jpg", "older");

    EXPECT_EQ(FileFinderView::ImageDimensions(dir("IMG_1.HEIC")), QStringLiteral("32 × 16"));
    EXPECT_EQ(FileFinderView::ImageDimensions(dir("pic.avif")), QStringLiteral("32 × 16"));

    auto r = ToJpg(Nodes({dir("IMG_1.HEIC")}));
    ASSERT_EQ(r.Created, QStringList({dir("IMG_1 2.jpg")}));
    const QImage jpg = Load(r.Created[0]);
    ASSERT_EQ(jpg.size(), QSize(32, 16));
    EXPECT_GT(qGreen(jpg.pixel(4, 8)), 150);
    // Column 28 is in the transparent right half; JPEG has no alpha, so it comes out white.
    EXPECT_GT(qGray(jpg.pixel(28, 8)), 230);  // transparent in the photo, white in the JPEG

    r = ToPng(Nodes({dir("pic.avif")}));
    // No pic.png exists, so the name needs no number.
    ASSERT_EQ(r.Created, QStringList({dir("pic.png")}));
    const QImage png = Load(r.Created[0]);
    EXPECT_EQ(qAlpha(png.pixel(28, 8)), 0);
    EXPECT_EQ(qAlpha(png.pixel(4, 8)), 255);
}

// The link at pic.jpg points nowhere yet still counts as taken, and nothing may be written through
// it to its target.
TEST(ImageConversion, DanglingLinkAtTargetNameIsSkipped) {
    TempDir dir;
    const QString png = SavePicture(dir("pic.png"), Qt::red, "PNG");
    dir.Symlink(dir("elsewhere.jpg"), "pic.jpg");
    const auto r = ToJpg(Nodes({png}));
    EXPECT_EQ(r.Created, QStringList({dir("pic 2.jpg")}));
    EXPECT_FALSE(platform::Exists(dir("elsewhere.jpg")));
}

TEST(ImageConversion, TransparencyBecomesWhiteInJpegAndStaysInPng) {
    TempDir dir;
    const QImage image = LeftHalfOpaque(QSize(10, 10), qRgb(0, 0, 0));
    const QString png = dir("half.png");
    ASSERT_TRUE(image.save(png, "PNG"));
    image.save(dir("half.webp"), "WEBP");

    // value(0) gives an empty path when nothing was created, which loads a null image and trips
    // the assertion below.
    const QImage jpg = Load(ToJpg(Nodes({png})).Created.value(0));
    ASSERT_FALSE(jpg.isNull());
    EXPECT_FALSE(jpg.hasAlphaChannel());
    EXPECT_GT(qGray(jpg.pixel(8, 5)), 240);  // was transparent
    EXPECT_LT(qGray(jpg.pixel(1, 5)), 20);   // was opaque black

    const QImage back = Load(ToPng(Nodes({dir("half.webp")})).Created.value(0));
    ASSERT_FALSE(back.isNull());
    EXPECT_TRUE(back.hasAlphaChannel());
    EXPECT_EQ(qAlpha(back.pixel(8, 5)), 0);
    EXPECT_EQ(qAlpha(back.pixel(1, 5)), 255);

    // Flattening turns transparent pixels white in an RGB32 image, and a null image stays null.
    const QImage flat = FileFinderView::FlattenAlpha(image);
    EXPECT_EQ(flat.format(), QImage::Format_RGB32);
    EXPECT_EQ(flat.pixel(9, 9), qRgb(255, 255, 255));
    EXPECT_TRUE(FileFinderView::FlattenAlpha(QImage()).isNull());
}

TEST(ImageConversion, FailuresAreListedAndTheOthersConverted) {
    TempDir dir;
    // Text under a HEIC name: a decode failure is listed by name alone, with no error text.
    const QString fake = dir.WriteFile("IMG_1.heic", "this is text, not a photo");
    const QString good = SavePicture(dir("good.png"), Qt::red, "PNG");
    const QString gone = dir("gone.webp");
    QStringList paths{fake, gone, good};
    QString locked;
    // A file with mode 0 is unreadable only where permissions are enforced, so the EACCES case is
    // added just there.
    if (testsupport::PermissionsEnforced()) {
        locked = SavePicture(dir("locked.png"), Qt::red, "PNG");
        testsupport::Chmod(locked, 0);
        paths << locked;
    }
    const auto r = ToJpg(Nodes(paths));
    EXPECT_EQ(r.Created, QStringList({dir("good.jpg")}));
    // Failures keep the order of the input, leaving out the file that converted.
    QStringList expected{QStringLiteral("IMG_1.heic"), QStringLiteral("gone.webp: ") + platform::ErrorText(ENOENT)};
    if (!locked.isEmpty()) expected << QStringLiteral("locked.png: ") + platform::ErrorText(EACCES);
    EXPECT_EQ(r.Failures, expected);
    // The failed HEIC leaves no output file behind.
    EXPECT_FALSE(platform::Exists(dir("IMG_1.jpg")));
}

TEST(ImageConversion, OutputFolderReceivesTheFiles) {
    TempDir dir;
    dir.MakeDir("src");
    dir.MakeDir("dest");
    const QString png = SavePicture(dir("src/a.png"), Qt::red, "PNG");
    // With an output folder given, the target goes there and not beside the source.
    const auto r = ToJpg(Nodes({png}), dir("dest"));
    EXPECT_EQ(r.Created, QStringList({dir("dest/a.jpg")}));
    EXPECT_FALSE(platform::Exists(dir("src/a.jpg")));
}

TEST(ImageConversion, ViewSelectsNewFilesAndShowsOneAlertForFailures) {
    TempDir dir;
    SavePicture(dir("IMG_1.png"), Qt::red, "PNG");
    dir.WriteFile("IMG_1.jpg", "an older picture");
    dir.WriteFile("broken.webp", "nonsense");
    WindowHost h;
    // Three files plus the ".." row.
    ASSERT_TRUE(h.Load(dir.Path(), 3 + 1));  // the ".." row too
    FileFinderView::FileOutlineView* outline = h.view->LeftOutline();
    std::vector<int> all;
    // Every row but the ".." link is selected.
    for (int r = 0; r < outline->NumberOfRows(); ++r)
        if (!outline->ItemAtRow(r)->IsParentLink) all.push_back(r);
    outline->SelectRows(all);

    QString message, informative;
    int style = -1, alerts = 0;
    QStringList buttons;
    ScopedModalResponder answer([&](QDialog& d) {
        auto& alert = dynamic_cast<platform::ModalAlert&>(d);
        ++alerts;
        message = alert.MessageText();
        informative = alert.InformativeText();
        style = alert.Style();
        buttons = alert.ButtonTitles();
        return platform::kFirstButtonReturn;
    });
    // The menu command takes only the files the JPEG command accepts (not IMG_1.jpg).
    h.view->MenuConvertSelectionToJpg();
    // All failures are gathered into exactly one warning alert with a single OK button.
    ASSERT_TRUE(WaitFor([&] { return alerts == 1; }));
    EXPECT_EQ(message, "Conversion Failed");
    EXPECT_EQ(informative, "Could not convert:\nbroken.webp");
    EXPECT_EQ(style, platform::Warning);
    EXPECT_EQ(buttons, QStringList({"OK"}));
    EXPECT_EQ(testsupport::ReadAll(dir("IMG_1.jpg")), "an older picture");
    // When the run ends, the selection becomes just the new file, "IMG_1 2.jpg", since IMG_1.jpg
    // was taken.
    ASSERT_TRUE(WaitFor([&] {
        const auto rows = outline->SelectedRows();
        return rows.size() == 1 && outline->ItemAtRow(rows[0])->Path() == dir("IMG_1 2.jpg");
    }));
}

// Beyond Qt's default 128 MB decoding limit: 6000 x 6000 pixels take 144 MB.
TEST(ImageConversion, LargePictureConverts) {
    TempDir dir;
    SavePicture(dir("big.png"), Qt::blue, "PNG", QSize(6000, 6000));
    WindowHost h;
    ASSERT_TRUE(h.Load(dir.Path(), 1 + 1));
    FileFinderView::FileOutlineView* outline = h.view->LeftOutline();
    outline->SelectRows({1});
    bool failed = false;
    ScopedModalResponder failureAlert([&](QDialog&) {
        failed = true;
        return platform::kFirstButtonReturn;
    });
    h.view->MenuConvertSelectionToJpg();
    // Three rows are "..", big.png and big.jpg; decoding 144 MB can take a while, so the wait is
    // up to 60 seconds.
    ASSERT_TRUE(WaitFor([&] { return failed || outline->NumberOfRows() == 3; }, 60000));
    ASSERT_FALSE(failed);
    const QImage converted = Load(dir("big.jpg"));
    EXPECT_EQ(converted.size(), QSize(6000, 6000));
}

TEST(ImageConversion, AllFailingRunStillRescansAndListsEveryFile) {
    TempDir dir;
    dir.WriteFile("a.webp", "x");
    WindowHost h;
    // Two rows, ".." and a.webp; b.avif is written after loading, so it is not shown yet.
    ASSERT_TRUE(h.Load(dir.Path(), 2));
    dir.WriteFile("b.avif", "y");  // appears on disk; the rescan must show it
    QString informative;
    ScopedModalResponder answer([&](QDialog& d) {
        informative = dynamic_cast<platform::ModalAlert&>(d).InformativeText();
        return platform::kFirstButtonReturn;
    });
    // Both inputs hold no picture data, so every file fails, yet the folder is still rescanned and
    // b.avif appears as the third row.
    h.view->ConvertToPng(Nodes({dir("a.webp"), dir("b.avif")}), false, std::nullopt);
    ASSERT_TRUE(WaitFor([&] { return !informative.isEmpty(); }));
    EXPECT_EQ(informative, "Could not convert:\na.webp\nb.avif");
    EXPECT_TRUE(WaitFor([&] { return h.view->LeftOutline()->NumberOfRows() == 3; }));
}

TEST(ImageConversion, IntoTheOtherPaneRescansOnlyThatPaneAndSelectsThere) {
    TempDir dir;
    const QString left = dir.MakeDir("left");
    const QString right = dir.MakeDir("right");
    SavePicture(dir("left/a.webp"), Qt::red, "WEBP");
    SavePicture(dir("left/b.png"), Qt::blue, "PNG");
    dir.WriteFile("right/a.jpg", "taken");
    WindowHost h;
    // Three rows: "..", a.webp and b.png.
    ASSERT_TRUE(h.Load(left, 3));
    h.view->ToggleDualPaneInternal();
    h.view->SetRightFolder(right, true);
    FileFinderView::FileOutlineView* rightOutline = h.view->RightOutline();
    // Two rows: ".." and the already present a.jpg.
    ASSERT_TRUE(WaitFor([&] { return rightOutline->NumberOfRows() == 2; }));
    // The left pane's scan token is kept; finding the same one afterwards shows the left pane was
    // not rescanned.
    const void* leftScan = h.view->PaneFor(false).ScanCancellation.get();

    h.view->ConvertToJpg(Nodes({dir("left/a.webp"), dir("left/b.png")}), false, right);
    // Four rows: "..", a.jpg, "a 2.jpg" and b.jpg.
    ASSERT_TRUE(WaitFor([&] { return rightOutline->NumberOfRows() == 4; }));
    ASSERT_TRUE(WaitFor([&] { return rightOutline->SelectedRows().size() == 2; }));
    QSet<QString> selected;
    for (const int r : rightOutline->SelectedRows()) selected << rightOutline->ItemAtRow(r)->Path();
    EXPECT_EQ(selected, QSet<QString>({dir("right/a 2.jpg"), dir("right/b.jpg")}));
    EXPECT_EQ(h.view->PaneFor(false).ScanCancellation.get(), leftScan);
    EXPECT_FALSE(platform::Exists(dir("left/a.jpg")));
    EXPECT_EQ(testsupport::ReadAll(dir("right/a.jpg")), "taken");
}
