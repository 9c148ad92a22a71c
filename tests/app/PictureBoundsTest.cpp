// The bound on what one picture decode may hold, in the launched window: a picture whose
// decode would need more shows as its icon, and the big decodes within the bound take their
// turn one at a time without holding a thread while they wait.
#include "LaunchedApp.h"
#include "Pictures.h"
#include "UI/QuickLookPanel.h"
#include "platform/Dispatch.h"


using launched::Launched;
using testsupport::TempDir;
using testsupport::WaitFor;
using Kind = QuickLookPanel::ContentKind;

namespace {

QuickLookPanel* Panel(Launched& l) { return static_cast<QuickLookPanel*>(l.View().QuickLookPanelWindow.data()); }

// Keeps the thumbnail gate's one thread busy until Release.
class HeldGate {
public:
    HeldGate() {
        platform::ThumbnailGate().Run([this] {
            held_ = true;
            while (!release_) QThread::msleep(1);
        });
        WaitFor([this] { return held_.load(); });
    }
    ~HeldGate() { Release(); }
    void Release() { release_ = true; }

private:
    std::atomic<bool> held_{false}, release_{false};
};

} // namespace

// Quick Look of each: pictures whose decode stays within the bound show; beyond it, the
// icon. A one-bit TIFF of 96 megapixels reads in 12 MB but takes 384 MB in full colour; a
// progressive JPEG claiming 120 megapixels at 4:2:0 would keep 360 MB of coefficients.
TEST(PictureBounds, BeyondTheBoundTheIconShows) {
    TempDir dir;
    const QString folder = dir.MakeDir("pictures");
    struct Case { const char* name; QByteArray bytes; Kind shown; };
    const Case cases[] = {
        {"a-scan.tif", testsupport::TwoColourMapPicture("TIFF", {3000, 2000}, Qt::black, 1), Kind::Image},
        {"b-huge-scan.tif", testsupport::TwoColourMapPicture("TIFF", {12000, 8000}, Qt::black, 1), Kind::Icon},
        {"c-photo.jpg", testsupport::JpegDeclaring({6000, 4000}, Qt::red, true), Kind::Image},
        {"d-huge-photo.jpg", testsupport::JpegDeclaring({12000, 10000}, Qt::red, true), Kind::Icon},
    };
    for (const Case& c : cases) dir.WriteFile(QStringLiteral("pictures/") + c.name, c.bytes);
    Launched l(folder);
    launched::ClickRow(l.View().LeftOutline(), cases[0].name);
    l.Press(Qt::Key_Space);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) l.Press(Qt::Key_Down);
        ASSERT_TRUE(WaitFor([&] { return Panel(l) && Panel(l)->CurrentPath() == dir(QStringLiteral("pictures/") + c.name) &&
                                          Panel(l)->Kind() != Kind::None; }, 60000));
        EXPECT_EQ(Panel(l)->Kind(), c.shown);
    }
}

// With the gate's thread busy, big decodes wait for it: Quick Look stepping over five big
// photos leaves each waiting, and a small picture after them still shows at once, since
// none of the five holds one of the four threads Quick Look renders on. Once the gate is
// free, the big photo stepped back to shows.
TEST(PictureBounds, BigDecodesWaitTheirTurnHoldingNoThread) {
    TempDir dir;
    const QString folder = dir.MakeDir("pictures");
    // 6000 x 4000 at 4:2:0: 72 MB of coefficients, a big decode.
    const QByteArray big = testsupport::JpegDeclaring({6000, 4000}, Qt::red, true);
    for (int i = 1; i <= 5; ++i) dir.WriteFile(QStringLiteral("pictures/big%1.jpg").arg(i), big);
    dir.WriteFile("pictures/small.png", testsupport::TwoColourMapPicture("PNG", {300, 200}, Qt::darkGreen));
    Launched l(folder);
    launched::ClickRow(l.View().LeftOutline(), "big1.jpg");

    HeldGate gate;
    l.Press(Qt::Key_Space);
    ASSERT_TRUE(WaitFor([&] { return Panel(l) != nullptr; }));
    for (int i = 2; i <= 5; ++i) l.Press(Qt::Key_Down);
    ASSERT_EQ(Panel(l)->CurrentPath(), dir("pictures/big5.jpg"));
    QTest::qWait(100);
    EXPECT_EQ(Panel(l)->Kind(), Kind::None) << "a big decode ran beside the one holding the gate";

    l.Press(Qt::Key_Down);
    ASSERT_EQ(Panel(l)->CurrentPath(), dir("pictures/small.png"));
    EXPECT_TRUE(WaitFor([&] { return Panel(l)->Kind() == Kind::Image; }, 5000)) << "the waiting decodes hold the threads";

    gate.Release();
    l.Press(Qt::Key_Up);
    ASSERT_EQ(Panel(l)->CurrentPath(), dir("pictures/big5.jpg"));
    ASSERT_TRUE(WaitFor([&] { return Panel(l)->Kind() != Kind::None; }, 60000));
    EXPECT_EQ(Panel(l)->Kind(), Kind::Image);
    EXPECT_EQ(Panel(l)->ImageShown().size(), QSize(6000, 4000).scaled(640, 640, Qt::KeepAspectRatio));
}
