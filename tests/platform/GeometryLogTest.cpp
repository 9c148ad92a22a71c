/*
 * Checks that frames measured from a parent's bottom-left corner become Qt rects measured from its
 * top-left and back again, and that a log call reaches the installed sink together with its
 * caller's file, line and function.
 */
#include "platform/Frames.h"
#include "platform/Log.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Geometry, BottomLeftFramesBecomeTopLeftRects) {
    // A 28-point bar along the top of a 560-point-high parent.
    EXPECT_EQ(ToQtRect(Frame{0, 532, 820, 28}, 560), QRect(0, 0, 820, 28));
    // The top-left y is the parent height minus the frame's y and height: 560 - 0 - 20 = 540.
    EXPECT_EQ(ToQtRect(Frame{10, 0, 100, 20}, 560), QRect(10, 540, 100, 20));
    // Negative sizes clamp at zero.
    EXPECT_EQ(ToQtRect(Frame{5, 10, -3, -4}, 100), QRect(5, 90, 0, 0));
    EXPECT_EQ(FromQtRect(QRectF(0, 0, 820, 28), 560), (Frame{0, 532, 820, 28}));
}

TEST(Log, SinkReceivesMessageWithItsCaller) {
    testsupport::LogCapture capture;
    Log(QStringLiteral("FileScannerService error: boom"));
    EXPECT_TRUE(capture.Contains(QStringLiteral("boom")));
    LogRecord seen;
    SetLogSink([&](const LogRecord& r) { seen = r; });
    Log(QStringLiteral("x"));
    SetLogSink(nullptr);
    EXPECT_TRUE(seen.file.endsWith(QStringLiteral("GeometryLogTest.cpp")));
    EXPECT_GT(seen.line, 0);
    EXPECT_FALSE(seen.function.isEmpty());
}
