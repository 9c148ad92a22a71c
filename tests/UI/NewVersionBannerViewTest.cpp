// The new-version banner: its buttons and what they store, and its height as the message
// wraps.
#include "UI/NewVersionBannerView.h"
#include "Services/Settings.h"
#include "Services/UpdateService.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Hosts the banner along the bottom of a 300-high parent, 38 high and full width, recording each
// height it reports and counting dismissals; the parent owns the banner.
struct Hosted {
    QWidget parent;
    NewVersionBannerView* banner;
    std::vector<float> reported;
    int dismissed = 0;
    explicit Hosted(int width) {
        parent.resize(width, 300);
        banner = new NewVersionBannerView(QRect(0, 300 - 38, width, 38), &parent);
        banner->HeightChanged = [this](float h) { reported.push_back(h); };
        banner->Dismissed = [this] { ++dismissed; };
        parent.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    // The first button with exactly this title, or null.
    QPushButton* Button(const QString& title) {
        for (QPushButton* b : banner->Buttons)
            if (b->text() == title) return b;
        return nullptr;
    }
};

TEST(NewVersionBanner, ButtonsSitAtTheRightEdgeAndFollowIt) {
    Hosted host(820);
    ASSERT_EQ(host.banner->Buttons.size(), 3);
    const QStringList titles{"Visit download page", "Never check for updates", "Remind me later"};
    // Laid out right to left with a 12 margin and 8 gaps: 820 - 12 - 150 = 658, then 658 - 8 - 180
    // = 470, then 470 - 8 - 130 = 332.
    const std::vector<QRect> frames{{658, 8, 150, 22}, {470, 8, 180, 22}, {332, 8, 130, 22}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(host.banner->Buttons[i]->text(), titles[i]);
        EXPECT_EQ(host.banner->Buttons[i]->geometry(), frames[i]) << i;
    }
    EXPECT_EQ(host.banner->MessageLabel->text(), "A new version of Corvalume is available.");
    // One line: the banner keeps 38 points and reports nothing.
    EXPECT_TRUE(host.reported.empty());
    EXPECT_EQ(host.banner->LastHeight, 38.0f);
    // Only the width changes: the buttons follow the right edge and the message still fits on one
    // line.
    host.banner->resize(1000, 38);
    EXPECT_EQ(host.banner->Buttons[0]->x(), 1000 - 162);
    // 12 + 150 + 8 + 180 + 8 + 130 = 488 from the right edge to the third button.
    EXPECT_EQ(host.banner->Buttons[2]->x(), 1000 - 488);
    EXPECT_TRUE(host.reported.empty());
}

TEST(NewVersionBanner, GrowsWhenTheMessageWraps) {
    Hosted host(820);
    // Text width 600 - 488 - 8 - 12 = 92: the message needs several lines.
    host.banner->resize(600, 38);
    ASSERT_EQ(host.reported.size(), 1u);
    const float textHeight = host.banner->MeasureTextHeight(92);
    EXPECT_GT(textHeight, host.banner->MeasureTextHeight(1000));
    // Text height plus 20, rounded up, never below 38: a text height of 51.3 gives 72.
    EXPECT_EQ(host.reported[0], std::max(std::ceil(textHeight + 20), 38.0f));
    EXPECT_GT(host.reported[0], 38.0f);
    // The host applies the height: the label and buttons are centred in it, nothing more is reported.
    const int h = int(host.reported[0]);
    host.banner->resize(600, h);
    // Applying the reported height itself reports nothing again.
    EXPECT_EQ(host.reported.size(), 1u);
    // Centred vertically: with h = 72 and a text height of 51.3 the label sits at y = round(10.35)
    // = 10.
    EXPECT_EQ(host.banner->MessageLabel->geometry(), QRect(12, int(std::lround((h - textHeight) * 0.5)), 92, int(textHeight)));
    EXPECT_EQ(host.banner->Buttons[0]->y(), int(std::lround((h - 22) * 0.5)));
    // Wide again: back to 38.
    host.banner->resize(820, h);
    ASSERT_EQ(host.reported.size(), 2u);
    EXPECT_EQ(host.reported[1], 38.0f);
}

TEST(NewVersionBanner, TooNarrowForTextChangesNothing) {
    Hosted host(820);
    const QRect label = host.banner->MessageLabel->geometry();
    // 508 - 488 - 8 - 12 = 0; zero and negative text widths keep the old layout and report no
    // height.
    host.banner->resize(508, 38); // text width exactly 0
    host.banner->resize(300, 38);
    EXPECT_TRUE(host.reported.empty());
    EXPECT_EQ(host.banner->MessageLabel->geometry(), label);
}

TEST(NewVersionBanner, DownloadPageOpensAndTheBannerStays) {
    // Collects launch requests rather than opening anything.
    testsupport::ScopedLaunchRecorder launches;
    Hosted host(820);
    QTest::mouseClick(host.Button("Visit download page"), Qt::LeftButton);
    QTest::mouseClick(host.Button("Visit download page"), Qt::LeftButton);
    ASSERT_EQ(launches.requests.size(), 2u);
    for (const auto& r : launches.requests) {
        EXPECT_EQ(r.kind, platform::LaunchRequest::Kind::OpenUrl);
        EXPECT_EQ(r.target, UpdateService::DownloadPageUrl().toString());
    }
    EXPECT_TRUE(UpdateService::DownloadPageUrl().toString().startsWith("https://"));
    EXPECT_EQ(host.dismissed, 0);
    // Opening the page stores nothing about reminders.
    EXPECT_FALSE(Settings::NoUpdateReminders());
    EXPECT_FALSE(Settings::NextTimeToCheckUpdates().has_value());
}

TEST(NewVersionBanner, NeverCheckSwitchesChecksOff) {
    Hosted host(820);
    QTest::mouseClick(host.Button("Never check for updates"), Qt::LeftButton);
    EXPECT_TRUE(Settings::NoUpdateReminders());
    EXPECT_FALSE(Settings::NextTimeToCheckUpdates().has_value());
    EXPECT_EQ(host.dismissed, 1);
}

TEST(NewVersionBanner, RemindLaterPostponesByADay) {
    Hosted host(820);
    const QDateTime before = QDateTime::currentDateTime();
    QTest::mouseClick(host.Button("Remind me later"), Qt::LeftButton);
    const auto until = Settings::NextTimeToCheckUpdatesTime();
    // Prints the raw stored text when it does not parse as a time.
    ASSERT_TRUE(until.has_value()) << Settings::NextTimeToCheckUpdates().value_or("-").toStdString();
    // Stored to the second.
    EXPECT_GE(until->secsTo(before.addDays(1)), -60);
    EXPECT_LE(until->secsTo(before.addDays(1)), 1);
    EXPECT_EQ(until->date().year(), before.addDays(1).date().year());
    EXPECT_FALSE(Settings::NoUpdateReminders());
    EXPECT_EQ(host.dismissed, 1);
}

} // namespace
