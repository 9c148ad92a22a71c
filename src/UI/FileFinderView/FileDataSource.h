#pragma once
// A pane's rows as a flat model of what is visible: each model row is one outline row
// (item, level, expanded), so row numbers, ranges and look-ups stay cheap. Folder rows
// list their children on demand through the owner's GetChildren. It also decides which
// drops the pane accepts.
#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <vector>

#include "UI/FileFinderView/FileFinderView.h"

class DraggedItems;

struct FileFinderView::OutlineRow {
    NodePtr Item;
    int32_t Level = 0;
    bool Expanded = false;
};

class FileFinderView::FileDataSource : public QAbstractTableModel {
public:
    enum Column { IconColumn = 0, NameColumn, SizeColumn, DateColumn, ColumnCount };
    // "icon", "name", "size", "date"; empty for anything else.
    static QString ColumnIdentifier(int column);
    static int ColumnForIdentifier(const QString& identifier);

    using Row = OutlineRow;

    FileDataSource(FileFinderView* owner, bool isRight, QObject* parent = nullptr);

    FileFinderView* const Owner;
    const bool IsRight;

    // The outline's data-source hooks. A null item is the root.
    int64_t NumberOfChildren(const FsNode* item) const;
    NodePtr Child(int64_t index, const FsNode* item) const;
    bool IsItemExpandable(const FsNode* item) const;
    // A header click: the new first sort descriptor.
    void SortDescriptorsDidChange(const QString& key, bool ascending);

    // Where a drop lands and how: Item null means the whole pane.
    struct DropTarget {
        Qt::DropAction Operation = Qt::IgnoreAction;
        NodePtr Item;
    };
    // held: the keyboard modifiers of the drop event (Ctrl asks for a copy).
    DropTarget ValidateDrop(const QMimeData* data, QObject* source, Qt::DropActions offered, const NodePtr& proposedItem,
                            Qt::KeyboardModifiers held = {}) const;
    // The same with what a drag carries, read once for the drag.
    DropTarget ValidateDrop(const DraggedItems& dragged, QObject* source, Qt::DropActions offered, const NodePtr& proposedItem,
                            Qt::KeyboardModifiers held = {}) const;
    bool AcceptDrop(const QMimeData* data, QObject* source, Qt::DropActions offered, const NodePtr& item, Qt::KeyboardModifiers held = {});
    // outermost: known to the drag, no path holds or repeats another.
    bool AcceptDrop(const QStringList& paths, QObject* source, Qt::DropActions offered, const NodePtr& item, Qt::KeyboardModifiers held = {},
                    bool outermost = false);
    QString DropDestination(const FsNode* item) const;
    static QStringList DroppedPaths(const QMimeData* data);
    // Only drags that start in one of our own panes may move, and not with Ctrl held; others
    // always copy.
    static bool IsMoveDrag(QObject* source, Qt::DropActions offered, Qt::KeyboardModifiers held);
    // True when any of the paths may not be dropped into destination.
    static bool RefusesDrop(const QStringList& paths, const QString& destination);

    // The visible rows.
    void ReloadData();
    // Top-level rows of these items, nothing expanded; safe on any thread.
    static std::vector<Row> RootRows(const NodeList& roots);
    // Fresh rows as a reset; returns the rows they replace, for the caller to free elsewhere.
    std::vector<Row> ResetRows(std::vector<Row> rows);
    int RowCount() const { return int(rows_.size()); }
    const Row& RowAt(int row) const { return rows_[size_t(row)]; }
    NodePtr ItemAtRow(int row) const;
    int RowForItem(const FsNode* item) const;
    bool IsItemExpanded(const FsNode* item) const { return expanded_.contains(item); }
    // Children inserted (or removed) below the row as one range. With expandChildren every
    // folder below it opens too, except linked ones (a loop would never end).
    void ExpandRow(int row, bool expandChildren = false);
    void CollapseRow(int row, bool collapseChildren = false);
    // Shows these folder items expanded, all at once: the visible rows are built once and
    // selected items stay selected wherever they move.
    void ExpandItems(const QSet<const FsNode*>& items);
    // Closes every visible expanded row at once.
    void CollapseAll();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The texts of the size and date cells.
    QString SizeText(const FsNode& node) const;
    static QString DateText(const FsNode& node);

private:
    const NodeList& ChildrenOf(const FsNode* item) const;
    void AppendVisible(std::vector<Row>& out, const NodeList& items, int level) const;
    int DescendantCount(int row) const;
    // Installs a new set of visible rows as one layout change; persistent indexes (the
    // selection, the current row) follow their items, or go when their item is gone.
    void ReplaceRows(std::vector<Row> next);

    std::vector<Row> rows_;
    // Items shown expanded; kept for items inside a collapsed parent so they reopen alike.
    QSet<const FsNode*> expanded_;
    mutable QHash<const FsNode*, int> rowIndex_;
    mutable bool rowIndexValid_ = false;
};
