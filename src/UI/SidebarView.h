#pragma once
// The places column at the left of the browser: "Bookmarks" (home and the bookmarked
// folders) and "Locations" (mounted volumes). A click opens the place through the navigate
// callback; a right click on an ejectable volume offers to eject it. Rows appear at once
// from the settings alone and are then rebuilt on a pool thread with existence checks,
// real icons and the volumes; only the newest reload's result is ever applied.
#include "platform/Volumes.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <vector>

class QMenu;

class SidebarView : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString Title;
        QString Path;
        QIcon Icon;
        QStringList IconNames; // filled off the main thread; Icon is made from it on the main thread
        bool IsHeader = false;
        bool IsEjectable = false;
    };

    class SidebarTable;
    class Source;

    using NavigateFn = std::function<void(const QString& folder)>;

    explicit SidebarView(NavigateFn navigate, QWidget* parent = nullptr);
    ~SidebarView() override;

    // The two-phase reload. Main thread only.
    void Reload();

    // The "Bookmarks" section. With quick set nothing on disk is touched and every row has
    // the generic folder icon; otherwise missing folders are left out and icons are named.
    static QList<Row> BuildBookmarkRows(bool quick, const QString& home, const QStringList& bookmarks);
    // The "Locations" section; empty when there are no volumes.
    static QList<Row> BuildVolumeRows(const std::vector<platform::Volume>& volumes);
    static Row MakePlace(const QString& title, const QString& path, bool ejectable, bool quick);
    // The last path component without trailing slashes, or the path itself ("/").
    static QString PlaceTitle(const QString& path);
    static QIcon GenericFolderIcon();
    static std::vector<platform::Volume> MountedVolumes();

    // Applies a background result when generation is still the newest.
    void ApplyBackgroundRows(int generation, QList<Row> rows);

    void Open(int row);
    void EjectAtRow(int row);
    // The context menu for a row of the table, or nullptr when it gets none. Caller owns it.
    QMenu* MenuForRow(int row);

    const QList<Row>& Rows() const { return rows_; }
    int Generation() const { return generation_; }
    SidebarTable* Table() const { return table_; }
    int GetRowHeight(int row) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SetRows(QList<Row> rows);
    void ReadInBackground(const QString& home, const QStringList& bookmarks);
    void WatchVolumes();

    NavigateFn navigate_;
    bool watchingVolumes_ = false;
    QList<Row> rows_;
    int generation_ = 0;
    SidebarTable* table_ = nullptr;
    Source* source_ = nullptr;
};

class SidebarView::SidebarTable : public QTableView {
    Q_OBJECT
public:
    explicit SidebarTable(SidebarView* owner);
protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
private:
    SidebarView* owner_;
    QString pressedPath_;  // the place the left button went down on, until it comes up
};

// The table's data source: one column of rows, headers not selectable.
class SidebarView::Source : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit Source(SidebarView* owner) : QAbstractTableModel(owner), owner_(owner) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void Reset() { beginResetModel(); endResetModel(); }
private:
    SidebarView* owner_;
};
