// An undo of a big Trash stopped while it puts items back, on the launched window: stopped
// with "Cancel after this file", it keeps what is back and leaves the rest in the Trash with
// its records for the next Ctrl+Z; stopped after a newer move was recorded meanwhile, it
// leaves that record alone, so the next Ctrl+Z takes back the newer move.
#include "LaunchedApp.h"
#include "PausedChild.h"
#include "app/MainClass.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "platform/Timing.h"

#include <QPushButton>
#include <QSocketNotifier>

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;

namespace {

constexpr int kFiles = 200;
constexpr int kPauseAfter = 60;   // items back when the undo pauses

QString FileName(int i) { return QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')); }
QByteArray Content(int i) { return "content of " + QByteArray::number(i); }

// The child's home trash: its HOME is a temporary folder below tmp.
QString ChildTrash(const QString& tmp) {
    for (const QString& name : testsupport::SortedEntryNames(tmp))
        if (platform::IsDirectory(tmp + u'/' + name + "/.local/share/Trash")) return tmp + u'/' + name + "/.local/share/Trash";
    return {};
}

// How many files are back in src; the others must be in the Trash with their records.
int BackAndTheRestTrashed(const TempDir& d, const QString& trash) {
    int back = 0;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = FileName(i);
        if (platform::Exists(d("src/" + name))) {
            ++back;
            EXPECT_EQ(ReadAll(d("src/" + name)), Content(i));
        } else {
            EXPECT_EQ(ReadAll(trash + "/files/" + name), Content(i)) << name.toStdString();
            EXPECT_TRUE(platform::Exists(trash + "/info/" + name + ".trashinfo")) << name.toStdString();
        }
    }
    return back;
}

struct UndoRun {
    TempDir d;
    QString tmp = d.MakeDir("child-tmp");
    std::unique_ptr<pausedchild::Child> child;
    UndoRun() {
        for (int i = 0; i < kFiles; ++i) d.WriteFile("src/" + FileName(i), Content(i));
        d.WriteFile("other/newer.txt", "newer");
        d.MakeDir("dst");
        child = std::make_unique<pausedchild::Child>("UndoStops.DISABLED_Program",
                                                     std::vector<std::string>{pausedchild::PauseAt(0, kPauseAfter),
                                                                              "CORVALUME_UNDO_ROOT=" + *platform::EncodePath(d.Path())},
                                                     tmp);
    }
    // Asks the program to act and waits until it has.
    void Step(char what) {
        child->Ask(what);
        ASSERT_TRUE(child->Paused()) << "the program did not finish step " << what;
    }
    void Quit() {
        child->Ask('q');
        const int status = child->Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
};

} // namespace

TEST(UndoStops, CancelAfterThisFileKeepsWhatIsBackAndTheNextUndoBringsTheRest) {
    UndoRun run;
    ASSERT_TRUE(run.child->Paused()) << "the undo never reached its pause";
    ASSERT_NO_FATAL_FAILURE(run.Step('a'));   // "Cancel after this file" on the undo's panel
    const QString trash = ChildTrash(run.tmp);
    ASSERT_FALSE(trash.isEmpty());
    EXPECT_EQ(BackAndTheRestTrashed(run.d, trash), kPauseAfter);
    ASSERT_NO_FATAL_FAILURE(run.Step('z'));   // Ctrl+Z again
    EXPECT_EQ(BackAndTheRestTrashed(run.d, trash), kFiles);
    EXPECT_EQ(testsupport::SortedEntryNames(trash + "/info"), QStringList());
    run.Quit();
}

TEST(UndoStops, AStoppedUndoLeavesANewerMoveToTheNextUndo) {
    UndoRun run;
    ASSERT_TRUE(run.child->Paused()) << "the undo never reached its pause";
    ASSERT_NO_FATAL_FAILURE(run.Step('m'));   // newer.txt cut from other and pasted into dst
    ASSERT_TRUE(platform::Exists(run.d("dst/newer.txt")));
    ASSERT_NO_FATAL_FAILURE(run.Step('c'));   // the undo's Cancel
    ASSERT_NO_FATAL_FAILURE(run.Step('z'));   // Ctrl+Z
    EXPECT_EQ(ReadAll(run.d("other/newer.txt")), "newer");
    EXPECT_FALSE(platform::Exists(run.d("dst/newer.txt")));
    const QString trash = ChildTrash(run.tmp);
    ASSERT_FALSE(trash.isEmpty());
    EXPECT_EQ(BackAndTheRestTrashed(run.d, trash), kPauseAfter);
    run.Quit();
}

namespace {

QPushButton* UndoPanelButton(Launched& l, const char* name) {
    QWidget* panel = l.app.MainWindow->findChild<QWidget*>("FileCopyProgressPanel");
    return panel ? panel->findChild<QPushButton*>(name) : nullptr;
}

void Answered() {
    const char byte = 'd';
    [[maybe_unused]] const ssize_t n = ::write(pausedchild::kPauseFd, &byte, 1);
}

// Shows folder in the pane and gives its list the keys.
void Open(Launched& l, const QString& folder) {
    l.View().LoadFolder(false, folder, true);
    ASSERT_TRUE(WaitFor([&] { return l.View().LeftFolder() == folder && l.Rows().value(0) == ".."; }));
    l.View().LeftOutline()->setFocus();
}

} // namespace

// The launched window trashes every file of src, then Ctrl+Z, which the seam pauses; then it
// answers the test's asks.
TEST(UndoStops, DISABLED_Program) {
    const QString root = platform::DecodePath(std::string_view(qgetenv("CORVALUME_UNDO_ROOT").constData()));
    // The undo's progress panel comes at once, so its buttons can be pressed.
    platform::timing::SetScale(0.01);
    Launched l(root + "/src");
    testsupport::ScopedModalResponder responder([](QDialog&) { return platform::kFirstButtonReturn; });
    QSocketNotifier control(pausedchild::kControlFd, QSocketNotifier::Read);
    QObject::connect(&control, &QSocketNotifier::activated, [&] {
        char byte;
        if (::read(pausedchild::kControlFd, &byte, 1) != 1) return;
        switch (byte) {
        case 'a':
        case 'c': {
            QPointer<QPushButton> button;
            ASSERT_TRUE(WaitFor([&] { return (button = UndoPanelButton(l, byte == 'a' ? "CancelAfterFileButton" : "CancelButton")); }));
            QTest::mouseClick(button, Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return UndoPanelButton(l, "CancelButton") == nullptr; })) << "the undo did not end";
            Settle();
            break;
        }
        case 'm':
            Open(l, root + "/other");
            ASSERT_TRUE(WaitFor([&] { return l.Rows() == QStringList({"..", "newer.txt"}); }));
            ClickRow(l.View().LeftOutline(), "newer.txt");
            l.Press(Qt::Key_X, Qt::ControlModifier);
            Open(l, root + "/dst");
            ASSERT_TRUE(WaitFor([&] { return l.Rows() == QStringList({".."}); }));
            l.Press(Qt::Key_V, Qt::ControlModifier);
            // The move is recorded while the undo still holds its thread of the pool.
            ASSERT_TRUE(WaitFor([&] { return l.View().LastFileOperation && !l.View().LastFileOperation->FromTrash; }));
            ASSERT_TRUE(WaitFor([&] { return l.Rows().contains("newer.txt"); }));
            break;
        case 'z':
            l.View().LeftOutline()->setFocus();
            l.Press(Qt::Key_Z, Qt::ControlModifier);
            Settle();
            break;
        case 'q': l.Press(Qt::Key_Q, Qt::ControlModifier); return;
        }
        Answered();
    });
    ASSERT_TRUE(WaitFor([&] { return l.Rows().size() == kFiles + 1; }));
    l.View().LeftOutline()->setFocus();
    l.Press(Qt::Key_A, Qt::ControlModifier);
    l.Press(Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return l.View().LastFileOperation.has_value() && l.Rows() == QStringList({".."}); }, 30000));
    l.Press(Qt::Key_Z, Qt::ControlModifier);
    const int code = QApplication::exec();
    l.app.WillTerminate();
    MainClass::EndProcess(code);
}
