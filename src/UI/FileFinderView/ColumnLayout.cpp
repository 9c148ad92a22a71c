// Per-folder widths and order of the left pane's "size" and "date" columns.
#include "UI/FileFinderView/FileFinderView.h"

#include <QHeaderView>
#include <QLocale>
#include <cmath>

#include "Services/Settings.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileOutlineView.h"

namespace {
bool IsFixedColumn(const QString& id) { return id == QLatin1String("icon") || id == QLatin1String("name"); }
} // namespace

QString FileFinderView::ColumnLayoutValue() const {
    const QHeaderView* header = left_.Outline->header();
    QStringList pieces;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const QString id = FileDataSource::ColumnIdentifier(logical);
        if (id.isEmpty() || IsFixedColumn(id)) continue;
        const double width = header->sectionSize(logical);
        pieces << id + u':' + QString::number(qint64(std::nearbyint(width)));
    }
    return pieces.join(u',');
}

void FileFinderView::SaveColumnLayout() {
    if (SuppressColumnSave || left_.Folder.isEmpty()) return;
    Settings::SetColumnLayout(left_.Folder, ColumnLayoutValue());
}

void FileFinderView::RestoreColumnLayout() {
    const std::optional<QString> value = Settings::GetColumnLayout(left_.Folder);
    if (!value || value->isEmpty()) return; // the columns keep what the last folder left
    QHeaderView* header = left_.Outline->header();
    {
        // Our own changes below raise the same notifications as the user's.
        struct Suppress {
            bool& flag;
            explicit Suppress(bool& f) : flag(f) { flag = true; }
            ~Suppress() { flag = false; }
        } suppress(SuppressColumnSave);
        const QStringList pieces = value->split(u',');
        for (int i = 0; i < pieces.size(); ++i) {
            const QStringList parts = pieces[i].split(u':');
            if (parts.size() != 2) continue;
            bool ok = false;
            const double width = QLocale().toDouble(parts[1], &ok);
            if (!ok || !std::isfinite(width)) continue;
            const int logical = FileDataSource::ColumnForIdentifier(parts[0]);
            if (logical < 0 || IsFixedColumn(parts[0])) continue;
            // The outline clamps the width to the column's own limits.
            header->resizeSection(logical, int(std::clamp(std::nearbyint(width), 0.0, 1e6)));
            // Stored columns follow "icon" and "name" in stored order. A position past the
            // last column (empty pieces count) leaves the column where it is.
            const int target = 2 + i;
            const int from = header->visualIndex(logical);
            if (target < header->count() && from != target) header->moveSection(from, target);
        }
    }
    // May store the layout again, with the widths as applied.
    if (const int visible = left_.ScrollView->viewport()->width(); visible > 0) FitNameColumn(left_.Outline, visible);
}

void FileFinderView::ObserveColumnLayout() {
    // Only the left outline is observed: the right pane's columns are never stored.
    QHeaderView* header = left_.Outline->header();
    connect(header, &QHeaderView::sectionResized, this, [this] { SaveColumnLayout(); });
    connect(header, &QHeaderView::sectionMoved, this, [this] { SaveColumnLayout(); });
}
