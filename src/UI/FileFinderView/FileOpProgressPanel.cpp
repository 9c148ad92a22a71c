/*
 * Builds a small fixed-height progress panel over a parent widget, holding a spinner, a
 * middle-elided message and, when a cancel callback is given, a Cancel button. The constructor
 * lays these out and shows the panel. SetMessage and the constructor both go through FitMessage,
 * which only ever widens the panel. The destructor dismisses the panel. The widgets are held
 * through QPointer, so every method checks them before use.
 */
#include "UI/FileFinderView/FileOpProgressPanel.h"

#include "UI/FileFinderView/ProgressPanelFrame.h"
#include "platform/Geometry.h"

#include <QPushButton>
#include <algorithm>
#include <cmath>

using namespace progresspanel;

FileFinderView::FileOpProgressPanel::FileOpProgressPanel(const QString& message, QWidget* parent, std::function<void()> cancel) {
    // No window, no panel: the work runs without one.
    if (!parent) return;
    // Without a parent the pointers stay null, so SetMessage, FitMessage and IsShown do nothing or
    // report false.
    auto* frame = new PanelFrame(parent, kWidth, kHeight);
    frame->setObjectName(QStringLiteral("FileOpProgressPanel"));
    Panel = frame;
    auto* spinner = new Spinner(frame);
    Place(spinner, 16, 22, 16, 16);
    // The message gets the room the button leaves.
    const double messageWidth = cancel ? 172 : 272;
    MessageLabel = AddLabel(frame, 40, 21.5, messageWidth, 17, platform::kSystemFontPx, message, Qt::ElideMiddle);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    if (cancel) {
        CancelButton = AddButton(frame, 228, 19, 76, 22, QStringLiteral("Cancel"));
        CancelButton->setObjectName(QStringLiteral("CancelButton"));
        // The frame is the connection's context, so the callback is dropped along with the frame.
        QObject::connect(CancelButton, &QPushButton::clicked, frame, [cancel = std::move(cancel)] { cancel(); });
    }
    FitMessage();
    frame->Present();
}

void FileFinderView::FileOpProgressPanel::SetMessage(const QString& text) {
    if (!MessageLabel) return;
    MessageLabel->setText(text);
    FitMessage();
}

void FileFinderView::FileOpProgressPanel::FitMessage() {
    if (!Panel || !MessageLabel) return;
    // The 172 (or 272) points of the message are too few for our font's "Moving item 12 of
    // 40 to Trash…": what the panel keeps beside the message stays, the panel grows.
    const int beside = kWidth - (CancelButton ? 172 : 272);
    const QFontMetricsF metrics(MessageLabel->font());
    const int needed = int(std::ceil(metrics.horizontalAdvance(MessageLabel->text()))) + beside + 1;
    const QWidget* window = Panel->parentWidget();
    // A window narrower than the panel still allows kWidth, so the limit never drops below the
    // starting size.
    const int limit = window ? std::max(kWidth, window->width() - 32) : kWidth;
    const int width = std::min(needed, limit);
    if (width <= Panel->width()) return;
    Panel->setFixedSize(width, kHeight);
    Place(MessageLabel, 40, 21.5, width - beside, 17);
    if (CancelButton) Place(CancelButton, width - 92, 19, 76, 22);
    // A panel that is not visible is resized but not shown again.
    if (auto* frame = qobject_cast<PanelFrame*>(Panel.data()); frame && frame->isVisible()) frame->Present();
}

FileFinderView::FileOpProgressPanel::~FileOpProgressPanel() { Dismiss(); }

void FileFinderView::FileOpProgressPanel::Dismiss() { DismissPanel(Panel); }

bool FileFinderView::FileOpProgressPanel::IsShown() const { return Panel && Panel->isVisible(); }
