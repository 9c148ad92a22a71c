#pragma once
// Paints every cell of an outline. The cell kinds keep their identifiers ("emptyCell",
// "nameFlatDirI", "sizeCell30", ...): the kind decides what a cell holds and where.
#include <QStyledItemDelegate>

#include "UI/FileFinderView/FileFinderView.h"

class FileFinderView::FileOutlineDelegate : public QStyledItemDelegate {
public:
    FileOutlineDelegate(FileFinderView* owner, bool isRight, QObject* parent = nullptr);

    FileFinderView* const Owner;
    const bool IsRight;

    // A name label: it shows its full text as tooltip only when the text does not fit.
    struct TruncatingLabel {
        // The label's text does not fit when it is wider than the label minus 4 points of margins.
        static bool NeedsTooltip(const QString& text, const QFont& font, int labelWidth);
    };

    // The kind of cell a column shows for a row.
    static QString CellIdentifier(int column, const FsNode& node, bool previewImages);
    // Where the name label sits inside a name cell (the row's level moves it right).
    QRect NameLabelRect(const QRect& cell, int level) const;
    // The name tooltip of a cell: the full name when it is truncated, else empty.
    QString NameToolTip(const QRect& cell, const QModelIndex& index) const;

    // The picture of an image or PDF row in icon-preview mode: its thumbnail when made,
    // else the row's small icon while the thumbnail is made on the gate (Thumbnails.cpp).
    QImage LoadRowThumbnail(FileOutlineView* outline, const NodePtr& item) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override;

    // Size and date texts are drawn at this opacity, and so is the ".." row's name.
    static constexpr double kDimAlpha = 0.55;
    static constexpr int kLabelHeight = 18;
    static constexpr int kSmallIcon = 16;

private:
    bool Preview() const;
    int RowHeight() const;
    QIcon RowIcon(const FsNode& node, bool large) const;
    void DrawLabel(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect, const QString& text,
                   Qt::Alignment alignment, bool dim) const;
};
