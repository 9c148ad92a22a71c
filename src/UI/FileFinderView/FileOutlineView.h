#pragma once
// One pane's outline: a QTreeView over the pane's flat row model. Indentation, the
// disclosure triangle and every cell are drawn by FileOutlineDelegate; expanding a folder
// inserts its children as a row range. Qt's own tree behaviours (type-ahead search,
// expansion keys and double-click expansion, editing, default drags) are switched off.
#include <QList>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTreeView>
#include <chrono>
#include <memory>

class QAction;
class QMenu;
class DraggedItems;

#include "UI/FileFinderView/FileFinderView.h"

class FileFinderView::FileOutlineView : public QTreeView {
    Q_OBJECT
public:
    FileOutlineView(FileFinderView* owner, bool isRight, QWidget* parent = nullptr);

    FileFinderView* const Owner;
    const bool IsRight;

    FileDataSource* DataSource() const { return source_; }
    FileOutlineDelegate* Delegate() const { return delegate_; }

    // Rows.
    int NumberOfRows() const;
    NodePtr ItemAtRow(int row) const;
    int RowForItem(const FsNode* item) const;
    int LevelForRow(int row) const;
    bool IsItemExpanded(const FsNode* item) const;
    void ExpandItem(const FsNode* item, bool expandChildren = false);
    void CollapseItem(const FsNode* item, bool collapseChildren = false);
    void ReloadData();

    // Selection, set as ranges.
    std::vector<int> SelectedRows() const;
    // The selected rows as ordered, disjoint first-last pairs.
    std::vector<std::pair<int, int>> SelectedRanges() const;
    bool IsRowSelected(int row) const;
    // The first row that is an entry: 1 when row 0 is "..", which only the first row can be.
    int FirstEntryRow() const;
    // The row the last click or key went to when it is selected, else the first selected row; -1 when none.
    int SelectedRow() const;
    // Without extend the first row also becomes the start of Shift+click and Shift+arrow ranges.
    void SelectRows(const std::vector<int>& rows, bool extend = false);
    // Only first to last selected, first current and the start of Shift ranges.
    void SelectRowRange(int first, int last);
    // Shift+click and Shift+arrows extend from this row from now on; the selection stays.
    void SetRangeStart(int row);
    void DeselectAll();
    // A pane taking focus with nothing selected selects and shows its first row.
    void SelectFirstRowIfNone();
    void ScrollRowToVisible(int row);

    int RowHeight() const { return rowHeight_; }
    void SetRowHeight(int height);
    int IndentationPerLevel() const { return kIndentPerLevel; }

    // The first sort descriptor, shown by the header's indicator.
    QString SortDescriptorKey() const { return sortKey_; }
    bool SortDescriptorAscending() const { return sortAscending_; }
    void SetSortDescriptor(const QString& key, bool ascending);

    // The rectangle of the disclosure triangle in a row of the name column.
    QRect DisclosureRect(int row) const;
    // A row's rectangle across all its columns, in viewport coordinates; empty for no row.
    QRect RowRect(int row) const;

    // The row a drop would land on (-1: the whole pane), while a drag hovers.
    int DropHighlightRow() const { return dropRow_; }
    bool DropHighlightPane() const { return dropPane_; }

    void keyboardSearch(const QString&) override {}
    // Shows a row; does nothing while a drag is held over the list (FileOutlineDrops.cpp).
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // Called as each listing's rows are in: the first time, a list that already has the keys
    // makes its first row current.
    void FirstRowsIn();

    // ---- pointer and keyboard input (FileOutlineInput.cpp; drops in FileOutlineDrops.cpp) ----
    // Characters typed for type-to-select since the last reset, and when the last one came.
    QString TypeSelectBuffer;
    std::chrono::steady_clock::time_point TypeSelectTime = std::chrono::steady_clock::time_point::min();
    // Opens the selection: one folder (or "..") loads into this pane, files open in their
    // default applications.
    void OpenSelection();
    // Drags the selected entries out of the pane; false when there is nothing to drag.
    bool BeginFileDrag();
    // The selected rows other than "..", in row order.
    NodeList SelectedEntries() const;
    // Every row but "..".
    void SelectAllEntries();
    // The row under a y in content coordinates (0 at the top of the first row); -1 below the last.
    int RowAtContentY(int y) const;

    // --- Context menus (ContextMenus.cpp) ---
    // The menu last built and every item of it, depth first; they stay alive until the next
    // context menu of this outline replaces them.
    QList<QObject*> RetainedMenuObjects;
    // The menu for a point in the viewport (a right click there); null for the ".." row alone.
    QMenu* MenuForPoint(const QPoint& viewportPoint);
    // Pops the selection menu (else the empty-area menu) up just below the selected row.
    void ShowContextMenuForSelection();
    // Null when no entry other than ".." is selected.
    QMenu* BuildSelectionMenu();
    void AddFolderActions(QMenu* menu);
    void PopulateFolderActions(QMenu* menu);
    QAction* BuildFolderSubmenuItem(QMenu* menu);
    QAction* BuildOpenWithItem(const NodeList& nodes, QMenu* menu);
    QMenu* RetainMenu(QMenu* menu);
    // The menu shown last, while it is retained.
    QMenu* RetainedMenu() const { return retainedMenu_; }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;  // ContextMenus.cpp
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event = nullptr) const override;

private:
    // Keys and clicks make this outline's pane the active one.
    void ActivatePane();
    // The keys of the pane's own commands; false for keys the base outline handles.
    bool HandleCommandKey(QKeyEvent* event);
    void TypeSelect(const QString& chars);
    void BaseKeyPress(QKeyEvent* event);
    void UpdateTrackedSelection();
    void OnHeaderClicked(int section);
    void ClampSection(int section, int newSize);
    bool UpdateDropTarget(QDropEvent* event);
    // What the drag carries, read at its first event over this view.
    const DraggedItems& Dragged(const QDropEvent* event);
    // Some spot of the view, the pane's folder or a folder row in sight, takes the drag.
    bool DropFitsSomewhere(const QDropEvent* event);
    void ClearDropTarget();
    void RememberDragPointer(const QDropEvent* event);
    // Remembers where a drag hovers and scrolls while it is held near the top or bottom edge.
    void FollowDragPointer(QDragMoveEvent* event);
    void EndDragHover();
    // Decides the spot under a hovering drag again, after rows scrolled under it.
    void RedecideDropTarget();
    void RedecideDropTargetOnNewRows();

    FileDataSource* source_;
    FileOutlineDelegate* delegate_;
    int rowHeight_ = kListRowHeight;
    QString sortKey_ = QStringLiteral("name");
    bool sortAscending_ = true;
    bool rangeStartOnly_ = false;  // SetRangeStart is moving the base view's range start
    int dropRow_ = -1;
    bool dropPane_ = false;
    bool hadRows_ = false;  // some rows were shown since the list was made
    std::shared_ptr<DraggedItems> dragged_;
    // The last event of a drag over the view, until it leaves or drops.
    struct DragHover {
        QPointer<const QMimeData> data;
        QPoint pos;
        Qt::DropActions actions;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers mods;
        bool taken = false;  // the platform's last answer for this drag: the spot takes it
    } dragHover_;
    // A plain left click being tracked until release (FileOutlineInput.cpp).
    struct Tracking {
        bool active = false;
        int row = -1;           // the pressed row; -1 starts a rubber band
        int y0 = 0;             // content y of the press
        int viewportY = 0;      // the pointer's last y in the viewport
        bool wasSelected = false;
        bool dragged = false;
        bool basePressed = false;  // the press went to QTreeView (Ctrl or Shift click)
        std::unique_ptr<QMouseEvent> ctrlPress;  // a Ctrl press on a selected row, until it drags or is released
    } track_;

    QMenu* retainedMenu_ = nullptr;  // ContextMenus.cpp
};
