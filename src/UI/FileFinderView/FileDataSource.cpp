/*
 * Serves a pane's outline as a flat table model whose rows_ holds only the visible rows (item,
 * level, expanded) in depth-first order, so a row's descendants are the consecutive rows after it
 * with a deeper level. Expansion is kept in expanded_, keyed by node pointer. ExpandRow and
 * CollapseRow insert or remove one range of rows, while subtree expansion, ExpandItems and
 * CollapseAll rebuild the list with AppendVisible and install it through ReplaceRows, which moves
 * persistent indexes to their items. rowIndex_ maps items to rows, is rebuilt lazily, and is
 * invalidated whenever rows_ changes. Children come from Owner->GetChildren, and accepted drops go
 * to Owner->HandleDrop.
 */
#include "UI/FileFinderView/FileDataSource.h"

#include <QDateTime>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "UI/FileFinderView/DraggedItems.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "Services/FileScannerService.h"
#include "platform/Path.h"

using Self = FileFinderView::FileDataSource;

namespace {
// The order matches the Column enum, so an index here is a column number.
const QString kIdentifiers[] = {QStringLiteral("icon"), QStringLiteral("name"), QStringLiteral("size"), QStringLiteral("date")};
} // namespace

QString Self::ColumnIdentifier(int column) {
    return column >= 0 && column < ColumnCount ? kIdentifiers[column] : QString();
}

int Self::ColumnForIdentifier(const QString& identifier) {
    for (int c = 0; c < ColumnCount; ++c)
        if (kIdentifiers[c] == identifier) return c;
    return -1;
}

Self::FileDataSource(FileFinderView* owner, bool isRight, QObject* parent)
    : QAbstractTableModel(parent), Owner(owner), IsRight(isRight) {}

const FileFinderView::NodeList& Self::ChildrenOf(const FsNode* item) const {
    // A null item stands for the root and gets the pane's top-level rows.
    if (item && item->IsFolderRow()) return Owner->GetChildren(item->Path(), IsRight);
    return Owner->PaneFor(IsRight).RootNodes;
}

int64_t Self::NumberOfChildren(const FsNode* item) const { return int64_t(ChildrenOf(item).size()); }

FileFinderView::NodePtr Self::Child(int64_t index, const FsNode* item) const {
    const NodeList& list = ChildrenOf(item);
    // An index out of range gives null.
    return index >= 0 && size_t(index) < list.size() ? list[size_t(index)] : nullptr;
}

bool Self::IsItemExpandable(const FsNode* item) const { return item && item->IsFolderRow(); }

void Self::SortDescriptorsDidChange(const QString& key, bool ascending) { Owner->ApplySort(key, ascending, IsRight); }

// ---- drops ----

QString Self::DropDestination(const FsNode* item) const {
    // Only a plain folder row takes the drop itself; any other row, or none, sends it to the
    // pane's own folder.
    if (item && item->IsPlainFolder()) return item->Path();
    return Owner->PaneFor(IsRight).Folder;
}

QStringList Self::DroppedPaths(const QMimeData* data) { return DraggedItems::PathsOf(data); }

bool Self::IsMoveDrag(QObject* source, Qt::DropActions, Qt::KeyboardModifiers held) {
    // Our drags offer Copy only (for other applications); where they come from and the keys
    // held at the drop decide.
    return qobject_cast<FileOutlineView*>(source) != nullptr && FileDragSource::OperationMask(true, held).testFlag(Qt::MoveAction);
}

bool Self::RefusesDrop(const QStringList& paths, const QString& destination) { return DraggedItems(paths).Refuses(destination); }

Self::DropTarget Self::ValidateDrop(const QMimeData* data, QObject* source, Qt::DropActions offered, const NodePtr& proposedItem,
                                    Qt::KeyboardModifiers held) const {
    // The dropped paths are read from the MIME data once, then the DraggedItems overload does the
    // checks.
    return ValidateDrop(DraggedItems(DroppedPaths(data)), source, offered, proposedItem, held);
}

Self::DropTarget Self::ValidateDrop(const DraggedItems& dragged, QObject* source, Qt::DropActions offered, const NodePtr& proposedItem,
                                    Qt::KeyboardModifiers held) const {
    const QString dest = DropDestination(proposedItem.get());
    // A default DropTarget (IgnoreAction, null item) refuses the drop.
    if (dest.isEmpty() || !platform::IsDirectory(dest)) return {};
    if (dragged.Paths().isEmpty() || dragged.Refuses(dest)) return {};
    DropTarget target;
    // The whole row takes the drop, or the whole pane when the row is not a folder.
    if (proposedItem && proposedItem->IsPlainFolder()) target.Item = proposedItem;
    target.Operation = IsMoveDrag(source, offered, held) ? Qt::MoveAction : Qt::CopyAction;
    return target;
}

bool Self::AcceptDrop(const QMimeData* data, QObject* source, Qt::DropActions offered, const NodePtr& item, Qt::KeyboardModifiers held) {
    return AcceptDrop(DroppedPaths(data), source, offered, item, held);
}

bool Self::AcceptDrop(const QStringList& paths, QObject* source, Qt::DropActions offered, const NodePtr& item, Qt::KeyboardModifiers held,
                      bool outermost) {
    const QString dest = DropDestination(item.get());
    // True only means the paths were handed to HandleDrop; the copy or move itself runs there.
    if (paths.isEmpty() || dest.isEmpty() || !platform::IsDirectory(dest)) return false;
    Owner->HandleDrop(paths, dest, IsMoveDrag(source, offered, held), outermost);
    return true;
}

// ---- visible rows ----

void Self::AppendVisible(std::vector<Row>& out, const NodeList& items, int level) const {
    // Depth first without recursion: a very deep tree must not exhaust the stack.
    struct Frame {
        const NodeList* list;
        size_t next;
    };
    // Each frame holds a list and the index of its next item. A row's level is level plus stack
    // depth minus one: roots come from a stack of one, so they get level, and their children get
    // level + 1.
    std::vector<Frame> stack{{&items, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.list->size()) {
            stack.pop_back();
            continue;
        }
        // The index advances before any push, because push_back can move the frames and leave top
        // dangling; top is not touched after the push.
        const NodePtr& item = (*top.list)[top.next++];
        const bool open = item->IsFolderRow() && expanded_.contains(item.get());
        out.push_back(Row{item, level + int(stack.size()) - 1, open});
        // The frame keeps a pointer to the list GetChildren returns; later calls add entries to
        // the node-based ChildrenMap, which leaves earlier lists where they are.
        if (open) stack.push_back({&Owner->GetChildren(item->Path(), IsRight), 0});
    }
}

void Self::ReloadData() {
    const NodeList& roots = Owner->PaneFor(IsRight).RootNodes;
    // The same rows again keep expansion and selection; fresh rows start over.
    bool same = true;
    size_t r = 0;
    for (const Row& row : rows_) {
        if (row.Level != 0) continue;
        if (r >= roots.size() || roots[r] != row.Item) { same = false; break; }
        ++r;
    }
    // Same roots: rows, expansion and selection stay, and one dataChanged over every cell repaints
    // changed sizes and dates. Otherwise every row resets to collapsed roots.
    if (same && r == roots.size()) {
        if (!rows_.empty()) Q_EMIT dataChanged(index(0, 0), index(RowCount() - 1, ColumnCount - 1));
        return;
    }
    ResetRows(RootRows(roots));
}

std::vector<Self::Row> Self::RootRows(const NodeList& roots) {
    std::vector<Row> rows;
    rows.reserve(roots.size());
    for (const NodePtr& item : roots) rows.push_back(Row{item, 0, false});
    return rows;
}

std::vector<Self::Row> Self::ResetRows(std::vector<Row> rows) {
    beginResetModel();
    // After the swap, rows holds the old rows; returning them lets the caller choose where their
    // nodes are freed.
    std::swap(rows, rows_);
    expanded_.clear();
    rowIndex_.clear();
    rowIndexValid_ = false;
    endResetModel();
    return rows;
}

void Self::ReplaceRows(std::vector<Row> next) {
    // Persistent indexes are read after layoutAboutToBeChanged and before rows_ changes, while
    // their row numbers still refer to the old rows.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<const FsNode*> items;
    items.reserve(size_t(before.size()));
    for (const QModelIndex& i : before) items.push_back(i.row() < RowCount() ? rows_[size_t(i.row())].Item.get() : nullptr);
    rows_ = std::move(next);
    rowIndexValid_ = false;
    // The few items the indexes point at are found in one pass over the new rows; the
    // look-up of every row is built only when something asks for it.
    QHash<const FsNode*, int> wanted;
    for (const FsNode* item : items)
        if (item) wanted.insert(item, -1);
    // left counts distinct items, so the scan stops once each is found. With 3 selected items in
    // 10,000 rows, it stops at the row of the last one.
    for (size_t r = 0, left = size_t(wanted.size()); r < rows_.size() && left > 0; ++r) {
        auto it = wanted.find(rows_[r].Item.get());
        if (it != wanted.end()) {
            *it = int(r);
            --left;
        }
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k) {
        // An item no longer visible gets an invalid index, so it drops out of the selection.
        const int row = items[size_t(k)] ? wanted.value(items[size_t(k)], -1) : -1;
        after.push_back(row < 0 ? QModelIndex() : index(row, before[k].column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void Self::ExpandItems(const QSet<const FsNode*>& items) {
    if (items.isEmpty()) return;
    // The rebuild starts from the roots, so an item added here shows open only if all its
    // ancestors are expanded too.
    expanded_.unite(items);
    std::vector<Row> rows;
    rows.reserve(rows_.size());
    AppendVisible(rows, Owner->PaneFor(IsRight).RootNodes, 0);
    ReplaceRows(std::move(rows));
}

void Self::CollapseAll() {
    // Folders inside collapsed parents keep their state, as collapsing them one by one would.
    bool any = false;
    std::vector<Row> rows;
    for (const Row& row : rows_) {
        if (row.Expanded) {
            expanded_.remove(row.Item.get());
            any = true;
        }
        // Only top-level rows are kept, each collapsed; deeper rows fall away with their parents.
        if (row.Level == 0) rows.push_back(Row{row.Item, 0, false});
    }
    // With nothing expanded, no layout change is emitted.
    if (any) ReplaceRows(std::move(rows));
}

FileFinderView::NodePtr Self::ItemAtRow(int row) const {
    return row >= 0 && row < RowCount() ? rows_[size_t(row)].Item : nullptr;
}

int Self::RowForItem(const FsNode* item) const {
    if (!item) return -1;
    // Built on the first look-up after a change: one pass over the rows, then hash look-ups; the
    // members are mutable so this const method can fill them.
    if (!rowIndexValid_) {
        rowIndex_.clear();
        rowIndex_.reserve(RowCount());
        for (int r = 0; r < RowCount(); ++r) rowIndex_.insert(rows_[size_t(r)].Item.get(), r);
        rowIndexValid_ = true;
    }
    return rowIndex_.value(item, -1);
}

int Self::DescendantCount(int row) const {
    // With row levels [0,1,2,1,0], row 0 stops at row 4 and has 3 descendants.
    const int level = rows_[size_t(row)].Level;
    int end = row + 1;
    while (end < RowCount() && rows_[size_t(end)].Level > level) ++end;
    return end - row - 1;
}

void Self::ExpandRow(int row, bool expandChildren) {
    if (row < 0 || row >= RowCount()) return;
    // A copy, because the subtree branch replaces rows_.
    const Row target = rows_[size_t(row)];
    if (!target.Item->IsFolderRow()) return;
    if (expandChildren) {
        // The whole subtree at once: its rows are built once and replace the old ones.
        expanded_.unite(Owner->FoldersBelow({target.Item.get()}, IsRight));
        const int old = DescendantCount(row);
        std::vector<Row> rows;
        rows.reserve(rows_.size());
        rows.insert(rows.end(), rows_.begin(), rows_.begin() + row);
        // Given a one-item list at the row's level, AppendVisible emits the row itself followed by
        // its new subtree. If row 5 had 3 visible descendants, rows 0..4 are kept, then the
        // rebuild, then rows from 9 on.
        AppendVisible(rows, {target.Item}, target.Level);
        rows.insert(rows.end(), rows_.begin() + row + 1 + old, rows_.end());
        ReplaceRows(std::move(rows));
        return;
    }
    if (target.Expanded) return;
    expanded_.insert(target.Item.get());
    std::vector<Row> added;
    // Deeper folders still in expanded_ come out open again with their own children.
    AppendVisible(added, Owner->GetChildren(target.Item->Path(), IsRight), target.Level + 1);
    // Marked expanded before the insert, so views reading the row during the insertion signals
    // already see it open.
    rows_[size_t(row)].Expanded = true;
    if (!added.empty()) {
        beginInsertRows({}, row + 1, row + int(added.size()));
        rows_.insert(rows_.begin() + row + 1, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        rowIndexValid_ = false;
        endInsertRows();
    }
    // The name cell of the row itself is repainted, since its expanded state changed.
    Q_EMIT dataChanged(index(row, NameColumn), index(row, NameColumn));
}

void Self::CollapseRow(int row, bool collapseChildren) {
    if (row < 0 || row >= RowCount()) return;
    Row& target = rows_[size_t(row)];
    if (collapseChildren) {
        // Only visible descendants are forgotten; folders below a collapsed one keep their state.
        // This happens even when the row itself is already collapsed.
        for (int r = row + 1, n = DescendantCount(row); r <= row + n; ++r) expanded_.remove(rows_[size_t(r)].Item.get());
    }
    if (!target.Expanded) return;
    target.Expanded = false;
    expanded_.remove(target.Item.get());
    // Counted before the erase, while the descendant rows are still in rows_.
    const int n = DescendantCount(row);
    if (n > 0) {
        beginRemoveRows({}, row + 1, row + n);
        rows_.erase(rows_.begin() + row + 1, rows_.begin() + row + 1 + n);
        rowIndexValid_ = false;
        endRemoveRows();
    }
    Q_EMIT dataChanged(index(row, NameColumn), index(row, NameColumn));
}

// ---- model ----

int Self::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RowCount(); }
int Self::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant Self::data(const QModelIndex& index, int role) const {
    // Only display text is served; rows out of range give an empty value.
    if (!index.isValid() || index.row() >= RowCount() || role != Qt::DisplayRole) return {};
    const FsNode& node = *rows_[size_t(index.row())].Item;
    switch (index.column()) {
    // The icon column has no text and falls to the default case.
    case NameColumn: return node.IsParentLink ? QStringLiteral("..") : node.Info.Name().toString();
    case SizeColumn: return SizeText(node);
    case DateColumn: return DateText(node);
    default: return {};
    }
}

QVariant Self::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case NameColumn: return QStringLiteral("Name");
    case SizeColumn: return QStringLiteral("Size");
    case DateColumn: return QStringLiteral("Date Modified");
    default: return QString();
    }
}

Qt::ItemFlags Self::flags(const QModelIndex& index) const {
    // The invalid root index accepts drops, so a drop on the pane's empty area still reaches the
    // model.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    // The model is flat: saying so spares the tree view a look-up per row when it lays them out.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemNeverHasChildren;
}

QString Self::SizeText(const FsNode& node) const {
    if (node.IsParentLink) return {};
    // A folder shows a size only once one is stored under its exact path; otherwise the cell is
    // empty.
    if (node.Info.isDir) {
        const FolderSizeMap& sizes = Owner->PaneFor(IsRight).FolderSizes;
        auto it = sizes.constFind(node.Path());
        return it == sizes.constEnd() ? QString() : FileScannerService::FormatSize(*it);
    }
    return FileScannerService::FormatSize(node.Info.size);
}

// Static, since it reads only the node.
QString Self::DateText(const FsNode& node) {
    if (node.IsParentLink) return {};
    return FileScannerService::FormatDate(node.Info.MTime().ToLocalDateTime());
}
