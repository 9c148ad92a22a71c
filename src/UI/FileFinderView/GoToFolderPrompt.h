#pragma once
// The "Go to Folder" / "Go to File" prompt: a typed path or a fragment of a name, with up to
// 12 suggestions ranked from the typed folder's listing, the caller's extra folders and a
// background walk of the current folder, the home folder, "/" and the mounted volumes.
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "UI/FileFinderView/FileFinderView.h"

class QDialog;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

class FileFinderView::GoToFolderPrompt : public QObject {
    Q_OBJECT
public:
    // Scores are 32-bit; the smallest value means "does not match".
    static constexpr int32_t kNoMatch = INT32_MIN;
    static constexpr int kMaxSuggestions = 12;
    // Walks stop at this many results per root; breadth first, so the deepest folders go first.
    static constexpr int kFolderWalkCap = 40000;
    static constexpr int kFileWalkCap = 80000;

    struct Scored {
        QString Path;
        int32_t Score = 0;
    };
    struct DeepCandidate {
        QString FullPath;
        QString RelativePath;
        bool operator==(const DeepCandidate&) const = default;
    };
    struct WalkRootSpec {
        QString Root;
        QString Prefix;     // put in front of every relative path ("Volumes/<name>" for a volume)
        int DepthLimit = 1; // entries of this many levels below the root are collected
    };

    class SuggestionSource;

    GoToFolderPrompt(const QString& currentFolder, const QStringList& extraFolders, bool fileMode, QWidget* parentWindow = nullptr);
    ~GoToFolderPrompt() override;

    // Shows the prompt modally; the accepted path, or nothing when cancelled.
    std::optional<QString> Run();

    QString CurrentFolder;
    QStringList Extras;
    bool FileMode = false;
    QDialog* Panel = nullptr;
    QLineEdit* Input = nullptr;
    QLabel* ErrorLabel = nullptr;
    QListView* Table = nullptr;
    QPushButton* GoButton = nullptr;
    QPushButton* CancelButton = nullptr;
    SuggestionSource* Source = nullptr;
    QStringList Suggestions;
    std::optional<std::vector<DeepCandidate>> DeepCandidates;
    std::optional<QString> ListingParent;
    QStringList ListingEntries;
    std::optional<QString> PendingListingParent;
    std::optional<QString> Result;

    // The user's home folder, read once per process.
    static const QString& HomeFolder();

    // --- Matching (GoToMatching.cpp): no widgets, no file system ---------------------
    // Name match of listing entries and extra folders; ordinal, ignoring case.
    static int32_t FuzzyScore(QStringView candidate, QStringView query);
    // Match of a walk result's relative path; the query has had its spaces removed.
    static int32_t DeepScore(QStringView relativePath, QStringView query);
    static QString ExpandTilde(const QString& text, const QString& home);
    static QString Abbreviate(const QString& path, const QString& home);
    // The typed text as an absolute, normalised path; empty for blank text.
    static QString ResolveTyped(const QString& text, const QString& currentFolder, const QString& home);
    // (folder the text points into, the last segment typed so far).
    static std::pair<QString, QString> SplitParentPartial(const QString& text, const QString& currentFolder, const QString& home);
    static std::vector<Scored> InMemoryMatches(const QString& text, const QStringList& extras,
                                               const std::optional<std::vector<DeepCandidate>>& deep);
    static std::vector<Scored> ScoreEntries(const QStringList& entries, const QString& partial, bool showHidden);
    // Best score per path, ordered by score, then name; at most 12 paths.
    static QStringList RankSuggestions(const std::vector<Scored>& matches);

    // --- Listings and walks (GoToWalk.cpp): any thread ----------------------------------
    // A folder's direct entries (folders only unless files are wanted), in listing order;
    // links to folders count as folders. Empty when it cannot be listed.
    static QStringList EnumerateDir(const QString& folder, bool includeFiles);
    // Breadth-first walk below one root; never enters linked folders, skips unreadable
    // ones. cap 0 takes the mode's default.
    static std::vector<DeepCandidate> WalkRoot(const WalkRootSpec& root, bool showHidden, bool fileMode, const QString& home,
                                               int cap = 0, std::stop_token stop = {});
    // The roots walked for a current folder (volumes are found by their own task).
    static std::vector<WalkRootSpec> WalkRoots(const QString& currentFolder, const QString& home);

    // --- The prompt's own steps (GoToFolderPrompt.cpp, GoToWalk.cpp) -------------------
    void Go();
    void Finish(const QString& path);
    void MoveSelection(int delta);
    void AcceptCompletion();
    void RefreshSuggestions();
    void Publish(const std::vector<Scored>& matches);
    void PruneMissingExtrasAsync();
    void StartDeepScan();
    void DeliverDeepCandidates(std::vector<DeepCandidate> list);
    // The input with surrounding white space removed.
    QString InputText() const;
    // The selected row, or -1.
    int SelectedRow() const;
    // True for an existing folder, or in file mode an existing file too.
    bool IsAcceptable(const QString& path) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QDialog> panelGuard_;
    void BuildPanel(QWidget* parentWindow);
    void LayoutPanel();
    void ShowNotFound(const QString& shown);
    void StartListing(const QString& parent);
};

// The table's rows: each suggestion shown abbreviated, elided in the middle.
class FileFinderView::GoToFolderPrompt::SuggestionSource : public QAbstractListModel {
    Q_OBJECT
public:
    explicit SuggestionSource(GoToFolderPrompt* owner) : QAbstractListModel(owner), owner_(owner) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void Reload() { beginResetModel(); endResetModel(); }

private:
    GoToFolderPrompt* owner_;
};
