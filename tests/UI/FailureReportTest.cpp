// The end-of-operation failure alert on a screen of 1400 x 1000: however long the list, the
// alert fits the screen's free area, its text scrolls, and OK can be reached and pressed.
#include "UI/FailureAlert.h"
#include "platform/Modal.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const testsupport::RequestOffscreenScreen kScreen(1400, 1000);

struct Seen {
    QRect frame, ok;
    bool scrolls = false;
    bool textWhole = false;
    int code = -1;
};

// Shows the failures as an operation does, in a real modal run, and presses OK with the mouse.
Seen ShowAndPressOk(const FailureList& failures) {
    Seen seen;
    platform::SetStrictModalMode(false);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* alert = qobject_cast<platform::ModalAlert*>(QApplication::activeModalWidget());
        if (!alert || !alert->isVisible()) return;
        poll.stop();
        seen.frame = alert->frameGeometry();
        QPushButton* ok = alert->Buttons().value(0);
        seen.ok = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        auto* scroll = alert->findChild<QScrollArea*>();
        auto* text = alert->findChild<QLabel*>(QStringLiteral("InformativeText"));
        if (scroll && text) {
            seen.scrolls = scroll->verticalScrollBar()->isVisible() && scroll->verticalScrollBar()->maximum() > 0;
            seen.textWhole = scroll->viewport()->height() >= text->height();
        }
        QObject::connect(alert, &QDialog::finished, [&seen](int code) { seen.code = code; });
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    poll.start(5);
    ShowFailures(QStringLiteral("Some items couldn't be moved."), failures);
    testsupport::WaitFor([&] { return !poll.isActive() && !QApplication::activeModalWidget(); }, 20000);
    platform::SetStrictModalMode(true);
    return seen;
}

void AddFailures(FailureList& list, int count) {
    for (int i = 0; i < count; ++i)
        list.Add(QStringLiteral("read-only entry %1.txt").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Permission denied"));
}

} // namespace

TEST(FailureReport, AlertFitsTheScreenAndLongListsScroll) {
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(free.size(), QSize(1400, 1000));
    struct Case {
        int lines;
        bool scrolls;
    };
    testsupport::LogCapture log;  // each failure is logged too
    for (const Case c : {Case{3, false}, Case{100, true}, Case{2000, true}}) {
        SCOPED_TRACE(c.lines);
        FailureList failures;
        AddFailures(failures, c.lines);
        const Seen seen = ShowAndPressOk(failures);
        EXPECT_TRUE(free.contains(seen.frame)) << seen.frame.x() << "," << seen.frame.y() << " " << seen.frame.width() << "x"
                                               << seen.frame.height();
        EXPECT_TRUE(free.contains(seen.ok)) << "OK at " << seen.ok.y();
        EXPECT_EQ(seen.scrolls, c.scrolls);
        EXPECT_EQ(seen.textWhole, !c.scrolls);
        EXPECT_EQ(seen.code, platform::kFirstButtonReturn);
    }
}
