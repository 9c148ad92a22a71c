// corvalume-bench batch-rename [COUNT]: the cost of one keystroke in the batch-rename sheet
// with COUNT selected files (default 5000): new names, listed rows and duplicates, alone and
// through the real sheet with its preview table reloaded.
#include "BenchCommand.h"

#include "UI/BatchRenameSheet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

namespace {

// Per-keystroke times of one run; Print sorts them in place, so the reported median is the upper
// middle value, e.g. index 4 of the 9 timings from typing the find text.
struct Stats {
    std::vector<double> ms;
    void Print(const char* what) {
        std::sort(ms.begin(), ms.end());
        std::printf("%-44s keystrokes %3zu  median %7.3f ms  max %7.3f ms\n", what, ms.size(), ms[ms.size() / 2], ms.back());
    }
};

int BatchRename(const std::vector<std::string>& args) {
    const int count = args.empty() ? 5000 : std::stoi(args[0]);
    QStringList paths, names;
    const char* kinds[] = {"IMG_%1.JPG", "holiday photo %1.jpeg", "Scan_%1.pdf", "notes-%1.txt", "track %1 – mix.flac"};
    for (int i = 0; i < count; ++i) {
        // Names cycle through the five patterns with the index zero-padded to five digits, e.g. i
        // = 7 uses kinds[2] and gives Scan_00007.pdf.
        const QString name = QString::fromUtf8(kinds[i % 5]).arg(i, 5, 10, QLatin1Char('0'));
        names << name;
        paths << QStringLiteral("/bench/folder/") + name;
    }
    // Typed one key at a time, as a person does.
    const QString findText = QStringLiteral("img_*.jpg");
    const QString replaceText = QStringLiteral(".jpeg");

    Stats pure;
    BatchRenameRules::Options o;
    // Each prefix of the find text, from one character to all nine, is a separate timed keystroke.
    for (qsizetype k = 1; k <= findText.size(); ++k) {
        o.find = findText.left(k);
        QElapsedTimer t;
        t.start();
        const auto preview = BatchRenameRules::ComputePreview(names, o);
        pure.ms.push_back(t.nsecsElapsed() / 1e6);
        // A preview lacking a new name for any file fails the run with status 1.
        if (preview.newNames.size() != count) return 1;
    }
    pure.Print("rules: find typed (wildcards)");

    BatchRenameSheet sheet(paths, {}, nullptr);
    sheet.show();
    // Lets the shown sheet process its pending events before anything is timed.
    QCoreApplication::processEvents();
    const auto typeInto = [&](QLineEdit* field, const QString& text, Stats& stats) {
        field->clear();
        for (qsizetype k = 1; k <= text.size(); ++k) {
            QElapsedTimer t;
            t.start();
            // Each setText replaces the whole text with one more character, so the field sees one
            // change per keystroke.
            field->setText(text.left(k));      // one refresh, as a typed key
            // repaint paints at once rather than scheduling, so the timing includes drawing the
            // preview table.
            sheet.PreviewTable->viewport()->repaint();
            stats.ms.push_back(t.nsecsElapsed() / 1e6);
        }
    };
    Stats find, replace, add, number;
    typeInto(sheet.FindField, findText, find);
    find.Print("sheet: find typed, table repainted");
    typeInto(sheet.ReplaceField, replaceText, replace);
    replace.Print("sheet: replace typed, table repainted");
    // Switches the mode control to its second segment before the add-text field is typed into; the
    // third segment likewise precedes the start field.
    sheet.ModeControl->Segment(1)->click();
    typeInto(sheet.AddTextField, QStringLiteral("-2024"), add);
    add.Print("sheet: add text typed, table repainted");
    sheet.ModeControl->Segment(2)->click();
    typeInto(sheet.StartField, QStringLiteral("100"), number);
    number.Print("sheet: start typed, table repainted");
    std::printf("files %d, listed rows after the find %d\n", count, sheet.Source->rowCount());
    return 0;
}

bench::Register r("batch-rename", "[COUNT]", BatchRename);

} // namespace
