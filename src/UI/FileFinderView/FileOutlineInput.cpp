// Pointer and keyboard input of a pane's outline: activating the pane, click and drag
// selection, rubber band, dragging files out, the command keys and type-to-select.
#include <QDrag>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QWheelEvent>
#include <cmath>

#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Drag.h"
#include "platform/Launch.h"
#include "platform/Pasteboard.h"
#include "platform/Text.h"
#include "platform/Timing.h"

using Self = FileFinderView::FileOutlineView;
using Source = FileFinderView::FileDataSource;

namespace {
// Size of the icon a dragged file shows under the pointer.
constexpr int kDragIconSize = 16;

void OpenWithDefaultApp(const QString& path) {
    platform::LaunchRequest request;
    request.kind = platform::LaunchRequest::Kind::OpenWithDefault;
    request.target = path;
    platform::Launch(request);
}

bool IsTypeSelectCharacter(const QString& chars) {
    if (chars.size() != 1) return false;
    const char16_t c = chars.front().unicode();
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    // Function-key characters of some keyboards.
    return c < 0xF700 || c > 0xF8FF;
}

int FloorDiv(int y, int h) { return static_cast<int>(std::floor(static_cast<double>(y) / h)); }
} // namespace

// ---- pane activation and rows ----

void Self::ActivatePane() {
    const bool was = Owner->RightPaneActive;
    Owner->RightPaneActive = IsRight;
    if (Owner->DualPane && was != IsRight) Owner->SyncFilterUIToPane(IsRight);
}

int Self::RowAtContentY(int y) const {
    if (y < 0 || rowHeight_ <= 0) return -1;
    const int row = y / rowHeight_;
    return row < NumberOfRows() ? row : -1;
}

FileFinderView::NodeList Self::SelectedEntries() const {
    NodeList entries;
    for (const int row : SelectedRows())
        if (NodePtr item = ItemAtRow(row); item && !item->IsParentLink) entries.push_back(std::move(item));
    return entries;
}

void Self::SelectAllEntries() {
    SelectRowRange(FirstEntryRow(), NumberOfRows() - 1);
}

// ---- opening and dragging ----

void Self::OpenSelection() {
    NodeList items;
    for (const int row : SelectedRows())
        if (NodePtr item = ItemAtRow(row)) items.push_back(std::move(item));
    if (items.empty()) return;
    if (items.size() == 1) {
        const NodePtr& item = items.front();
        if (item->IsParentLink || item->Info.isDir) {
            Owner->SelectFirstRowPending = true;
            Owner->PendingSelectRight = IsRight;
            Owner->LoadFolder(IsRight, item->Path(), true);
        } else {
            OpenWithDefaultApp(item->Path());
        }
        return;
    }
    // With several rows only the files open; folders would each replace the pane.
    for (const NodePtr& item : items)
        if (!item->IsParentLink && !item->Info.isDir) OpenWithDefaultApp(item->Path());
}

bool Self::BeginFileDrag() {
    // The paths are listed, and the formats built, on a thread of their own: a drag of a
    // million rows starts at once.
    std::optional<FileFinderView::PathsLater> later = Owner->SelectedPathsLater(this);
    if (!later) return false;
    track_.active = false;
    auto* drag = new QDrag(this);
    drag->setMimeData(platform::Pasteboard::FileUrlMimeDataLater(std::move(later->paths), false, later->count, later->first));
    const QPixmap icon = CachedIcon(later->firstItem->Info);
    drag->setPixmap(icon.scaled(kDragIconSize, kDragIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    drag->setHotSpot(QPoint(kDragIconSize / 2, kDragIconSize / 2));
    // Runs a nested loop until the drop; Qt deletes the drag afterwards.
    // Copy only: another application must never move the user's files away. Drops on our
    // own panes decide copy or move themselves.
    platform::RunDrag(drag, FileDragSource::OperationMask(false), Qt::CopyAction);
    return true;
}

// ---- mouse ----

void Self::mousePressEvent(QMouseEvent* event) {
    // Right clicks belong to the context menu, which leaves the active pane alone.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    ActivatePane();
    track_ = {};
    if (!window()) {
        track_.basePressed = true;
        QTreeView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (index.isValid() && index.column() == Source::NameColumn) {
        const NodePtr item = ItemAtRow(index.row());
        if (item && source_->IsItemExpandable(item.get()) && DisclosureRect(index.row()).contains(pos)) {
            const bool all = event->modifiers().testFlag(Qt::AltModifier);
            if (IsItemExpanded(item.get())) source_->CollapseRow(index.row(), all);
            else source_->ExpandRow(index.row(), all);
            event->accept();
            return;
        }
    }
    const int y0 = pos.y() + verticalOffset();
    const int row = RowAtContentY(y0);
    // Ctrl toggles and Shift extends the selection the usual way.
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
        // Ctrl is also the key that makes a drag copy: on a selected row the press may start
        // one, so the toggle waits for a release that did not drag.
        if (event->modifiers() == Qt::ControlModifier && row >= 0 && IsRowSelected(row) && !SelectedEntries().empty()) {
            track_.active = true;
            track_.row = row;
            track_.wasSelected = true;
            track_.ctrlPress.reset(event->clone());
            event->accept();
            return;
        }
        track_.basePressed = true;
        QTreeView::mousePressEvent(event);
        return;
    }
    // A click on a file's icon opens or closes its preview, then goes on as any click.
    Owner->HoverOnIconPress(this, pos);
    const bool wasSelected = row >= 0 && selectionModel()->isSelected(model()->index(row, Source::NameColumn));
    if (row < 0) DeselectAll();
    else if (!wasSelected) SelectRows({row});
    track_.active = true;
    track_.row = row;
    track_.y0 = y0;
    track_.viewportY = pos.y();
    track_.wasSelected = wasSelected;
    event->accept();
}

void Self::mouseMoveEvent(QMouseEvent* event) {
    if (!track_.active) {
        if (track_.basePressed || event->buttons() == Qt::NoButton) QTreeView::mouseMoveEvent(event);
        if (event->buttons() == Qt::NoButton) Owner->HoverOnMouseMove(this, event->position().toPoint());
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        track_.active = false;
        return;
    }
    // The first movement decides: from a selected row it drags the files out.
    if (!track_.dragged && track_.wasSelected && BeginFileDrag()) return;
    if (track_.ctrlPress) return;
    // Shift ranges later start from the row the drag range started on.
    if (!track_.dragged && track_.row >= 0) SetRangeStart(track_.row);
    track_.dragged = true;
    track_.viewportY = event->position().toPoint().y();
    UpdateTrackedSelection();
    event->accept();
}

void Self::UpdateTrackedSelection() {
    const int rows = NumberOfRows();
    const int y0 = track_.y0;
    const int y1 = track_.viewportY + verticalOffset();
    int first, last;
    if (track_.row < 0) {
        if (rowHeight_ <= 0) return;
        first = std::max(FloorDiv(std::min(y0, y1), rowHeight_), 0);
        last = std::min(rows - 1, FloorDiv(std::max(y0, y1), rowHeight_));
        if (first > last) {
            DeselectAll();
            return;
        }
    } else {
        int current = RowAtContentY(y1);
        if (current < 0) current = y1 < 0 ? 0 : rows - 1;
        first = std::min(track_.row, current);
        last = std::max(track_.row, current);
        if (last >= rows) return;
    }
    const QItemSelection range(model()->index(first, 0), model()->index(last, Source::ColumnCount - 1));
    selectionModel()->select(range, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void Self::mouseReleaseEvent(QMouseEvent* event) {
    if (!track_.active) {
        if (track_.basePressed) QTreeView::mouseReleaseEvent(event);
        track_.basePressed = false;
        return;
    }
    track_.active = false;
    if (track_.ctrlPress) {
        // A Ctrl+click after all: the toggle its press held back.
        QTreeView::mousePressEvent(track_.ctrlPress.get());
        QTreeView::mouseReleaseEvent(event);
        track_.ctrlPress.reset();
        return;
    }
    // A plain click ends with only the clicked row selected; a scroll alone changes nothing.
    if (!track_.dragged && track_.row >= 0) SelectRows({track_.row});
    // Quick Look follows only a click that did not drag files out (that one ended the tracking).
    if (const NodePtr item = track_.row >= 0 ? ItemAtRow(track_.row) : nullptr; item && !item->IsParentLink && !item->Info.isDir)
        Owner->UpdateQuickLookToFile(item->Path());
    event->accept();
}

void Self::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    ActivatePane();
    track_ = {};
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // Quick clicks on a disclosure triangle only toggle it.
    if (index.isValid() && index.column() == Source::NameColumn && DisclosureRect(index.row()).contains(pos)) return;
    if (RowAtContentY(pos.y() + verticalOffset()) >= 0) Owner->OpenSelectedFile(this);
}

void Self::wheelEvent(QWheelEvent* event) {
    QTreeView::wheelEvent(event);
    // The selection follows the rows that scrolled under the held pointer.
    if (track_.active && !track_.ctrlPress) UpdateTrackedSelection();
}

// ---- keys ----

bool Self::event(QEvent* e) {
    // Tab would move the focus before keyPressEvent sees it.
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !(key->modifiers() & Qt::ControlModifier)) {
            ActivatePane();
            if (Owner->DualPane) {
                Owner->MenuSwitchPane();
                key->accept();
                return true;
            }
        }
    }
    return QTreeView::event(e);
}

void Self::keyPressEvent(QKeyEvent* event) {
    ActivatePane();
    if (HandleCommandKey(event)) {
        event->accept();
        return;
    }
    BaseKeyPress(event);
}

bool Self::HandleCommandKey(QKeyEvent* event) {
    FileFinderView& owner = *Owner;
    const bool cmd = event->modifiers().testFlag(Qt::ControlModifier);
    const int key = event->key();
    const QString chars = event->text();
    auto withEntries = [this](auto&& fn) {
        const NodeList entries = SelectedEntries();
        if (!entries.empty()) fn(entries);
    };
    // The Delete key moves to the Trash with or without Ctrl, as elsewhere on Linux.
    if (key == Qt::Key_Delete || (cmd && key == Qt::Key_Backspace)) {
        withEntries([&](const NodeList& e) { owner.MoveToTrash(e); });
        return true;
    }
    // Linux habits: Alt+Left / Alt+Right go back and forward, Alt+Up to the parent folder.
    // Recursive expansion stays on Alt+click of the triangle and Expand All.
    if (!cmd && event->modifiers().testFlag(Qt::AltModifier)) {
        switch (key) {
        case Qt::Key_Left: owner.NavBack(IsRight); return true;
        case Qt::Key_Right: owner.NavForward(IsRight); return true;
        case Qt::Key_Up: owner.GoToParent(IsRight); return true;
        default: break;
        }
    }
    if (cmd) {
        switch (key) {
        case Qt::Key_A: SelectAllEntries(); return true;
        case Qt::Key_C: owner.CopySelectionToClipboard(this, false); return true;
        case Qt::Key_X: owner.CopySelectionToClipboard(this, true); return true;
        case Qt::Key_V: owner.PasteFromClipboard(IsRight); return true;
        case Qt::Key_D: withEntries([&](const NodeList& e) { owner.DuplicateItems(e); }); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: ShowContextMenuForSelection(); return true;
        case Qt::Key_O: OpenSelection(); return true;
        case Qt::Key_Up: owner.GoToParent(IsRight); return true;
        case Qt::Key_Down: OpenSelection(); return true;
        case Qt::Key_Z: owner.UndoLastFileOp(); return true;
        default: break;
        }
        if (key == Qt::Key_BracketLeft || chars.contains(u'[')) {
            owner.NavBack(IsRight);
            return true;
        }
        if (key == Qt::Key_BracketRight || chars.contains(u']')) {
            owner.NavForward(IsRight);
            return true;
        }
    } else {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: OpenSelection(); return true;
        case Qt::Key_Backspace: owner.GoToParent(IsRight); return true;
        default: break;
        }
    }
    if (key == Qt::Key_F10 && event->modifiers().testFlag(Qt::ShiftModifier)) {
        ShowContextMenuForSelection();
        return true;
    }
    if (key == Qt::Key_Space) {
        owner.MenuQuickLook();
        return true;
    }
    if (!cmd && IsTypeSelectCharacter(chars)) {
        TypeSelect(chars);
        return true;
    }
    return false;
}

void Self::TypeSelect(const QString& chars) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    if (TypeSelectTime == Clock::time_point::min() || now - TypeSelectTime > platform::timing::Duration(platform::timing::kTypeToSelectReset))
        TypeSelectBuffer.clear();
    TypeSelectTime = now;
    TypeSelectBuffer += chars;
    const int count = NumberOfRows();
    for (int row = 0; row < count; ++row) {
        const NodePtr item = ItemAtRow(row);
        if (!item || item->IsParentLink) continue;
        if (platform::StartsWithOrdinalIgnoreCase(item->Info.Name(), TypeSelectBuffer)) {
            SelectRows({row});
            ScrollRowToVisible(row);
            return;
        }
    }
}

void Self::BaseKeyPress(QKeyEvent* event) {
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (row < 0) break;
        const NodePtr item = ItemAtRow(row);
        if (!item) break;
        if (event->key() == Qt::Key_Right) {
            if (source_->IsItemExpandable(item.get())) source_->ExpandRow(row, false);
        } else if (IsItemExpanded(item.get())) {
            source_->CollapseRow(row, false);
        } else {
            // Left on a collapsed row goes to its parent row.
            const int level = LevelForRow(row);
            int parent = row - 1;
            while (parent >= 0 && LevelForRow(parent) >= level) --parent;
            if (level > 0 && parent >= 0) {
                SelectRows({parent});
                ScrollRowToVisible(parent);
            }
        }
        event->accept();
        return;
    }
    case Qt::Key_Asterisk:
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        event->ignore();
        return;
    default: break;
    }
    QTreeView::keyPressEvent(event);
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && !event->modifiers().testFlag(Qt::ControlModifier))
        Owner->HoverPreviewFollowSelection(this);
}
