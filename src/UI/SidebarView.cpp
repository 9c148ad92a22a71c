#include "UI/SidebarView.h"

#include "Services/Settings.h"
#include "platform/Dispatch.h"
#include "platform/Geometry.h"
#include "platform/Icons.h"
#include "platform/Path.h"
#include "platform/ShownText.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>

namespace {

constexpr int kHeaderHeight = 18;
constexpr int kPlaceHeight = 24;
constexpr int kRowSpacing = 1; // the table's vertical intercell spacing
constexpr int kIconSize = 16;

// Draws the two kinds of cell: a place (icon and middle-truncated title) and a section header.
class SidebarDelegate : public QStyledItemDelegate {
public:
    SidebarDelegate(SidebarView* owner) : QStyledItemDelegate(owner), owner_(owner) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto& rows = owner_->Rows();
        if (index.row() < 0 || index.row() >= rows.size()) return;
        const SidebarView::Row& row = rows[index.row()];
        const QRect r = option.rect;
        p->save();
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) p->fillRect(r, option.palette.highlight());
        if (row.IsHeader) {
            p->setFont(platform::SystemFont(platform::kSmallSystemFontPx, true));
            QColor c = option.palette.color(QPalette::WindowText);
            c.setAlphaF(0.5); // the secondary label colour
            p->setPen(c);
            const QRect text = r.adjusted(4, 0, -4, 0);
            p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                        p->fontMetrics().elidedText(row.Title, Qt::ElideRight, text.width()));
        } else {
            const QRect icon(r.left() + 8, r.top() + (r.height() - kIconSize) / 2, kIconSize, kIconSize);
            if (!row.Icon.isNull()) row.Icon.paint(p, icon);
            p->setFont(platform::SystemFont());
            p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
            const QRect text(icon.right() + 1 + 3, r.top(), std::max(0, r.right() - 6 - (icon.right() + 3)), r.height());
            p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                        p->fontMetrics().elidedText(platform::OneLine(row.Title), Qt::ElideMiddle, text.width()));
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return QSize(100, owner_->GetRowHeight(index.row()));
    }

private:
    SidebarView* owner_;
};

} // namespace

SidebarView::SidebarView(NavigateFn navigate, QWidget* parent) : QWidget(parent), navigate_(std::move(navigate)) {
    source_ = new Source(this);
    table_ = new SidebarTable(this);
    table_->setModel(source_);
    table_->setItemDelegate(new SidebarDelegate(this));
    table_->setGeometry(rect());
    Reload();
}

// Mounts, unmounts and renamed volumes change the "Locations" section. Setting up the watch
// costs GLib a millisecond or more that the first window need not wait for: it starts once
// the sidebar has been painted, and the volumes are read again for what came or went before.
void SidebarView::WatchVolumes() {
    connect(&platform::VolumeMonitor::Instance(), &platform::VolumeMonitor::VolumesChanged, this, [this] { Reload(); });
    ReadInBackground(platform::HomeFolder(), Settings::Bookmarks());
}

SidebarView::~SidebarView() = default;

void SidebarView::Reload() {
    const QString home = platform::HomeFolder();
    const QStringList bookmarks = Settings::Bookmarks();
    SetRows(BuildBookmarkRows(true, home, bookmarks));
    ReadInBackground(home, bookmarks);
}

// The rows shown stay until the new ones are read.
void SidebarView::ReadInBackground(const QString& home, const QStringList& bookmarks) {
    const int generation = ++generation_;
    QPointer<SidebarView> self(this);
    platform::ScanPool().Run([self, generation, home, bookmarks] {
        QList<Row> rows = BuildBookmarkRows(false, home, bookmarks);
        rows += BuildVolumeRows(MountedVolumes());
        platform::PostToMain([self, generation, rows = std::move(rows)]() mutable {
            if (self) self->ApplyBackgroundRows(generation, std::move(rows));
        });
    });
}

void SidebarView::ApplyBackgroundRows(int generation, QList<Row> rows) {
    if (generation != generation_) return; // a newer reload has started meanwhile
    // QIcon belongs to the main thread: the pool only named the icons.
    for (Row& r : rows)
        if (!r.IsHeader && r.Icon.isNull()) r.Icon = platform::IconFromNames(r.IconNames, true);
    SetRows(std::move(rows));
}

QList<SidebarView::Row> SidebarView::BuildBookmarkRows(bool quick, const QString& home, const QStringList& bookmarks) {
    QList<Row> rows;
    Row header;
    header.Title = QStringLiteral("Bookmarks");
    header.IsHeader = true;
    rows << header;
    if (quick || platform::IsDirectory(home)) rows << MakePlace(QStringLiteral("Home"), home, false, quick);
    for (const QString& path : bookmarks)
        if (quick || platform::IsDirectory(path)) rows << MakePlace(PlaceTitle(path), path, false, quick);
    return rows;
}

QList<SidebarView::Row> SidebarView::BuildVolumeRows(const std::vector<platform::Volume>& volumes) {
    QList<Row> rows;
    if (volumes.empty()) return rows;
    Row header;
    header.Title = QStringLiteral("Locations");
    header.IsHeader = true;
    rows << header;
    for (const auto& v : volumes) {
        Row r = MakePlace(PlaceTitle(v.path), v.path, v.ejectable, false);
        if (!v.iconNames.isEmpty()) r.IconNames = v.iconNames + r.IconNames;
        rows << r;
    }
    return rows;
}

SidebarView::Row SidebarView::MakePlace(const QString& title, const QString& path, bool ejectable, bool quick) {
    Row r;
    r.Title = title;
    r.Path = path;
    r.IsEjectable = ejectable;
    if (quick) r.Icon = GenericFolderIcon();
    else r.IconNames = platform::IconNamesForPath(path);
    return r;
}

QString SidebarView::PlaceTitle(const QString& path) {
    QString trimmed = path;
    while (trimmed.endsWith(u'/')) trimmed.chop(1);
    const QString last = trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
    return last.isEmpty() ? path : last;
}

QIcon SidebarView::GenericFolderIcon() {
    static QIcon cache;
    if (cache.isNull()) {
        const QIcon folder = platform::FolderIcon();
        if (folder.isNull()) return {};
        cache = QIcon(folder.pixmap(kIconSize, kIconSize));
    }
    return cache;
}

std::vector<platform::Volume> SidebarView::MountedVolumes() { return platform::MountedVolumes(); }

void SidebarView::SetRows(QList<Row> rows) {
    rows_ = std::move(rows);
    source_->Reset();
    for (int i = 0; i < rows_.size(); ++i) table_->verticalHeader()->resizeSection(i, GetRowHeight(i) + kRowSpacing);
}

int SidebarView::GetRowHeight(int row) const {
    return row >= 0 && row < rows_.size() && rows_[row].IsHeader ? kHeaderHeight : kPlaceHeight;
}

void SidebarView::Open(int row) {
    if (row < 0 || row >= rows_.size()) return;
    const Row r = rows_[row];
    if (r.IsHeader || r.Path.isEmpty()) return;
    // The sidebar keeps no selection: it is a list of places to go, not a state.
    table_->clearSelection();
    if (navigate_) navigate_(r.Path);
}

QMenu* SidebarView::MenuForRow(int row) {
    if (row < 0 || row >= rows_.size() || !rows_[row].IsEjectable) return nullptr;
    auto* menu = new QMenu;
    QAction* eject = menu->addAction(platform::MenuText(QStringLiteral("Eject \"%1\"").arg(rows_[row].Title)));
    QPointer<SidebarView> self(this);
    connect(eject, &QAction::triggered, menu, [self, row] {
        if (self) self->EjectAtRow(row);
    });
    return menu;
}

void SidebarView::EjectAtRow(int row) {
    // Looked up again: the rows may have been rebuilt while the menu was open.
    if (row < 0 || row >= rows_.size()) return;
    const Row r = rows_[row];
    if (!r.IsEjectable || r.Path.isEmpty()) return;
    platform::EjectVolume(r.Path); // a refusal is not reported
    Reload();
}

void SidebarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    table_->setGeometry(rect());
}

void SidebarView::paintEvent(QPaintEvent* event) {
    if (!watchingVolumes_) {
        watchingVolumes_ = true;
        QMetaObject::invokeMethod(this, &SidebarView::WatchVolumes, Qt::QueuedConnection);
    }
    QWidget::paintEvent(event);
    QPainter p(this);
    // A one-point separator along the right edge.
    p.fillRect(QRect(width() - 1, 0, 1, height()), QColor::fromRgbF(0.5, 0.5, 0.5, 0.3));
}

SidebarView::SidebarTable::SidebarTable(SidebarView* owner) : QTableView(owner), owner_(owner) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // Clear background: the sidebar's separator line shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTableView { background: transparent; }"));
}

void SidebarView::SidebarTable::contextMenuEvent(QContextMenuEvent* event) {
    // The scroll area hands the event on in viewport coordinates.
    const int row = rowAt(event->pos().y());
    std::unique_ptr<QMenu> menu(owner_->MenuForRow(row));
    if (!menu) return;
    menu->exec(event->globalPos());
}

// A click opens the place it was pressed on, once, when the button comes up: a hand that
// shakes, or comes up over another place, opens nothing more. Only the left button opens a
// place; the right button's menu (Eject) must not open the volume first.
void SidebarView::SidebarTable::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const int row = rowAt(event->position().toPoint().y());
    const auto& rows = owner_->Rows();
    pressedPath_ = row >= 0 && row < rows.size() && !rows[row].IsHeader ? rows[row].Path : QString();
}

void SidebarView::SidebarTable::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const QString path = std::exchange(pressedPath_, QString());
    if (path.isEmpty()) return;
    // The rows may have been rebuilt meanwhile: the place is found again by its folder.
    const auto& rows = owner_->Rows();
    for (int row = 0; row < rows.size(); ++row)
        if (!rows[row].IsHeader && rows[row].Path == path) {
            owner_->Open(row);
            return;
        }
}

// The second click of a double click opens nothing more: the first one opened the place.
void SidebarView::SidebarTable::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void SidebarView::SidebarTable::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

int SidebarView::Source::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(owner_->Rows().size());
}

int SidebarView::Source::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant SidebarView::Source::data(const QModelIndex& index, int role) const {
    const auto& rows = owner_->Rows();
    if (!index.isValid() || index.row() >= rows.size()) return {};
    const Row& r = rows[index.row()];
    switch (role) {
    case Qt::DisplayRole: return r.Title;
    case Qt::ToolTipRole: return r.IsHeader ? QVariant() : QVariant(platform::ToolTipText(r.Path));
    case Qt::DecorationRole: return r.IsHeader ? QVariant() : QVariant(r.Icon);
    default: return {};
    }
}

Qt::ItemFlags SidebarView::Source::flags(const QModelIndex& index) const {
    const auto& rows = owner_->Rows();
    if (!index.isValid() || index.row() >= rows.size()) return Qt::NoItemFlags;
    if (rows[index.row()].IsHeader) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
