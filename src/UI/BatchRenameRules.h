#pragma once
// The renaming rules of the batch-rename sheet: new names from the chosen mode, the rows
// the preview lists, and the names that cannot be applied. Free of widgets and of the file
// system, so the whole preview can be recomputed on every keystroke.
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

struct BatchRenameRules {
    enum Mode : int { FindReplace = 0, AddText = 1, Numbered = 2, ChangeCase = 3 };
    enum Position : int { Prefix = 0, Suffix = 1 };
    enum CaseChoice : int { Upper = 0, Lower = 1, Title = 2, Sentence = 3 };

    struct Options {
        int mode = FindReplace;
        QString find;
        QString replace;
        bool caseSensitive = false;
        QString addText;
        int addPosition = Suffix;
        QString startText = QStringLiteral("1");
        QString digitsText = QStringLiteral("2");
        int numberPosition = Prefix;
        int caseChoice = Upper;
    };

    // Base and extension: the extension runs from the last "." to the end, unless that dot
    // is the last character; the base is everything before the last dot.
    struct NameSplit {
        QString base;
        QString extension;
    };
    static NameSplit SplitName(const QString& name);

    static QStringList ComputeAll(const QStringList& names, const Options& options);
    static QString ComputeOne(const QString& name, int index, const Options& options);

    static bool HasWildcards(const QString& find);
    // Every non-overlapping match, left to right, replaced by the replace text as written.
    static QString DoFindReplace(const QString& name, const QString& find, const QString& replace, bool caseSensitive);
    static bool MatchesFind(const QString& name, const QString& find, bool caseSensitive);
    static QString DoNumber(const QString& base, const QString& extension, int index, const QString& startText, const QString& digitsText,
                            int position);
    static QString DoChangeCase(const QString& base, const QString& extension, int caseChoice);
    static QString ToTitleCase(const QString& text);
    static QString ToSentenceCase(const QString& text);

    // Rows the preview lists: all, unless Find & Replace has a find text; then the names it affects.
    static std::vector<int32_t> VisibleIndicesFor(const QStringList& names, const Options& options);
    // ComputeAll and VisibleIndicesFor together, matching each name once.
    static std::pair<QStringList, std::vector<int32_t>> ComputeNamesAndRows(const QStringList& names, const Options& options);
    // Names (upper-cased ordinally) that occur more than once, ignoring case.
    static QSet<QString> DuplicateKeys(const QStringList& newNames);
    static QString DuplicateKey(const QString& name);
    // A name that cannot name one entry of the folder: empty, "." or "..", with "/" or NUL,
    // or text that no file-name bytes stand for.
    static bool IsUnusableName(const QString& name);

    // Everything the preview shows after one change of the controls.
    struct Preview {
        QStringList newNames;
        std::vector<int32_t> visibleIndices;
        QSet<QString> duplicateKeys;
        int unusableCount = 0;
        bool CanApply() const { return duplicateKeys.isEmpty() && unusableCount == 0; }
    };
    static Preview ComputePreview(const QStringList& originals, const Options& options);
};
