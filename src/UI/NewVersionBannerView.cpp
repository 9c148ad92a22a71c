/*
 * Builds the banner's three fixed-width buttons right to left from the right margin and records
 * each one's distance from the right edge. On every resize the buttons are moved back to those
 * distances, and the wrapping message is then laid out in the space left of the leftmost button.
 * Layout measures the message at that width and picks a height of the text plus 20, but never
 * below kMinHeight. It centres the label and buttons vertically within that height and reports a
 * changed height through HeightChanged. The host then applies the height, which runs layout again.
 */
#include "UI/NewVersionBannerView.h"

#include "Services/Settings.h"
#include "Services/UpdateService.h"
#include "platform/Geometry.h"
#include "platform/Launch.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <limits>

namespace {
constexpr int kMargin = 12;
constexpr int kGap = 8;
// The system yellow and blue of a light appearance.
const QColor kYellow(255, 204, 0);
const QColor kBlue(0, 122, 255);
} // namespace

NewVersionBannerView::NewVersionBannerView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kYellow);
    setPalette(pal);

    const int W = frame.width();
    int right = W - kMargin;
    // Each call places a button flush against `right`, then moves `right` left by the button width
    // plus kGap. With a 600-wide frame, the visit button lands at x 438 (offset 162), the never
    // button at 250 (offset 350) and the remind button at 112 (offset 488).
    const auto add = [&](const QString& title, int width, auto action) {
        QPushButton* button = MakeButton(title, width);
        right -= width;
        button->move(right, 0);
        rightOffsets_.append(W - right);
        right -= kGap;
        connect(button, &QPushButton::clicked, this, action);
        Buttons.append(button);
        return button;
    };
    QPushButton* visit = add(QStringLiteral("Visit download page"), 150, [] {
        platform::LaunchRequest request;
        request.kind = platform::LaunchRequest::Kind::OpenUrl;
        request.target = UpdateService::DownloadPageUrl().toString();
        const auto result = platform::Launch(request);
        // A failed launch is only logged, and the banner stays up.
        if (!result.ok) platform::Log(QStringLiteral("Download page not opened: %1").arg(result.error));
    });
    QPalette blue = visit->palette();
    blue.setColor(QPalette::Button, kBlue);
    blue.setColor(QPalette::ButtonText, Qt::white);
    visit->setPalette(blue);
    add(QStringLiteral("Never check for updates"), 180, [this] {
        Settings::SetNoUpdateReminders(true);
        if (Dismissed) Dismissed();
    });
    add(QStringLiteral("Remind me later"), 130, [this] {
        // Pushes the next update check 24 hours past the present moment.
        Settings::SetNextTimeToCheckUpdatesTime(QDateTime::currentDateTime().addSecs(24 * 60 * 60));
        if (Dismissed) Dismissed();
    });

    MessageLabel = new QLabel(QStringLiteral("A new version of Corvalume is available."), this);
    MessageLabel->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
    MessageLabel->setWordWrap(true);
    MessageLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette text = MessageLabel->palette();
    text.setColor(QPalette::WindowText, Qt::black);
    MessageLabel->setPalette(text);

    // Seeded with the frame height, so the first layout reports only when the needed height
    // differs from it by half a point or more.
    LastHeight = float(frame.height());
    PlaceButtons();
}

QPushButton* NewVersionBannerView::MakeButton(const QString& title, int width) {
    auto* button = new QPushButton(title, this);
    button->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
    button->setGeometry(0, 0, width, kButtonHeight);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Wraps the label text at the given width with an effectively unbounded height, then rounds the
// result up to a whole point.
float NewVersionBannerView::MeasureTextHeight(float width) const {
    const QFontMetricsF metrics(MessageLabel->font());
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, std::numeric_limits<int>::max()), Qt::TextWordWrap,
                                               MessageLabel->text());
    return float(std::ceil(bounds.height()));
}

void NewVersionBannerView::PlaceButtons() {
    // Buttons and rightOffsets_ are appended together in add, so index i in each refers to the
    // same button.
    for (qsizetype i = 0; i < Buttons.size(); ++i) Buttons[i]->move(width() - rightOffsets_[i], Buttons[i]->y());
}

void NewVersionBannerView::Layout() {
    // The text may reach only as far as the leftmost button. In the 600-wide example that button
    // is at 112, so the text width is 112 - 8 - 12 = 92.
    int left = std::numeric_limits<int>::max();
    for (const QPushButton* b : Buttons) left = std::min(left, b->x());
    const float textWidth = float(left - kGap - kMargin);
    // When the banner is too narrow to leave any room for text, nothing is moved and no height is
    // reported.
    if (textWidth <= 0) return;
    const float textHeight = MeasureTextHeight(textWidth);
    // For example, a 30-point text gives ceil(50) = 50, while a 14-point text gives 34, which is
    // raised to 38.
    const float h = std::max(std::ceil(textHeight + 20.0f), float(kMinHeight));
    // Frames in bottom-left coordinates within the banner's present height; the host
    // applies the new height, which lays out again.
    const double current = height();
    MessageLabel->setGeometry(platform::ToQtRect({double(kMargin), (h - textHeight) * 0.5, textWidth, textHeight}, current));
    for (QPushButton* b : Buttons)
        b->setGeometry(platform::ToQtRect({double(b->x()), (h - kButtonHeight) * 0.5, double(b->width()), double(kButtonHeight)}, current));
    if (std::abs(h - LastHeight) >= 0.5f) {
        LastHeight = h;
        if (HeightChanged) HeightChanged(h);
    }
}

void NewVersionBannerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // PlaceButtons must run first because Layout reads the buttons' x positions to find the text
    // width.
    PlaceButtons();
    Layout();
}
