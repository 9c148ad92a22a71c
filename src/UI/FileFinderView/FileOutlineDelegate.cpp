/*
 * Paints and sizes the rows of a file outline by hand, reading each cell's node, nesting level and
 * expanded state from the FileDataSource row. The owner's PreviewImages flag switches between two
 * layouts: a large thumbnail or icon column, or a small icon drawn before the name. Row height
 * comes from the parent outline when there is one. NameLabelRect is shared by painting and
 * tooltips, and both measure the same width inside the margins, so a name tooltip appears exactly
 * when the painted name is elided.
 */
#include "UI/FileFinderView/FileOutlineDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>

#include "Services/FileScannerService.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Geometry.h"
#include "platform/ShownText.h"

using Self = FileFinderView::FileOutlineDelegate;
using Source = FileFinderView::FileDataSource;

namespace {
// Text fields keep 2 points of margin on each side of their text.
constexpr int kLabelMargin = 2;
// The name label starts this far right of the row's icon.
constexpr int kIconLabelOffset = 20;
}

Self::FileOutlineDelegate(FileFinderView* owner, bool isRight, QObject* parent)
    : QStyledItemDelegate(parent), Owner(owner), IsRight(isRight) {}

// Text wider than the label minus both margins gets a tooltip: a 100-wide label leaves 96, so a
// 97-wide name needs one.
bool Self::TruncatingLabel::NeedsTooltip(const QString& text, const QFont& font, int labelWidth) {
    if (text.isEmpty()) return false;
    return QFontMetrics(font).horizontalAdvance(text) > labelWidth - 2 * kLabelMargin;
}

// The returned keys tell cell kinds apart per column and layout; paint compares the icon column's
// key with "imgPreviewCellC" to decide whether to try a thumbnail. Columns not listed give an
// empty string.
QString Self::CellIdentifier(int column, const FsNode& node, bool preview) {
    const bool dir = node.Info.isDir;
    switch (column) {
    case Source::IconColumn: {
        if (!preview) return QStringLiteral("emptyCell");
        // Parent links and folders are never classed as images or PDFs, so they always get a plain
        // icon.
        const FileTypeFilter kind = node.IsParentLink || dir ? FileTypeFilter::Other : FileScannerService::GetFileType(node.Info);
        return kind == FileTypeFilter::Images || kind == FileTypeFilter::PDFs ? QStringLiteral("imgPreviewCellC") : QStringLiteral("iconCellC");
    }
    case Source::NameColumn:
        if (preview) return node.IsParentLink ? QStringLiteral("namePrevParent") : dir ? QStringLiteral("namePrevDir") : QStringLiteral("namePrevFile");
        return node.IsParentLink ? QStringLiteral("nameFlatParentI") : dir ? QStringLiteral("nameFlatDirI") : QStringLiteral("nameFlatFileI");
    case Source::SizeColumn: return preview ? QStringLiteral("sizeCell96") : QStringLiteral("sizeCell30");
    case Source::DateColumn: return preview ? QStringLiteral("dateCell96") : QStringLiteral("dateCell30");
    default: return {};
    }
}

// Read from the owner at each call, so a change of layout shows at the next paint.
bool Self::Preview() const { return Owner->PreviewImages; }

int Self::RowHeight() const {
    // The height the outline reports wins; the constants are only used when the delegate's parent
    // is not a FileOutlineView.
    if (auto* outline = qobject_cast<const FileOutlineView*>(parent())) return outline->RowHeight();
    return Preview() ? kPreviewRowHeight : kListRowHeight;
}

QRect Self::NameLabelRect(const QRect& cell, int level) const {
    const int h = RowHeight();
    // Indentation, then the disclosure triangle's place, then the cell's own content.
    int left = cell.left() + level * kIndentPerLevel + kIndentPerLevel;
    // At level 2 the label starts at cell.left() + 3 × kIndentPerLevel, plus 20 more in the list
    // layout, where the small icon sits before it.
    if (!Preview()) left += kIconLabelOffset;
    const int top = cell.top() + (h - kLabelHeight) / 2;
    // The height is centred in the row, and right() + 1 is used because QRect's right edge is
    // inclusive; the width is clamped to 0 when indentation goes past the cell.
    return QRect(left, top, qMax(0, cell.right() + 1 - left), kLabelHeight);
}

QString Self::NameToolTip(const QRect& cell, const QModelIndex& index) const {
    const auto* source = dynamic_cast<const Source*>(index.model());
    // No tooltip is given for another model, a row out of range or any column but the name.
    if (!source || index.row() < 0 || index.row() >= source->RowCount() || index.column() != Source::NameColumn) return {};
    const Source::Row& row = source->RowAt(index.row());
    // The same text that paint draws, so the width measured here matches what is shown.
    const QString text = row.Item->IsParentLink ? QStringLiteral("..") : row.Item->Info.Name().toString();
    const QRect label = NameLabelRect(cell, row.Level);
    return TruncatingLabel::NeedsTooltip(text, platform::SystemFont(), label.width()) ? text : QString();
}

QIcon Self::RowIcon(const FsNode& node, bool large) const {
    return QIcon(large ? CachedIconLarge(node.Info) : CachedIcon(node.Info));
}

void Self::DrawLabel(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect, const QString& text,
                     Qt::Alignment alignment, bool dim) const {
    // Nothing is drawn when the margins leave no room for text.
    if (text.isEmpty() || rect.width() <= 2 * kLabelMargin) return;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    QColor colour = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    if (dim) colour.setAlphaF(kDimAlpha);
    const QFont font = platform::SystemFont();
    const QRect inner = rect.adjusted(kLabelMargin, 0, -kLabelMargin, 0);
    // Text too wide is cut at the right with an ellipsis, to the same inner width NeedsTooltip
    // measures.
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, inner.width());
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(inner, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

void Self::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* source = dynamic_cast<const Source*>(index.model());
    if (!source || index.row() >= source->RowCount()) return;
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // The model's own text and icon are cleared so the style paints only the selection and hover
    // panel, and the content drawn below is not doubled.
    opt.text.clear();
    opt.icon = QIcon();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const Source::Row& row = source->RowAt(index.row());
    const FsNode& node = *row.Item;
    const QRect cell = opt.rect;
    const int h = RowHeight();
    painter->save();
    // The clip keeps indentation, triangles and labels from spilling into the next column; restore
    // at the end removes it with the font, pen and render hints.
    painter->setClipRect(cell);
    switch (index.column()) {
    case Source::IconColumn: {
        if (!Preview()) break;
        const int indent = row.Level * kIndentPerLevel;
        // The square shrinks by the indentation so nested rows stay inside the row height, and it
        // is centred vertically.
        const int size = kPreviewRowHeight - indent;
        const QRect image(cell.left() + indent, cell.top() + (kPreviewRowHeight - size) / 2, size, size);
        if (CellIdentifier(index.column(), node, true) == QLatin1String("imgPreviewCellC")) {
            auto* outline = qobject_cast<FileOutlineView*>(const_cast<QWidget*>(widget));
            // Without an outline widget or with no thumbnail loaded, the image is null and the
            // large icon is drawn instead.
            const QImage thumb = outline ? LoadRowThumbnail(outline, row.Item) : QImage();
            if (!thumb.isNull()) {
                // Scaled proportionally up or down into the square.
                const QSize fitted = thumb.size().scaled(image.size(), Qt::KeepAspectRatio);
                // The fitted image is centred in the square: a 200×100 image in an 80 square
                // becomes 80×40 with 20 pixels above it.
                const QRect target(image.left() + (image.width() - fitted.width()) / 2,
                                   image.top() + (image.height() - fitted.height()) / 2, fitted.width(), fitted.height());
                painter->setRenderHint(QPainter::SmoothPixmapTransform);
                painter->drawImage(target, thumb);
                // Leaving here skips the fallback icon below.
                break;
            }
        }
        RowIcon(node, true).paint(painter, image);
        break;
    }
    case Source::NameColumn: {
        const int x0 = cell.left() + row.Level * kIndentPerLevel;
        if (node.IsFolderRow()) {
            // Disclosure triangle: right-pointing when collapsed, down when expanded.
            const QPointF c(x0 + kIndentPerLevel / 2.0, cell.top() + h / 2.0);
            QPainterPath tri;
            // Expanded folders get a triangle pointing down, collapsed ones a triangle pointing
            // right, both centred in the indent slot before the icon.
            if (row.Expanded) {
                tri.moveTo(c.x() - 4, c.y() - 2);
                tri.lineTo(c.x() + 4, c.y() - 2);
                tri.lineTo(c.x(), c.y() + 3);
            } else {
                tri.moveTo(c.x() - 2, c.y() - 4);
                tri.lineTo(c.x() + 3, c.y());
                tri.lineTo(c.x() - 2, c.y() + 4);
            }
            tri.closeSubpath();
            // Follows the selection's text colour at 60% opacity so the triangle stays visible on
            // a highlighted row.
            QColor colour = opt.palette.color(opt.state.testFlag(QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
            colour.setAlphaF(0.6);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(tri, colour);
        }
        if (!Preview()) {
            // The small icon sits one indent step past the triangle's slot and is centred
            // vertically.
            const int left = x0 + kIndentPerLevel;
            RowIcon(node, false).paint(painter, QRect(left, cell.top() + (h - kSmallIcon) / 2, kSmallIcon, kSmallIcon));
        }
        const QString text = node.IsParentLink ? QStringLiteral("..") : node.Info.Name().toString();
        // The parent link row's ".." is drawn dimmed.
        DrawLabel(painter, opt, NameLabelRect(cell, row.Level), text, Qt::AlignLeft, node.IsParentLink);
        break;
    }
    case Source::SizeColumn:
    case Source::DateColumn: {
        const QString text = index.column() == Source::SizeColumn ? source->SizeText(node) : Source::DateText(node);
        const QRect label(cell.left(), cell.top() + (h - kLabelHeight) / 2, cell.width(), kLabelHeight);
        // Sizes are right-aligned and dates left-aligned; both are always dimmed.
        DrawLabel(painter, opt, label, text, index.column() == Source::SizeColumn ? Qt::AlignRight : Qt::AlignLeft, true);
        break;
    }
    default: break;
    }
    painter->restore();
}

QSize Self::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Every row gets the same height whatever its content, so the base class's measured height is
    // replaced.
    s.setHeight(RowHeight());
    return s;
}

bool Self::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && index.column() == Source::NameColumn) {
        const QString tip = NameToolTip(view->visualRect(index), index);
        // An untruncated name hides any tooltip still showing; a shown tip is tied to the cell's
        // rectangle, so it goes away when the pointer leaves the cell.
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(event->globalPos(), platform::ToolTipText(tip), view->viewport(), view->visualRect(index));
        event->accept();
        return true;
    }
    // Other events and columns keep the default handling.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
