#pragma once
// A real FileFinderView shown offscreen, with helpers to load a pane and read its rows.
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QStringList>

#include "TestSupport.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"

namespace panetest {

// The item of a menu or of its submenus with this title; null when there is none.
inline QAction* MenuItem(const QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions()) {
        if (a->text() == title) return a;
        if (a->menu())
            if (QAction* inner = MenuItem(a->menu(), title)) return inner;
    }
    return nullptr;
}

struct ShownView {
    FileFinderView view;
    int reloads[2] = {0, 0};

    ShownView() {
        view.resize(800, 500);
        view.LeftOutline()->setGeometry(0, 0, 800, 500);
        view.RightOutline()->setGeometry(0, 0, 800, 500);
        for (bool right : {false, true}) {
            QObject::connect(Outline(right)->model(), &QAbstractItemModel::modelReset, &view, [this, right] { ++reloads[right]; });
        }
        view.show();
    }
    FileFinderView::FileOutlineView* Outline(bool right = false) { return view.PaneFor(right).Outline; }

    QString RowName(int row, bool right = false) {
        const auto& node = *Outline(right)->ItemAtRow(row);
        return node.IsParentLink ? QStringLiteral("..") : node.Info.Name().toString();
    }
    // Names of the visible rows; children of expanded folders are indented by two spaces per level.
    QStringList Names(bool right = false) {
        QStringList names;
        for (int r = 0; r < Outline(right)->NumberOfRows(); ++r)
            names << QString(Outline(right)->LevelForRow(r) * 2, u' ') + RowName(r, right);
        return names;
    }
    // Waits for the pane's next installed scan (and the pending selection posted after it).
    bool WaitForReload(bool right, int before) {
        const bool ok = testsupport::WaitFor([&] { return reloads[right] > before; });
        QCoreApplication::processEvents();
        return ok;
    }
    bool Load(const QString& folder, bool right = false) {
        const int before = reloads[right];
        view.LoadFolder(right, folder, true);
        return WaitForReload(right, before);
    }
    bool Rescan(bool right = false) {
        const int before = reloads[right];
        view.Rescan(right);
        return WaitForReload(right, before);
    }
    std::vector<int> Selected(bool right = false) { return Outline(right)->SelectedRows(); }
};

} // namespace panetest

// Readable failure messages for Qt strings.
