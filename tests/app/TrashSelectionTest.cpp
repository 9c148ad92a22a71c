// What is selected after Delete: the rows that could not go stay selected, so the next Delete
// acts on them again; the neighbour is chosen only once every picked row is gone, and never a
// row that went with its folder.
#include "LaunchedApp.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "platform/Timing.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;

static testsupport::RequestPrivateMountNamespace kNs;

namespace {

// Fills the volume holding folder with one file until the volume says it is full.
bool FillVolume(const QString& folder) {
    const auto path = platform::EncodePath(folder + QStringLiteral("/fill"));
    const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const QByteArray block(64 * 1024, 'f');
    int err = 0;
    while (err == 0) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n < 0) err = errno;
        else if (n < block.size()) err = ::write(fd, block.constData(), 1) < 0 ? errno : 0;
    }
    ::close(fd);
    return err == ENOSPC;
}

// Frees that many bytes at the end of a file.
bool Shrink(const QString& file, qint64 bytes) {
    const auto status = platform::Stat(file, false);
    return status && ::truncate(platform::EncodePath(file)->c_str(), status->size - bytes) == 0;
}

// Every alert's text, answered with its first button (OK, Delete), after a person's pause
// when one is given.
struct FailureAlerts {
    int pauseMs = 0;
    QStringList texts;
    testsupport::ScopedModalResponder responder{[this](QDialog& d) {
        auto* alert = qobject_cast<platform::ModalAlert*>(&d);
        EXPECT_TRUE(alert) << "unexpected prompt " << d.windowTitle().toStdString();
        if (alert) texts << alert->MessageText() + u'\n' + alert->InformativeText();
        if (pauseMs > 0) QTest::qWait(pauseMs);
        return platform::kFirstButtonReturn;
    }};
};

} // namespace

// On a full volume the two picked files stay where they are, stay selected, and a second
// Delete tries those two again, never the third file nobody picked.
TEST(TrashSelection, FailedRowsStaySelectedOnAFullVolume) {
    TempDir dir;
    testsupport::Tmpfs vol(dir, "vol", 1 << 20);
    if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
    dir.MakeDir("vol/.Trash-" + QString::number(::getuid()));
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.WriteFile(QStringLiteral("vol/") + name, name);
    ASSERT_TRUE(FillVolume(vol.path));
    FailureAlerts alerts;
    Launched l(vol.path);
    auto* outline = l.View().LeftOutline();
    ASSERT_TRUE(WaitFor([&] { return l.Rows() == QStringList({"..", "a.txt", "b.txt", "c.txt", "fill"}); })) << l.Rows().join(u',').toStdString();

    ClickRow(outline, "a.txt");
    ClickRow(outline, "b.txt", Qt::ShiftModifier);
    ASSERT_EQ(SelectedNames(outline), QStringList({"a.txt", "b.txt"}));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        l.Press(Qt::Key_Delete);
        ASSERT_TRUE(WaitFor([&] { return alerts.texts.size() == attempt; })) << attempt;
        Settle();
        EXPECT_TRUE(alerts.texts.last().contains("a.txt: No space left on device")) << alerts.texts.last().toStdString();
        EXPECT_TRUE(alerts.texts.last().contains("b.txt: No space left on device")) << alerts.texts.last().toStdString();
        EXPECT_EQ(l.Rows(), QStringList({"..", "a.txt", "b.txt", "c.txt", "fill"}));
        EXPECT_EQ(SelectedNames(outline), QStringList({"a.txt", "b.txt"})) << "attempt " << attempt;
    }
    EXPECT_EQ(ReadAll(dir("vol/c.txt")), "c.txt");

    // Room for one more trash record: a.txt goes, b.txt stays and is the one selected.
    ASSERT_TRUE(Shrink(dir("vol/fill"), 4096));
    l.Press(Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return alerts.texts.size() == 3; }));
    Settle();
    EXPECT_FALSE(alerts.texts.last().contains("a.txt")) << alerts.texts.last().toStdString();
    EXPECT_EQ(l.Rows(), QStringList({"..", "b.txt", "c.txt", "fill"}));
    EXPECT_EQ(SelectedNames(outline), QStringList({"b.txt"}));

    // Once every picked row is gone, the neighbour is selected.
    ASSERT_TRUE(Shrink(dir("vol/fill"), 64 * 1024));
    l.Press(Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return l.Rows() == QStringList({"..", "c.txt", "fill"}); })) << l.Rows().join(u',').toStdString();
    Settle();
    EXPECT_EQ(alerts.texts.size(), 3);
    EXPECT_EQ(SelectedNames(outline), QStringList({"c.txt"}));
}

// a.txt, m (expanded, holding x.txt and y.txt) and n.txt: Delete on m selects n.txt, the
// first row below that does not go with m.
TEST(TrashSelection, RowsInsideATrashedFolderAreNotTheNeighbour) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    dir.WriteFile("f/m/x.txt", "x");
    dir.WriteFile("f/m/y.txt", "y");
    dir.WriteFile("f/n.txt", "n");
    Launched l(dir("f"));
    auto* outline = l.View().LeftOutline();
    ASSERT_TRUE(WaitFor([&] { return l.Rows() == QStringList({"..", "a.txt", "m", "n.txt"}); })) << l.Rows().join(u',').toStdString();
    ClickRow(outline, "m");
    l.Press(Qt::Key_Right);
    ASSERT_EQ(l.Rows(), QStringList({"..", "a.txt", "m", "x.txt", "y.txt", "n.txt"}));
    l.Press(Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return l.Rows() == QStringList({"..", "a.txt", "n.txt"}); })) << l.Rows().join(u',').toStdString();
    Settle();
    EXPECT_EQ(SelectedNames(outline), QStringList({"n.txt"}));
    EXPECT_TRUE(outline->hasFocus());
}

// A volume without a trash: the picked items are deleted for good after the prompt; the folder
// holding a read-only volume stays, and stays selected.
TEST(TrashSelection, WhatPermanentDeletionLeftStaysSelected) {
    TempDir dir;
    testsupport::Tmpfs vol(dir, "vol");
    if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
    dir.WriteFile("vol/.Trash-" + QString::number(::getuid()), "");   // no trash can be made here
    dir.WriteFile("vol/a.txt", "a");
    dir.WriteFile("vol/z.txt", "z");
    testsupport::Tmpfs inner(dir, "vol/F/ro");
    if (!inner.ok) GTEST_SKIP() << inner.why.toStdString();
    dir.WriteFile("vol/F/ro/kept.txt", "kept");
    ASSERT_TRUE(inner.MakeReadOnly());
    FailureAlerts alerts;
    Launched l(vol.path);
    auto* outline = l.View().LeftOutline();
    ASSERT_TRUE(WaitFor([&] { return l.Rows() == QStringList({"..", "a.txt", "F", "z.txt"}); })) << l.Rows().join(u',').toStdString();
    ClickRow(outline, "a.txt");
    ClickRow(outline, "F", Qt::ControlModifier);
    l.Press(Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return alerts.texts.size() == 2; })) << alerts.texts.join(u'|').toStdString();
    Settle();
    EXPECT_TRUE(alerts.texts[0].startsWith("2 items can't be moved to the Trash.")) << alerts.texts[0].toStdString();
    EXPECT_TRUE(alerts.texts[1].startsWith("Some items couldn't be deleted.")) << alerts.texts[1].toStdString();
    EXPECT_FALSE(platform::Exists(dir("vol/a.txt")));
    EXPECT_EQ(ReadAll(dir("vol/F/ro/kept.txt")), "kept");
    EXPECT_EQ(SelectedNames(outline), QStringList({"F"}));
}

// a.txt, m (expanded, holding x.txt and y.txt) and n.txt. Once every picked row is gone the
// next row that stays is selected: after the Trash, and after a permanent deletion on a volume
// without one (confirmed with its first button), also when a folder and a row inside it were
// picked together. With both panes on the folder, the pane the rows were picked in selects it.
TEST(TrashSelection, TheNeighbourIsSelectedOnceEveryPickedRowIsGone) {
    struct Case {
        const char* how;
        bool noTrash;
        bool right;
        QStringList picked;
        QStringList rowsAfter;
        const char* selected;
    };
    const Case cases[] = {
        {"trash, a folder and a row inside it", false, false, {"m", "x.txt"}, {"..", "a.txt", "n.txt"}, "n.txt"},
        {"delete, a folder and a row inside it", true, false, {"m", "x.txt"}, {"..", "a.txt", "n.txt"}, "n.txt"},
        {"delete, one file", true, false, {"a.txt"}, {"..", "m", "n.txt"}, "m"},
        {"trash in the right pane", false, true, {"a.txt"}, {"..", "m", "n.txt"}, "m"},
        {"delete in the right pane", true, true, {"a.txt"}, {"..", "m", "n.txt"}, "m"},
    };
    auto run = [](const Case& c) {
        TempDir dir;
        testsupport::Tmpfs vol(dir, "vol");
        if (!vol.ok) GTEST_SKIP() << vol.why.toStdString();
        // No trash can be made on this volume.
        if (c.noTrash) dir.WriteFile("vol/.Trash-" + QString::number(::getuid()), "");
        else dir.MakeDir("vol/.Trash-" + QString::number(::getuid()));
        dir.WriteFile("vol/a.txt", "a");
        dir.WriteFile("vol/m/x.txt", "x");
        dir.WriteFile("vol/m/y.txt", "y");
        dir.WriteFile("vol/n.txt", "n");
        FailureAlerts alerts;
        // The question is answered after the selection of the rows that stayed has had its time.
        alerts.pauseMs = platform::timing::Ms(2 * platform::timing::kPendingSelectionHold);
        Settings::SetDualPane(c.right);
        Settings::SetRightFolder(vol.path);
        Launched l(vol.path);
        auto* outline = l.View().PaneFor(c.right).Outline;
        auto* other = l.View().PaneFor(!c.right).Outline;
        for (bool right : {false, c.right}) {
            ASSERT_TRUE(WaitFor([&] { return l.Rows(right) == QStringList({"..", "a.txt", "m", "n.txt"}); })) << l.Rows(right).join(u',').toStdString();
        }
        ClickRow(outline, "m");
        l.Press(Qt::Key_Right);
        ASSERT_EQ(l.Rows(c.right), QStringList({"..", "a.txt", "m", "x.txt", "y.txt", "n.txt"}));
        for (const QString& name : c.picked) ClickRow(outline, name, name == c.picked.front() ? Qt::NoModifier : Qt::ControlModifier);
        ASSERT_EQ(SelectedNames(outline), c.picked);
        l.Press(Qt::Key_Delete);
        ASSERT_TRUE(WaitFor([&] { return l.Rows(c.right) == c.rowsAfter; })) << l.Rows(c.right).join(u',').toStdString();
        Settle();
        EXPECT_EQ(alerts.texts.size(), c.noTrash ? 1 : 0) << alerts.texts.join(u'|').toStdString();
        EXPECT_EQ(SelectedNames(outline), QStringList{c.selected});
        if (c.right) {
            EXPECT_EQ(SelectedNames(other), QStringList());
        }
        // The window manager makes the window active again once the question is gone.
        ActivateWindow(l.app.MainWindow);
        EXPECT_EQ(QApplication::focusWidget(), outline);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        run(c);
    }
}
