#pragma once
// The batch-rename sheet: four renaming modes, a live preview of current and new names, and
// an all-or-nothing apply that undoes what it did when any rename fails. It works only on
// the paths it is given and the file system.
#include <QAbstractTableModel>
#include <QDialog>
#include <QStyledItemDelegate>
#include <array>
#include <functional>

#include "UI/BatchRenameRules.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

class BatchRenameSheet : public QDialog, public BatchRenameRules {
    Q_OBJECT
public:
    // Puts the sheet on parent and returns at once; nothing when paths is empty. onDone runs
    // only after every rename succeeded.
    static void Show(QWidget* parent, const QStringList& paths, std::function<void()> onDone);

    // Renames each path to its new name in its own folder without replacing anything. When
    // any rename fails, the ones done are undone, most recent first. Returns one line per
    // failure ("name: message"), then one per undo step that failed; empty on success.
    static QStringList ApplyRenames(const QStringList& paths, const QStringList& newNames);
    struct RenamePair {
        QString path, target;
    };
    // Moves each done pair's target back to its path, the last pair first, never replacing;
    // one "could not restore" line per step that failed.
    static QStringList UndoRenames(const std::vector<RenamePair>& done);

    class PreviewDataSource : public QAbstractTableModel {
    public:
        using QAbstractTableModel::QAbstractTableModel;
        QStringList Originals;
        QStringList NewNames;
        std::vector<int32_t> VisibleIndices;
        // "orig" or "new".
        static QString ColumnIdentifier(int column) { return column == 1 ? QStringLiteral("new") : QStringLiteral("orig"); }
        // Takes the new names and listed rows of one refresh.
        void Update(QStringList newNames, std::vector<int32_t> visible);
        int rowCount(const QModelIndex& parent = {}) const override;
        int columnCount(const QModelIndex& parent = {}) const override;
        QVariant data(const QModelIndex& index, int role) const override;
        QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    };

    class PreviewDelegate : public QStyledItemDelegate {
    public:
        PreviewDelegate(PreviewDataSource* source, QObject* parent) : QStyledItemDelegate(parent), Source(source) {}
        PreviewDataSource* Source;
        // Upper-cased ordinally, so lookups ignore case.
        QSet<QString> DuplicateNames;
        int UnusableCount = 0;
        void UpdateDupes();
        // Red for a new name that repeats another or cannot be a file name; else the standard colour.
        bool IsFlagged(const QModelIndex& index) const;

    protected:
        void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    };

    // A row of exclusive segments; onChange runs when the user picks one.
    class SegmentedControl : public QWidget {
    public:
        SegmentedControl(const QStringList& labels, QWidget* parent);
        int SelectedSegment() const;
        void SetSelectedSegment(int segment);
        QToolButton* Segment(int i) const { return segments_[size_t(i)]; }
        QString Label(int i) const;
        int SegmentCount() const { return int(segments_.size()); }
        std::function<void()> onChange;
    protected:
        void resizeEvent(QResizeEvent* event) override;
    private:
        std::vector<QToolButton*> segments_;
    };

    // The controls, named as the user sees them.
    SegmentedControl* ModeControl = nullptr;
    std::array<QWidget*, 4> Panels{};
    QLineEdit* FindField = nullptr;
    QLineEdit* ReplaceField = nullptr;
    QCheckBox* CaseSensitiveBox = nullptr;
    QLineEdit* AddTextField = nullptr;
    SegmentedControl* AddPositionControl = nullptr;
    QLineEdit* StartField = nullptr;
    QLineEdit* DigitsField = nullptr;
    SegmentedControl* NumberPositionControl = nullptr;
    SegmentedControl* CaseControl = nullptr;
    QTableView* PreviewTable = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* RenameButton = nullptr;
    PreviewDataSource* Source = nullptr;
    PreviewDelegate* Delegate = nullptr;

    // The options the controls show now.
    Options ReadOptions() const;
    // Recomputes the new names, the listed rows and the duplicates and reloads the preview.
    void Refresh();

    static QWidget* MakeLabel(QWidget* parent, const QString& text, int y, int width, int x);
    static QWidget* MakeSectionLabel(QWidget* parent, const QString& text, int y, int width, int x);
    static SegmentedControl* MakePairSeg(QWidget* parent, const QString& label0, const QString& label1, int x, int y, int width, int height);

    BatchRenameSheet(const QStringList& paths, std::function<void()> onDone, QWidget* parent);

private:
    void ShowPanel(int mode);
    void Apply();

    QStringList paths_;
    std::function<void()> onDone_;
};
