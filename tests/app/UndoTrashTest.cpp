// Undo of a big Trash on the launched window: Ctrl+Z returns at once and the items come back
// on the work pool under the move's progress panel; entries that cannot come back are listed.
// A stop while the work is busy (kill, SIGTERM, Ctrl+Q, the panel's Cancel) loses nothing:
// every item is back or still in the Trash with its record, and a cancelled undo can be
// taken up again with Ctrl+Z.
#include "../UI/FileFinderView/WindowHost.h"
#include "LaunchedApp.h"
#include "PausedChild.h"
#include "app/MainClass.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "platform/Timing.h"
#include "platform/Trash.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <cerrno>

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;

namespace {

QString FileName(int i) { return QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')); }
QByteArray Content(int i) { return "content of " + QByteArray::number(i); }

void MakeFiles(const TempDir& d, int count) {
    for (int i = 0; i < count; ++i) d.WriteFile("src/" + FileName(i), Content(i));
}

// Ctrl+A and Delete in the pane: everything goes to the Trash.
void TrashEverything(Launched& l, int rows) {
    ASSERT_TRUE(WaitFor([&] { return l.Rows().size() == rows; }));
    l.View().LeftOutline()->setFocus();
    l.Press(Qt::Key_A, Qt::ControlModifier);
    l.Press(Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return l.View().LastFileOperation.has_value() && l.Rows() == QStringList({".."}); }, 30000));
}

bool PanelTitled(Launched& l, const QString& title) {
    for (QLabel* label : l.app.MainWindow->findChildren<QLabel*>())
        if (label->text() == title && label->isVisible()) return true;
    return false;
}

struct Alerts {
    QStringList seen;
    testsupport::ScopedModalResponder responder{[this](QDialog& d) {
        if (auto* alert = qobject_cast<platform::ModalAlert*>(&d)) seen << alert->MessageText() + u'\n' + alert->InformativeText();
        else ADD_FAILURE() << "unexpected prompt";
        return platform::kFirstButtonReturn;
    }};
};

} // namespace

TEST(UndoTrash, CtrlZReturnsAtOnceAndTheItemsComeBackUnderThePanel) {
    constexpr int kFiles = 300;
    TempDir d;
    MakeFiles(d, kFiles);
    d.WriteFile("src/D/inside.txt", "inside");
    Alerts alerts;
    Launched l(d("src"));
    TrashEverything(l, kFiles + 2);
    const auto pairs = l.View().LastFileOperation->Pairs;
    ASSERT_EQ(pairs.size(), size_t(kFiles + 1));
    // Two entries were taken out of the Trash meanwhile: they cannot come back.
    const QString trash = platform::HomeTrashPath();
    for (const QString& name : {FileName(7), FileName(8)}) {
        const auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == d("src/" + name); });
        ASSERT_NE(it, pairs.end());
        ASSERT_EQ(::unlink(platform::EncodePath(it->second)->c_str()), 0);
    }

    testsupport::ScopedTimingScale quick(0.001);
    {
        // With the work pool held, Ctrl+Z returns before anything is back, the record is
        // taken and the move's panel shows.
        BusyPool busy(platform::WorkPool());
        l.Press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(testsupport::SortedEntryNames(d("src")), QStringList());
        EXPECT_FALSE(l.View().LastFileOperation.has_value());
        const QString title = QStringLiteral("Moving %1 items to \"src\"…").arg(kFiles + 1);
        EXPECT_TRUE(WaitFor([&] { return PanelTitled(l, title); })) << "no panel titled " << title.toStdString();
    }
    ASSERT_TRUE(WaitFor([&] { return !alerts.seen.isEmpty(); }, 30000));
    Settle();
    for (int i = 0; i < kFiles; ++i) {
        if (i == 7 || i == 8) continue;
        EXPECT_EQ(ReadAll(d("src/" + FileName(i))), Content(i)) << i;
    }
    EXPECT_EQ(ReadAll(d("src/D/inside.txt")), "inside");
    EXPECT_EQ(testsupport::SortedEntryNames(trash + "/files"), QStringList());
    EXPECT_EQ(testsupport::SortedEntryNames(trash + "/info"), QStringList({FileName(7) + ".trashinfo", FileName(8) + ".trashinfo"}));
    const QString gone = platform::ErrorText(ENOENT);
    EXPECT_EQ(alerts.seen, QStringList({"Some items couldn't be put back.\n" + FileName(7) + ": " + gone + "\n" + FileName(8) + ": " + gone}));
    EXPECT_TRUE(WaitFor([&] { return l.Rows().size() == kFiles; }));
}

// ---- a stop while the undo is busy, in a child process ----

namespace {

constexpr int kKillFiles = 400;
constexpr int kPauseAfter = 150;   // items back when the seam pauses the undo

using pausedchild::Stop;

struct Case {
    const char* name;
    Stop stop;
};
// The panel's Cancel is followed by Ctrl+Z, which puts back the rest, then Ctrl+Q.
const Case kStops[] = {{"Kill", Stop::Kill}, {"Term", Stop::Term}, {"CtrlQ", Stop::CtrlQ}, {"CancelThenUndoAgain", Stop::CancelButton}};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The child's home trash: its HOME is a temporary folder below tmp.
QString ChildTrash(const QString& tmp) {
    for (const QString& name : testsupport::SortedEntryNames(tmp))
        if (platform::IsDirectory(tmp + u'/' + name + "/.local/share/Trash")) return tmp + u'/' + name + "/.local/share/Trash";
    return {};
}

class UndoTrashKill : public testing::TestWithParam<Case> {};

TEST_P(UndoTrashKill, EveryItemIsBackOrInTheTrashWithItsRecord) {
    const Case& c = GetParam();
    TempDir d;
    MakeFiles(d, kKillFiles);
    const QString tmp = d.MakeDir("child-tmp");
    pausedchild::Child child("UndoTrashKill.DISABLED_Child",
                             {pausedchild::PauseAt(0, kPauseAfter), std::string("CORVALUME_UNDO_STOP=") + c.name,
                              "CORVALUME_UNDO_ROOT=" + *platform::EncodePath(d.Path())},
                             tmp);
    ASSERT_TRUE(child.Paused()) << "the undo never reached its pause";
    ASSERT_NO_FATAL_FAILURE(pausedchild::StopAndWait(child, c.stop));

    const QString trash = ChildTrash(tmp);
    ASSERT_FALSE(trash.isEmpty());
    int back = 0;
    for (int i = 0; i < kKillFiles; ++i) {
        const QString name = FileName(i);
        const bool home = platform::Exists(d("src/" + name));
        const bool trashed = platform::Exists(trash + "/files/" + name);
        EXPECT_NE(home, trashed) << name.toStdString() << " is in both places or in none";
        if (home) {
            ++back;
            EXPECT_EQ(ReadAll(d("src/" + name)), Content(i));
        } else {
            EXPECT_EQ(ReadAll(trash + "/files/" + name), Content(i));
            EXPECT_TRUE(ReadAll(trash + "/info/" + name + ".trashinfo").contains("/src/" + name.toUtf8())) << name.toStdString();
        }
    }
    // No record outlives its item. Only a kill can leave the record of an item already back
    // (the records go behind the renames), as it can leave one written just before its item
    // went to the Trash: such a record names nothing, and nothing of the user's is lost.
    for (const QString& info : testsupport::SortedEntryNames(trash + "/info")) {
        const QString name = info.chopped(int(sizeof ".trashinfo") - 1);
        if (platform::Exists(trash + "/files/" + name)) continue;
        EXPECT_TRUE(c.stop == Stop::Kill && platform::Exists(d("src/" + name))) << info.toStdString() << " outlives its item";
    }
    if (c.stop == Stop::CancelButton) {
        EXPECT_EQ(back, kKillFiles);
    } else {
        // The stop landed in the middle and the undo stopped there: the items before the
        // pause are back, no other.
        EXPECT_EQ(back, kPauseAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, UndoTrashKill, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The child: the launched window trashes everything, then Ctrl+Z, which the seam pauses.
TEST(UndoTrashKill, DISABLED_Child) {
    const QString stop = qEnvironmentVariable("CORVALUME_UNDO_STOP");
    const QString root = platform::DecodePath(std::string_view(qgetenv("CORVALUME_UNDO_ROOT").constData()));
    MainClass::InstallTerminationSignals();
    // The progress panel comes at once, so its Cancel can be pressed. Quitting keeps its
    // whole grace for running operations: an undo that went on would finish within it.
    if (stop == QLatin1String("CancelThenUndoAgain")) platform::timing::SetScale(0.01);
    Launched l(root + "/src");
    MainClass::FollowTerminationSignals(l.app);
    testsupport::ScopedModalResponder responder([](QDialog&) { return platform::kFirstButtonReturn; });
    QSocketNotifier control(pausedchild::kControlFd, QSocketNotifier::Read);
    QObject::connect(&control, &QSocketNotifier::activated, [&] {
        char byte;
        if (::read(pausedchild::kControlFd, &byte, 1) != 1) return;
        if (byte == 'c') {
            QPointer<QWidget> panel;
            ASSERT_TRUE(WaitFor([&] { return (panel = l.app.MainWindow->findChild<QWidget*>("FileCopyProgressPanel")) != nullptr; }));
            QTest::mouseClick(panel->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return panel.isNull(); })) << "the undo did not end";
            // What was not put back yet can be with another Ctrl+Z.
            ASSERT_TRUE(l.View().LastFileOperation.has_value());
            l.Press(Qt::Key_Z, Qt::ControlModifier);
            ASSERT_TRUE(WaitFor([&] { return l.Rows().size() == kKillFiles + 1; }, 30000));
            Settle();
        }
        l.Press(Qt::Key_Q, Qt::ControlModifier);
    });
    TrashEverything(l, kKillFiles + 1);
    l.Press(Qt::Key_Z, Qt::ControlModifier);
    const int code = QApplication::exec();
    l.app.WillTerminate();
    MainClass::EndProcess(code);
}

} // namespace
