// The end-of-operation failure alert on a screen of 1400 x 1000: however long the list, the
// alert fits the screen's free area, its list scrolls, OK can be reached and pressed, only
// the rows in view are ever laid out, and a long name wraps so it is seen whole.
#include "UI/FailureAlert.h"
#include "platform/LineListView.h"
#include "platform/Modal.h"
#include "DrawnText.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

const testsupport::RequestOffscreenScreen kScreen(1400, 1000);

struct Seen {
    QRect frame, ok;
    bool scrolls = false;
    bool textWhole = false;
    int rowsLaidOut = -1;
    QStringList lines;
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
        if (auto* list = alert->findChild<QAbstractScrollArea*>(QStringLiteral("InformativeLines")); list && list->isVisible()) {
            seen.scrolls = list->verticalScrollBar()->isVisible() && list->verticalScrollBar()->maximum() > 0;
            seen.textWhole = list->verticalScrollBar()->maximum() == 0;
            // Scrolled to the end and painted there, as a person reading the list does.
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            list->viewport()->repaint();
            seen.rowsLaidOut = list->property("rowsLaidOut").toInt();
            seen.lines = list->property("lines").toStringList();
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
    for (const Case c : {Case{3, false}, Case{100, true}, Case{49000, true}}) {
        SCOPED_TRACE(c.lines);
        FailureList failures;
        AddFailures(failures, c.lines);
        const Seen seen = ShowAndPressOk(failures);
        EXPECT_TRUE(free.contains(seen.frame)) << seen.frame.x() << "," << seen.frame.y() << " " << seen.frame.width() << "x"
                                               << seen.frame.height();
        EXPECT_TRUE(free.contains(seen.ok)) << "OK at " << seen.ok.y();
        EXPECT_EQ(seen.scrolls, c.scrolls);
        EXPECT_EQ(seen.textWhole, !c.scrolls);
        ASSERT_EQ(seen.lines.size(), c.lines);
        EXPECT_EQ(seen.lines.back(), QStringLiteral("read-only entry %1.txt: Permission denied").arg(c.lines - 1, 3, 10, QLatin1Char('0')));
        // The rows at the top and at the end, a few screenfuls at most, never the whole list.
        EXPECT_GT(seen.rowsLaidOut, 0);
        EXPECT_LT(seen.rowsLaidOut, 200);
        EXPECT_EQ(seen.code, platform::kFirstButtonReturn);
    }
}

// A name without spaces longer than the list is wide wraps onto further lines at any
// character: each line of it in view, nothing cut off.
TEST(FailureReport, ALongNameWrapsWhole) {
    platform::LineListView list;
    const QString name = QString(300, u'x') + QStringLiteral(".txt");
    list.SetLines({name + QStringLiteral(": Permission denied"), QStringLiteral("short.txt: Permission denied")});
    list.resize(list.sizeHint());
    list.show();
    const int lineHeight = list.fontMetrics().lineSpacing();
    // Three lines at least for the long row, one for the short one; both shown, no scrolling.
    EXPECT_GE(list.sizeHint().height(), 4 * lineHeight);
    EXPECT_LE(list.sizeHint().width(), 500);
    EXPECT_EQ(list.verticalScrollBar()->maximum(), 0);
}

// A failure line longer than the list is high (a deep name, then its reason) is read to its end
// with the mouse wheel over the list, whether it comes first or last: the list scrolls by
// pixels, not by whole rows.
TEST(FailureReport, ALineTallerThanTheListScrollsToItsEnd) {
    const QString deep = QString(3000, u'd') + QStringLiteral(".txt");
    testsupport::LogCapture log;  // each failure is logged too
    for (const bool last : {true, false}) {
        SCOPED_TRACE(last ? "long line last" : "long line first");
        FailureList failures;
        if (!last) failures.Add(deep, QStringLiteral("Permission denied"));
        for (int i = 0; i < 3; ++i) failures.Add(QStringLiteral("short %1.txt").arg(i), QStringLiteral("No such file or directory"));
        if (last) failures.Add(deep, QStringLiteral("Permission denied"));
        bool seenEnd = false, seenStart = false;
        int steps = 0;
        platform::SetStrictModalMode(false);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* alert = qobject_cast<platform::ModalAlert*>(QApplication::activeModalWidget());
            if (!alert || !alert->isVisible()) return;
            poll.stop();
            auto* list = alert->findChild<QAbstractScrollArea*>(QStringLiteral("InformativeLines"));
            if (list) {
                QWidget* port = list->viewport();
                const QRectF shown(port->mapTo(list, QPoint(0, 0)), port->size());
                QScrollBar* bar = list->verticalScrollBar();
                for (int before = -1; steps < 2000 && bar->value() != before; ++steps) {
                    const QString inView = testsupport::DrawnBy(list).TextWithin(shown);
                    seenStart = seenStart || inView.contains(QStringLiteral("short 0.txt"));
                    seenEnd = seenEnd || inView.contains(QStringLiteral("d.txt: Permission denied"));
                    before = bar->value();
                    const QPointF at = port->rect().center();
                    QWheelEvent wheel(at, port->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(port, &wheel);
                }
            }
            QTest::mouseClick(alert->Buttons().value(0), Qt::LeftButton);
        });
        poll.start(5);
        ShowFailures(QStringLiteral("Some items couldn't be moved."), failures);
        testsupport::WaitFor([&] { return !poll.isActive() && !QApplication::activeModalWidget(); }, 20000);
        platform::SetStrictModalMode(true);
        EXPECT_TRUE(seenStart);
        EXPECT_TRUE(seenEnd) << "after " << steps << " turns of the wheel";
    }
}
