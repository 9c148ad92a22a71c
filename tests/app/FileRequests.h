#pragma once
// Shared by the tests that put one request of several items through every operation of the
// launched window: a person who answers the prompts and remembers what was asked and
// reported, the trees before and after, the context menu, and a recorder in front of zip.
#include "LaunchedApp.h"
#include "platform/ArchiveTool.h"
#include "platform/Modal.h"
#include "platform/Path.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <unistd.h>

namespace filerequests {

inline void TreeInto(const QString& folder, const QString& prefix, QStringList& out) {
    for (const QString& name : testsupport::SortedEntryNames(folder)) {
        const QString path = folder + u'/' + name;
        const QString relative = prefix + name;
        const auto own = platform::Stat(path, false);
        if (own && own->isSymlink) {
            char target[4096];
            const ssize_t n = ::readlink(platform::EncodePath(path)->c_str(), target, sizeof target);
            out << relative + QStringLiteral(" -> ") + QString::fromUtf8(target, n > 0 ? n : 0);
        } else if (own && own->isDir) {
            out << relative + u'/';
            TreeInto(path, relative + u'/', out);
        } else if (name.endsWith(QStringLiteral(".zip"))) {
            out << relative;
        } else {
            out << relative + u'=' + QString::fromUtf8(testsupport::ReadAll(path));
        }
    }
}

// Every entry below folder, links not followed: "name/" for a folder, "name -> target" for a
// link, "name=content" for a file, an archive by its name alone; sorted.
inline QStringList Tree(const QString& folder) {
    QStringList out;
    TreeInto(folder, {}, out);
    out.sort();
    return out;
}

// Answers every prompt as a person would and keeps what was asked and what was reported.
struct Person {
    QString paletteQuery;
    FileFinderView::ConflictChoice conflictAnswer = FileFinderView::ConflictChoice::Replace;
    QStringList asked;      // conflict titles and the messages of alerts with a choice
    QStringList failures;   // one-button alerts: the end-of-operation failure lists
    testsupport::ScopedModalResponder responder{[this](QDialog& d) -> int {
        if (d.findChild<QTableWidget*>()) {   // the command palette
            auto* field = d.findChild<QLineEdit*>();
            d.show();
            QTest::keyClicks(field, paletteQuery);
            QTest::keyClick(field, Qt::Key_Return);
            return d.result();
        }
        if (auto* alert = qobject_cast<platform::ModalAlert*>(&d)) {
            if (alert->Buttons().size() == 1) failures << alert->MessageText() + u'\n' + alert->InformativeText();
            else asked << alert->MessageText();
            return platform::kFirstButtonReturn;   // OK, Delete, Compress (with the name offered)
        }
        if (auto* title = d.findChild<QLabel*>(QStringLiteral("title"))) {
            asked << title->text();
            return int(conflictAnswer);
        }
        ADD_FAILURE() << "unexpected prompt";
        return platform::kModalCancel;
    }};
};

using Outline = FileFinderView::FileOutlineView;

inline int RowOf(Outline* outline, const QString& path) {
    for (int r = 0; r < outline->NumberOfRows(); ++r)
        if (outline->ItemAtRow(r)->Path() == path) return r;
    return -1;
}

inline void ClickPath(Outline* outline, const QString& path, Qt::KeyboardModifiers mods = {}) {
    const int row = filerequests::RowOf(outline, path);
    ASSERT_GE(row, 0) << path.toStdString();
    const QRect r = outline->visualRect(outline->model()->index(row, 1));
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, mods, r.center());
}

inline QStringList SelectedPaths(Outline* outline) {
    QStringList paths;
    for (int r : outline->SelectedRows()) paths << outline->ItemAtRow(r)->Path();
    return paths;
}

// Shows left in the left pane and right in the right one, the left pane active.
inline void ShowPanes(launched::Launched& l, const QString& left, const QString& right) {
    l.View().LoadFolder(true, right, true);
    l.View().LoadFolder(false, left, true);
    // The ".." row of a folder's own rows stands for its parent.
    auto shows = [&](bool r, const QString& folder) {
        Outline* o = l.View().PaneFor(r).Outline;
        return o->NumberOfRows() == 1 + testsupport::SortedEntryNames(folder).size() && o->ItemAtRow(0)->Path() == platform::ParentPath(folder);
    };
    ASSERT_TRUE(testsupport::WaitFor([&] { return shows(false, left) && shows(true, right); }));
    launched::ActivateWindow(l.app.MainWindow);
    l.View().LeftOutline()->setFocus();
    ASSERT_TRUE(testsupport::WaitFor([&] { return l.View().LeftOutline()->hasFocus(); }));
}

// Pops up the selection's context menu with its key and chooses the item whose title starts so.
inline void ContextMenuItem(launched::Launched& l, const QString& titleStart) {
    l.Press(Qt::Key_Return, Qt::ControlModifier);
    QMenu* menu = l.View().ActiveOutline()->RetainedMenu();
    ASSERT_TRUE(menu);
    menu->hide();
    for (QAction* a : menu->actions())
        if (a->text().startsWith(titleStart)) return a->trigger();
    FAIL() << "no menu item " << titleStart.toStdString();
}

// Tab to the other pane, then Ctrl+key there.
inline void PressInOtherPane(launched::Launched& l, int key) {
    l.Press(Qt::Key_Tab);
    ASSERT_TRUE(l.View().RightOutline()->hasFocus());
    l.Press(key, Qt::ControlModifier);
}

// Puts a recorder of its arguments in front of the real zip tool.
struct RecordingZip {
    QString arguments;
    explicit RecordingZip(const testsupport::TempDir& dir) : arguments(dir("zip-arguments")) {
        const QString script = dir.WriteFile(QStringLiteral("recording-zip.sh"),
                                             "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + arguments.toUtf8() + "'\nexec /usr/bin/zip \"$@\"\n");
        testsupport::Chmod(script, 0755);
        platform::SetZipProgramForTests(script);
    }
    ~RecordingZip() { platform::SetZipProgramForTests({}); }
    // The item names zip was given, after its "--".
    QStringList Items() const {
        const QStringList all = QString::fromUtf8(testsupport::ReadAll(arguments)).split(u'\n', Qt::SkipEmptyParts);
        return all.mid(all.indexOf(QStringLiteral("--")) + 1);
    }
};

} // namespace filerequests
