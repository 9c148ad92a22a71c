#include "UI/FileFinderView/FileOutlineView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>

#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileOutlineDelegate.h"
#include "UI/FileFinderView/FsNode.h"

using Self = FileFinderView::FileOutlineView;
using Source = FileFinderView::FileDataSource;

namespace {
struct ColumnLimits { int min, max; };
// Width limits of the icon, name, size and date columns; 0 means none.
constexpr ColumnLimits kLimits[] = {{22, 22}, {100, 0}, {60, 100}, {100, 180}};
}

Self::FileOutlineView(FileFinderView* owner, bool isRight, QWidget* parent)
    : QTreeView(parent), Owner(owner), IsRight(isRight) {
    source_ = new FileDataSource(owner, isRight, this);
    delegate_ = new FileOutlineDelegate(owner, isRight, this);
    // Set before the model: with rows and sections in place each of these would lay the view
    // and its header out again.
    setItemDelegate(delegate_);
    // The model is flat; indentation and disclosure triangles are drawn by the delegate.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(true);
    setAllColumnsShowFocus(true);
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    // The hover preview follows the pointer without a button held.
    setMouseTracking(true);

    QHeaderView* h = header();
    h->setStretchLastSection(false);
    h->setSectionsClickable(true);
    h->setSortIndicatorShown(true);
    h->setMinimumSectionSize(1);
    h->setSectionResizeMode(QHeaderView::Interactive);
    setModel(source_);
    h->setSectionResizeMode(Source::IconColumn, QHeaderView::Fixed);
    h->resizeSection(Source::IconColumn, 22);
    h->resizeSection(Source::SizeColumn, 80);
    h->resizeSection(Source::DateColumn, 140);
    connect(h, &QHeaderView::sectionClicked, this, [this](int section) { OnHeaderClicked(section); });
    connect(h, &QHeaderView::sectionResized, this, [this](int section, int, int size) { ClampSection(section, size); });
    SetSortDescriptor(sortKey_, sortAscending_);
    // Fresh rows end a click being tracked: its row numbers belong to the old rows.
    connect(source_, &QAbstractItemModel::modelReset, this, [this] { track_.active = false; });
    // Rows scrolling under a drag's still pointer are decided again (FileOutlineDrops.cpp).
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { RedecideDropTarget(); });
    // So are rows that a rescan or an expansion moves under it.
    connect(source_, &QAbstractItemModel::modelReset, this, [this] { RedecideDropTargetOnNewRows(); });
    connect(source_, &QAbstractItemModel::layoutChanged, this, [this] { RedecideDropTargetOnNewRows(); });
    connect(source_, &QAbstractItemModel::rowsInserted, this, [this] { RedecideDropTargetOnNewRows(); });
    connect(source_, &QAbstractItemModel::rowsRemoved, this, [this] { RedecideDropTargetOnNewRows(); });
}

void Self::ClampSection(int section, int size) {
    if (section < 0 || section >= Source::ColumnCount) return;
    const ColumnLimits& l = kLimits[section];
    int clamped = qMax(size, l.min);
    if (l.max > 0) clamped = qMin(clamped, l.max);
    // The icon column is 96 wide in icon-preview mode.
    if (section == Source::IconColumn) clamped = size;
    if (clamped != size) header()->resizeSection(section, clamped);
}

// ---- rows ----

int Self::NumberOfRows() const { return source_->RowCount(); }
FileFinderView::NodePtr Self::ItemAtRow(int row) const { return source_->ItemAtRow(row); }
int Self::RowForItem(const FsNode* item) const { return source_->RowForItem(item); }
int Self::LevelForRow(int row) const { return row >= 0 && row < NumberOfRows() ? source_->RowAt(row).Level : -1; }
bool Self::IsItemExpanded(const FsNode* item) const { return source_->IsItemExpanded(item); }

void Self::ExpandItem(const FsNode* item, bool expandChildren) {
    source_->ExpandRow(RowForItem(item), expandChildren);
}

void Self::CollapseItem(const FsNode* item, bool collapseChildren) {
    source_->CollapseRow(RowForItem(item), collapseChildren);
}

void Self::ReloadData() { source_->ReloadData(); }

// ---- selection ----

std::vector<std::pair<int, int>> Self::SelectedRanges() const {
    std::vector<std::pair<int, int>> ranges;
    if (!selectionModel()) return ranges;
    // The ranges are few even when the rows are a million: order and merge them.
    for (const QItemSelectionRange& range : selectionModel()->selection()) ranges.emplace_back(range.top(), range.bottom());
    std::sort(ranges.begin(), ranges.end());
    size_t kept = 0;
    for (const auto& [top, bottom] : ranges) {
        if (kept > 0 && top <= ranges[kept - 1].second + 1) ranges[kept - 1].second = std::max(ranges[kept - 1].second, bottom);
        else ranges[kept++] = {top, bottom};
    }
    ranges.resize(kept);
    return ranges;
}

std::vector<int> Self::SelectedRows() const {
    std::vector<int> rows;
    for (const auto& [top, bottom] : SelectedRanges())
        for (int r = top; r <= bottom; ++r) rows.push_back(r);
    return rows;
}

bool Self::IsRowSelected(int row) const {
    return selectionModel() && row >= 0 && row < NumberOfRows() && selectionModel()->isRowSelected(row, {});
}

void Self::SelectFirstRowIfNone() {
    if (!SelectedRanges().empty() || NumberOfRows() == 0) return;
    SelectRows({0});
    ScrollRowToVisible(0);
}

int Self::FirstEntryRow() const {
    const NodePtr first = ItemAtRow(0);
    return first && first->IsParentLink ? 1 : 0;
}

int Self::SelectedRow() const {
    if (!selectionModel()) return -1;
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), {})) return current.row();
    const std::vector<int> rows = SelectedRows();
    return rows.empty() ? -1 : rows.front();
}

void Self::SelectRows(const std::vector<int>& rows, bool extend) {
    QItemSelection selection;
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    const int last = Source::ColumnCount - 1;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] <= sorted[j] + 1) ++j;
        if (sorted[i] >= 0 && sorted[j] < NumberOfRows())
            selection.select(model()->index(sorted[i], 0), model()->index(sorted[j], last));
        i = j + 1;
    }
    auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    if (!extend) flags |= QItemSelectionModel::Clear;
    selectionModel()->select(selection, flags);
    if (sorted.empty() || sorted.front() < 0 || sorted.front() >= NumberOfRows()) return;
    if (extend) selectionModel()->setCurrentIndex(model()->index(sorted.front(), Source::NameColumn), QItemSelectionModel::NoUpdate);
    else SetRangeStart(sorted.front());
}

void Self::SetRangeStart(int row) {
    // The base view keeps the start of Shift ranges to itself and moves it only when it sets
    // the current row without extending; the selection is already what it should be.
    rangeStartOnly_ = true;
    setCurrentIndex(model()->index(row, Source::NameColumn));
    rangeStartOnly_ = false;
}

QItemSelectionModel::SelectionFlags Self::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    if (rangeStartOnly_) return QItemSelectionModel::NoUpdate;
    return QTreeView::selectionCommand(index, event);
}

void Self::SelectRowRange(int first, int last) {
    if (first < 0 || last >= NumberOfRows() || first > last) {
        DeselectAll();
        return;
    }
    const QItemSelection range(model()->index(first, 0), model()->index(last, Source::ColumnCount - 1));
    selectionModel()->select(range, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    SetRangeStart(first);
}

void Self::DeselectAll() { selectionModel()->clearSelection(); }

void Self::ScrollRowToVisible(int row) {
    if (row >= 0 && row < NumberOfRows()) scrollTo(model()->index(row, Source::NameColumn), EnsureVisible);
}

void Self::SetRowHeight(int height) {
    if (height == rowHeight_) return;
    rowHeight_ = height;
    scheduleDelayedItemsLayout();
    viewport()->update();
}

// ---- sorting ----

void Self::SetSortDescriptor(const QString& key, bool ascending) {
    sortKey_ = key;
    sortAscending_ = ascending;
    int column = Source::ColumnForIdentifier(key);
    if (column <= Source::IconColumn) column = Source::NameColumn;
    header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void Self::OnHeaderClicked(int section) {
    if (section <= Source::IconColumn || section >= Source::ColumnCount) {
        SetSortDescriptor(sortKey_, sortAscending_);
        return;
    }
    const QString key = Source::ColumnIdentifier(section);
    // The sorted column flips its direction; another column starts ascending.
    const bool ascending = key == sortKey_ ? !sortAscending_ : true;
    SetSortDescriptor(key, ascending);
    source_->SortDescriptorsDidChange(key, ascending);
}

// ---- disclosure triangles (clicks and keys: FileOutlineInput.cpp) ----

QRect Self::DisclosureRect(int row) const {
    const QRect cell = visualRect(model()->index(row, Source::NameColumn));
    const int x = cell.left() + LevelForRow(row) * kIndentPerLevel;
    return QRect(x, cell.top(), kIndentPerLevel, cell.height());
}

QRect Self::RowRect(int row) const {
    if (row < 0 || row >= NumberOfRows()) return {};
    // Any shown column gives the row's top and height; a hidden one's rectangle is empty.
    QRect cell;
    for (int c = 0; c < Source::ColumnCount && cell.isEmpty(); ++c)
        if (!isColumnHidden(c)) cell = visualRect(model()->index(row, c));
    if (cell.isEmpty()) return {};
    return QRect(-horizontalOffset(), cell.top(), header()->length(), cell.height());
}

// A list gets its first row as the current one when it takes the keys (Qt does that). The
// left list takes them as the window first shows, and its first folder's rows may be in
// before or after: made current here, the start looks the same either way.
void FileFinderView::FileOutlineView::FirstRowsIn() {
    if (hadRows_ || model()->rowCount() == 0) return;
    hadRows_ = true;
    if (hasFocus() && !currentIndex().isValid())
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
}
