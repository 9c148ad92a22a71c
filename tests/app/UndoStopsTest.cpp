// An undo of a big Trash stopped while it puts items back, on the launched window. The
// records of the items back are removed behind the renames, and the stop lands while those
// of the items already back are still waiting: "Cancel after this file", Cancel and a quit
// (SIGTERM, Ctrl+Q) each keep what is back, without its record, and leave the rest in the
// Trash with its records, so the next Ctrl+Z brings it back; a kill loses nothing either. An
// undo stopped after a newer move was recorded meanwhile leaves that record alone, so the
// next Ctrl+Z takes back the newer move.
#include "LaunchedApp.h"
#include "PausedChild.h"
#include "app/MainClass.h"
#include "platform/Dispatch.h"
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

// How many files are back in src; the others must be in the Trash with their records. An
// item back keeps no record, unless the program was killed before it could remove it.
int BackAndTheRestTrashed(const TempDir& d, const QString& trash, bool staleRecordsAllowed = false) {
    int back = 0;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = FileName(i);
        const bool recorded = platform::Exists(trash + "/info/" + name + ".trashinfo");
        if (platform::Exists(d("src/" + name))) {
            ++back;
            EXPECT_EQ(ReadAll(d("src/" + name)), Content(i));
            EXPECT_FALSE(platform::Exists(trash + "/files/" + name)) << name.toStdString();
            if (!staleRecordsAllowed) {
                EXPECT_FALSE(recorded) << name.toStdString() << " is back but keeps its record";
            }
        } else {
            EXPECT_EQ(ReadAll(trash + "/files/" + name), Content(i)) << name.toStdString();
            EXPECT_TRUE(recorded) << name.toStdString();
        }
    }
    return back;
}

int Records(const QString& trash) { return int(testsupport::SortedEntryNames(trash + "/info").size()); }

// How the paused undo is stopped.
enum class Stop { CancelAfterThisFile, Cancel, Term, CtrlQ, Kill };

struct UndoRun {
    TempDir d;
    QString tmp = d.MakeDir("child-tmp");
    std::unique_ptr<pausedchild::Child> child;
    // Quit cases run the program at its own timings, so a quit gets its whole grace period;
    // the others show the undo's panel at once, so its buttons can be pressed.
    explicit UndoRun(bool atOwnTimings = false) {
        for (int i = 0; i < kFiles; ++i) d.WriteFile("src/" + FileName(i), Content(i));
        d.WriteFile("other/newer.txt", "newer");
        d.MakeDir("dst");
        std::vector<std::string> env{pausedchild::PauseAt(0, kPauseAfter), "CORVALUME_UNDO_ROOT=" + *platform::EncodePath(d.Path()),
                                     // The records of items back wait until the undo stops.
                                     "CORVALUME_TEST_HOLD_TRASH_RECORDS=1"};
        if (atOwnTimings) env.emplace_back("CORVALUME_UNDO_OWN_TIMINGS=1");
        child = std::make_unique<pausedchild::Child>("UndoStops.DISABLED_Program", env, tmp);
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

struct StopCase {
    const char* name;
    Stop stop;
};

class UndoStopped : public ::testing::TestWithParam<StopCase> {};

TEST_P(UndoStopped, KeepsWhatIsBackWithoutItsRecordAndTheRestInTheTrash) {
    const Stop stop = GetParam().stop;
    const bool panel = stop == Stop::CancelAfterThisFile || stop == Stop::Cancel;
    UndoRun run(!panel);
    ASSERT_TRUE(run.child->Paused()) << "the undo never reached its pause";
    const QString trash = ChildTrash(run.tmp);
    ASSERT_FALSE(trash.isEmpty());
    // The stop lands while the records of the items already back still wait to be removed.
    ASSERT_EQ(Records(trash), kFiles);
    switch (stop) {
    case Stop::CancelAfterThisFile: ASSERT_NO_FATAL_FAILURE(run.Step('a')); break;
    case Stop::Cancel: ASSERT_NO_FATAL_FAILURE(run.Step('c')); break;
    case Stop::Term: pausedchild::StopAndWait(*run.child, pausedchild::Stop::Term); break;
    case Stop::CtrlQ: pausedchild::StopAndWait(*run.child, pausedchild::Stop::CtrlQ); break;
    case Stop::Kill: pausedchild::StopAndWait(*run.child, pausedchild::Stop::Kill); break;
    }
    EXPECT_EQ(BackAndTheRestTrashed(run.d, trash, stop == Stop::Kill), kPauseAfter);
    if (!panel) return;
    ASSERT_NO_FATAL_FAILURE(run.Step('z'));   // Ctrl+Z again
    EXPECT_EQ(BackAndTheRestTrashed(run.d, trash), kFiles);
    EXPECT_EQ(testsupport::SortedEntryNames(trash + "/info"), QStringList());
    EXPECT_EQ(testsupport::SortedEntryNames(trash + "/files"), QStringList());
    run.Quit();
}

INSTANTIATE_TEST_SUITE_P(Stops, UndoStopped,
                         ::testing::Values(StopCase{"CancelAfterThisFile", Stop::CancelAfterThisFile}, StopCase{"Cancel", Stop::Cancel},
                                           StopCase{"QuitBySigterm", Stop::Term}, StopCase{"QuitByCtrlQ", Stop::CtrlQ},
                                           StopCase{"Kill", Stop::Kill}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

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
    if (qEnvironmentVariableIsEmpty("CORVALUME_UNDO_OWN_TIMINGS")) platform::timing::SetScale(0.01);
    MainClass::InstallTerminationSignals();
    Launched l(root + "/src");
    MainClass::FollowTerminationSignals(l.app);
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
