#include "UI/FileFinderView/FileOpProgressPanel.h"

#include "UI/FileFinderView/ProgressPanelFrame.h"
#include "platform/Geometry.h"

#include <QPushButton>

using namespace progresspanel;

FileFinderView::FileOpProgressPanel::FileOpProgressPanel(const QString& message, QWidget* parent, std::function<void()> cancel) {
    // No window, no panel: the work runs without one.
    if (!parent) return;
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
        QObject::connect(CancelButton, &QPushButton::clicked, frame, [cancel = std::move(cancel)] { cancel(); });
    }
    frame->Present();
}

FileFinderView::FileOpProgressPanel::~FileOpProgressPanel() { Dismiss(); }

void FileFinderView::FileOpProgressPanel::Dismiss() { DismissPanel(Panel); }

bool FileFinderView::FileOpProgressPanel::IsShown() const { return Panel && Panel->isVisible(); }
