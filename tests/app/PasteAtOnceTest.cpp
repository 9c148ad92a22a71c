// A paste starts at once, whatever the clipboard's list costs to read: the window takes the
// list and the paste's own task reads it, tests what exists and drops what another item
// holds. A list still being built (as a copy of a million rows is for seconds) stands for
// that work here: the key returns, the context menu counts, and Cancel or quit landing while
// the task waits ends the paste with nothing pasted.
#include "FileRequests.h"
#include "platform/Pasteboard.h"
#include "platform/Timing.h"

#include <QPointer>
#include <QPushButton>
#include <chrono>
#include <condition_variable>
#include <mutex>

using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;
using filerequests::Person;
using filerequests::Tree;

namespace {

// A clipboard list whose building the test holds until it releases it (or ten seconds pass,
// so a window that waits for it cannot hang the test).
class HeldList {
public:
    HeldList(const QStringList& paths, bool cut) : state_(std::make_shared<State>()) {
        platform::Pasteboard::General().WriteFileUrlsLater(
            [state = state_, paths] {
                std::unique_lock lock(state->mutex);
                state->timedOut = !state->wake.wait_for(lock, std::chrono::seconds(10), [&] { return state->released; });
                return paths;
            },
            cut, paths.size(), paths.front());
    }
    ~HeldList() { Release(); }
    void Release() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->wake.notify_all();
    }
    // True while the list is still held: nothing has waited it out.
    bool StillHeld() {
        std::lock_guard lock(state_->mutex);
        return !state_->released && !state_->timedOut;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        bool released = false, timedOut = false;
    };
    std::shared_ptr<State> state_;
};

const QStringList kSource = {"F/", "F/x.txt=x", "a.txt=a", "b.txt=b"};

// One window for every case; each case has folders of its own.
struct Panes {
    TempDir dir;
    Launched l{dir.Path()};
    testsupport::ScopedTimingScale fast{0.01};   // the progress panel comes at once
    QString src, dst;
    Panes() { l.View().ToggleDualPaneInternal(); }
    // src with a.txt, b.txt and F/x.txt left, the empty dst right and active.
    void Case(const QString& name) {
        dir.WriteFile(name + "/src/a.txt", "a");
        dir.WriteFile(name + "/src/b.txt", "b");
        dir.WriteFile(name + "/src/F/x.txt", "x");
        src = dir(name + "/src");
        dst = dir.MakeDir(name + "/dst");
        l.View().LoadFolder(true, dst, true);
        l.View().LoadFolder(false, src, true);
        EXPECT_TRUE(WaitFor([&] {
            return l.View().LeftFolder() == src && l.View().RightFolder() == dst && l.Rows() == QStringList({"..", "a.txt", "b.txt", "F"}) &&
                   l.Rows(true) == QStringList({".."});
        }));
        ActivateWindow(l.app.MainWindow);
        l.View().RightOutline()->setFocus();
        EXPECT_TRUE(WaitFor([&] { return l.View().RightOutline()->hasFocus(); }));
    }
    // The list as a copy of Select All with F expanded gives it.
    QStringList Listed() { return {src + "/a.txt", src + "/F", src + "/F/x.txt", src + "/b.txt"}; }
    QPointer<QWidget> Panel() { return l.app.MainWindow->findChild<QWidget*>(QStringLiteral("FileCopyProgressPanel")); }
};

} // namespace

TEST(PasteAtOnce, TheKeyAndTheMenuDoNotWaitForTheList) {
    Panes p;
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        p.Case(cut ? "cut" : "copy");
        Person person;
        HeldList held(p.Listed(), cut);
        // The empty area's menu counts the listed files.
        p.l.Press(Qt::Key_Return, Qt::ControlModifier);
        QMenu* menu = p.l.View().RightOutline()->RetainedMenu();
        ASSERT_TRUE(menu);
        menu->hide();
        QStringList titles;
        for (QAction* a : menu->actions())
            if (a->isEnabled()) titles << a->text();
        EXPECT_TRUE(titles.contains(QStringLiteral("Paste 4 Items"))) << titles.join(u'|').toStdString();
        EXPECT_TRUE(held.StillHeld()) << "the menu waited for the list";

        p.l.Press(Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(held.StillHeld()) << "Ctrl+V waited for the list";
        if (!cut) {
            ASSERT_TRUE(WaitFor([&] { return p.Panel() && p.Panel()->isVisible(); }));
            auto* title = p.Panel()->findChild<QLabel*>(QStringLiteral("TitleLabel"));
            EXPECT_EQ(title ? title->text() : QString(), "Copying 4 items to \"dst\"…");
        }
        // The same cut pasted again before the first paste got going moves nothing twice.
        if (cut) p.l.Press(Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(held.StillHeld());
        held.Release();
        Settle();
        EXPECT_EQ(Tree(p.dst), kSource);
        EXPECT_EQ(Tree(p.src), cut ? QStringList() : kSource);
        EXPECT_TRUE(person.failures.isEmpty()) << person.failures.join(u'\n').toStdString();
        EXPECT_TRUE(person.asked.isEmpty()) << person.asked.join(u'\n').toStdString();
        if (cut) {
            EXPECT_TRUE(platform::Pasteboard::General().ReadFileUrls().paths.isEmpty()) << "a pasted cut leaves the clipboard empty";
        }
    }
}

// Cancel pressed while the paste's task waits for its list: the run ends then and there,
// and nothing is pasted once the list arrives.
TEST(PasteAtOnce, CancelWhileTheListIsReadPastesNothing) {
    Panes p;
    p.Case("copy");
    Person person;
    HeldList held(p.Listed(), false);
    p.l.Press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return p.Panel() && p.Panel()->isVisible(); }));
    QPointer<QWidget> panel = p.Panel();
    auto* cancel = panel->findChild<QPushButton*>(QStringLiteral("CancelButton"));
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return panel.isNull() || !panel->isVisible(); })) << "the run did not end while its list was held";
    EXPECT_TRUE(held.StillHeld());
    held.Release();
    Settle();
    EXPECT_EQ(Tree(p.dst), QStringList());
    EXPECT_EQ(Tree(p.src), kSource);
    EXPECT_TRUE(person.failures.isEmpty()) << person.failures.join(u'\n').toStdString();
}

// Ctrl+Q while a paste's task waits for its list, then what the process does on its way out:
// every run is cancelled and the wait for file operations ends at once, not after the list.
TEST(PasteAtOnce, QuitWhileTheListIsReadEndsThePasteAtOnce) {
    Panes p;
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        p.Case(cut ? "cut" : "copy");
        Person person;
        HeldList held(p.Listed(), cut);
        p.l.Press(Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return platform::WorkPool().ActiveCount() > 0; }));
        p.l.Press(Qt::Key_Q, Qt::ControlModifier);
        p.l.app.WillTerminate();
        platform::quit::CancelAll();
        EXPECT_TRUE(platform::quit::WaitForOperations(std::chrono::seconds(20)));
        EXPECT_TRUE(WaitFor([] { return platform::WorkPool().ActiveCount() == 0; }, 20000)) << "the paste's task still waits";
        EXPECT_TRUE(held.StillHeld());
        held.Release();
        Settle();
        EXPECT_EQ(Tree(p.dst), QStringList());
        EXPECT_EQ(Tree(p.src), kSource);
        EXPECT_TRUE(person.failures.isEmpty()) << person.failures.join(u'\n').toStdString();
    }
}
