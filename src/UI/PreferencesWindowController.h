#pragma once
// The preferences window: which preset kinds the filter bar shows, the user's own kinds by
// extension, and whether to hear about new releases. Every change is stored at once; the
// browser view learns of filter changes through FiltersChanged.
#include "Services/FilterTypes.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

class PreferencesWindowController : public QWidget {
    Q_OBJECT
public:
    class FiltersTableSource;

    struct PresetType {
        const char* Label;
        FileTypeFilter Value;
    };
    // All is never offered: the filter bar always shows it.
    static const std::array<PresetType, 9> PresetTypes;

    explicit PreferencesWindowController(QWidget* parent = nullptr);

    QList<CustomTypeFilter> Filters;
    QTableView* FiltersTable = nullptr;
    FiltersTableSource* FiltersSource = nullptr;
    QLineEdit* NameField = nullptr;
    QLineEdit* ExtensionsField = nullptr;
    QList<QCheckBox*> PresetChecks;
    QCheckBox* NotifyCheck = nullptr;
    // Run after every change of the hidden presets or the custom filters; may be null.
    std::function<void()> FiltersChanged;
    bool HasBeenCentred = false;

    // Centres the window the first time only, then shows and activates it.
    void ShowAndFocus();
    void AddOrUpdateFilter();
    void RemoveSelectedFilter();
    void LoadSelectedIntoFields();
    void SaveFilters();
    int SelectedRow() const;

    // No "|" (it separates the stored name from its extensions), no line breaks, trimmed.
    static QString SanitizeName(const QString& text);
    // ".ext" pieces, lower-case, without "." or "|" inside, first occurrence kept.
    static QStringList ParseExtensions(const QString& text);

    static constexpr int kWidth = 470;
    static constexpr int kHeight = 560;
    // As low as the window goes on a small screen: the first section stays in view.
    static constexpr int kMinHeight = 160;

private:
    QWidget* content_ = nullptr;
    void CreateWindow();
    void BuildPresetSection();
    void BuildCustomFilterSection();
    void BuildUpdateSection();
    QLabel* MakeLabel(const QString& text, const QRect& frame, int pixelSize, bool bold);
    QLabel* SectionLabel(const QString& text, int top);
    QLabel* HintLabel(const QString& text, int top);
    QLabel* FieldLabel(const QString& text, int x, int top, int width);
    QRect Frame(double x, double y, double w, double h) const;
};

// The table's rows: the controller's filter list, name and extensions per row.
class PreferencesWindowController::FiltersTableSource : public QAbstractTableModel {
    Q_OBJECT
public:
    FiltersTableSource(QList<CustomTypeFilter>& filters, QObject* parent);
    QList<CustomTypeFilter>& Filters;

    int GetRowCount() const { return int(Filters.size()); }
    // The cell's text: the name, or the extensions joined by ", " with their dots.
    QString GetViewForItem(const QString& column, int row) const;
    void Reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};
