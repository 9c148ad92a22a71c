// The batch-rename sheet on real folders: its controls and frames, the live preview driven by
// typed keys and clicks, Return and Escape, and the all-or-nothing apply with its alert.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "FileFinderView/FileOpsFixture.h"
#include "TestSupport.h"
#include "UI/BatchRenameSheet.h"
#include "platform/Geometry.h"
#include "platform/Path.h"

using fileopstest::Names;
using testsupport::ReadAll;
using testsupport::TempDir;

// Lets gtest print a Frame as (x, y, width, height) when a frame comparison fails, instead of raw
// bytes.
inline std::ostream& operator<<(std::ostream& os, const platform::Frame& f) {
    return os << '(' << f.x << ", " << f.y << ", " << f.width << ", " << f.height << ')';
}

namespace {

// A frame in the bottom-left coordinates of the widget's parent.
platform::Frame FrameOf(const QWidget* w) {
    // FromQtRect turns Qt's top-left geometry into a bottom-left frame using the parent's height.
    // For example, the mode control in the 640x520 sheet with frame y 458 and height 28 has its
    // top at 520 - 458 - 28 = 34 in Qt coordinates.
    return platform::FromQtRect(w->geometry(), w->parentWidget()->height());
}

// Reads one column of the preview model row by row (0 is the original name, 1 the new name). It
// sees only the rows the sheet currently lists, not every path it was opened on.
QStringList Column(const BatchRenameSheet& sheet, int column) {
    QStringList out;
    for (int r = 0; r < sheet.Source->rowCount(); ++r) out << sheet.Source->index(r, column).data().toString();
    return out;
}

// One shown parent window, the sheet opened on it, and what the alerts said.
struct SheetRun {
    // The shown parent the sheet opens on. It is resized and shown first so that the sheet has a
    // real, visible owner to open over.
    QWidget window;
    // Counts calls of the completion callback given to Show. It stays 0 on cancel and on a failed
    // apply.
    int done = 0;
    // Message and informative text of each alert, in the order the alerts appeared.
    std::vector<std::pair<QString, QString>> alerts;
    QStringList alertButtons;
    // Stays -1 until an alert is seen, so an alert that never came cannot pass for any real style.
    int alertStyle = -1;
    // Whether the sheet was still visible after act returned. A Rename or Escape that closes it
    // leaves this false.
    bool sheetStillOpen = false;

    SheetRun() {
        window.resize(900, 700);
        window.show();
        // Processes the show and resize events now, so geometry is settled before the sheet reads
        // its parent.
        QCoreApplication::processEvents();
    }
    // Opens the sheet on paths; act drives it while it is shown.
    void Open(const QStringList& paths, const std::function<void(BatchRenameSheet&)>& act) {
        // Every modal dialog opened while this responder lives comes here instead of running a
        // real loop. Alerts are recorded and answered with their first button, and the sheet is
        // handed to act.
        testsupport::ScopedModalResponder responder([&](QDialog& d) {
            if (auto* alert = qobject_cast<platform::ModalAlert*>(&d)) {
                alerts.emplace_back(alert->MessageText(), alert->InformativeText());
                alertButtons = alert->ButtonTitles();
                alertStyle = alert->Style();
                // Answers each alert with its first button; the failure alert offers only OK.
                return platform::kFirstButtonReturn;
            }
            auto* sheet = qobject_cast<BatchRenameSheet*>(&d);
            EXPECT_TRUE(sheet);
            if (sheet) act(*sheet);
            sheetStillOpen = d.isVisible();
            // Returns the sheet's own result, so an accept or reject that act triggered is what
            // Show sees.
            return d.result();
        });
        // The completion lambda captures this, so the SheetRun must outlive any completion the
        // sheet might still call.
        BatchRenameSheet::Show(&window, paths, [this] { ++done; });
        // A failure's alert is posted once the sheet has closed; answer it here too.
        QCoreApplication::sendPostedEvents();
    }
};

// Clears the field with a real Backspace and then types, so the sheet sees user edits and
// recomputes the preview after each key. Calling setText would skip those key-driven updates.
void Type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

} // namespace

TEST(BatchRenameSheet, ControlsFramesAndDefaults) {
    TempDir dir;
    const QStringList paths = {dir.WriteFile("a.txt"), dir.WriteFile("b.txt"), dir.WriteFile("c.txt")};
    SheetRun run;
    bool shown = false;
    run.Open(paths, [&](BatchRenameSheet& s) {
        shown = true;
        // The title counts the paths: three files give "Rename 3 Items".
        EXPECT_EQ(s.windowTitle(), "Rename 3 Items");
        EXPECT_EQ(s.size(), QSize(640, 520));
        struct FrameCase {
            const char* what;
            const QWidget* w;
            platform::Frame frame;
        } frames[] = {
            {"mode", s.ModeControl, {14, 458, 612, 28}},
            {"panel", s.Panels[0], {14, 315, 612, 130}},
            {"find", s.FindField, {110, 100, 502, 22}},
            {"replace", s.ReplaceField, {110, 68, 502, 22}},
            {"case box", s.CaseSensitiveBox, {110, 36, 180, 18}},
            {"text to add", s.AddTextField, {110, 100, 502, 22}},
            {"add position", s.AddPositionControl, {110, 68, 150, 24}},
            {"start", s.StartField, {110, 100, 60, 22}},
            {"digits", s.DigitsField, {242, 100, 40, 22}},
            {"number position", s.NumberPositionControl, {110, 68, 150, 24}},
            {"case", s.CaseControl, {110, 100, 340, 24}},
            {"preview", s.PreviewTable, {14, 52, 612, 220}},
            {"cancel", s.CancelButton, {462, 12, 80, 28}},
            {"rename", s.RenameButton, {546, 12, 80, 28}},
        };
        // Streaming c.what after the check names which control is off when a frame differs.
        for (const FrameCase& c : frames) EXPECT_EQ(FrameOf(c.w), c.frame) << c.what;
        // Every mode panel shares the first panel's frame. Only one is visible at a time, so they
        // stack in the same place.
        for (QWidget* panel : s.Panels) EXPECT_EQ(FrameOf(panel), platform::Frame({14, 315, 612, 130}));

        // Labels: right-aligned system font in their panels; the section label is small.
        struct LabelCase {
            const QWidget* panel;
            const char* text;
            platform::Frame frame;
        } labels[] = {
            {s.Panels[0], "Find:", {0, 102, 106, 17}},     {s.Panels[0], "Replace with:", {0, 70, 106, 17}},
            {s.Panels[1], "Text to add:", {0, 102, 106, 17}}, {s.Panels[1], "Position:", {0, 70, 106, 17}},
            {s.Panels[2], "Start at:", {0, 102, 106, 17}},  {s.Panels[2], "Digits:", {186, 102, 60, 17}},
            {s.Panels[2], "Position:", {0, 70, 106, 17}},   {s.Panels[3], "Case:", {0, 102, 106, 17}},
            {&s, "Preview:", {14, 278, 612, 17}},
        };
        for (const LabelCase& c : labels) {
            const QLabel* found = nullptr;
            // Searches only the panel's direct children, so a label inside a nested widget cannot
            // satisfy the case.
            for (const QLabel* l : c.panel->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                if (l->text() == c.text) found = l;
            ASSERT_TRUE(found) << c.text;
            EXPECT_EQ(FrameOf(found), c.frame) << c.text;
            // The "Preview:" label sits on the sheet itself. That makes it the section label: 11
            // pixels and not checked for right alignment.
            const bool section = c.panel == &s;
            EXPECT_EQ(found->font().pixelSize(), section ? 11 : 13) << c.text;
            if (!section) {
                EXPECT_TRUE(found->alignment() & Qt::AlignRight) << c.text;
            }
        }

        // Collects the labels of all segments, in order, for a whole-list comparison.
        const auto segments = [](const BatchRenameSheet::SegmentedControl* c) {
            QStringList out;
            for (int i = 0; i < c->SegmentCount(); ++i) out << c->Label(i);
            return out;
        };
        EXPECT_EQ(segments(s.ModeControl), QStringList({"Find & Replace", "Add Text", "Numbered", "Change Case"}));
        EXPECT_EQ(segments(s.CaseControl), QStringList({"UPPERCASE", "lowercase", "Title Case", "Sentence case"}));
        EXPECT_EQ(segments(s.AddPositionControl), QStringList({"Prefix", "Suffix"}));
        // The segment's button text doubles the "&" so Qt shows a literal ampersand and does not
        // take the next letter as a mnemonic.
        EXPECT_EQ(s.ModeControl->Segment(0)->text(), "Find && Replace") << "shown with its \"&\", not as a mnemonic";
        EXPECT_EQ(s.ModeControl->SelectedSegment(), 0);
        // Add Text starts on Suffix (index 1); the numbered and case controls start on their first
        // segment.
        EXPECT_EQ(s.AddPositionControl->SelectedSegment(), 1);
        EXPECT_EQ(s.NumberPositionControl->SelectedSegment(), 0);
        EXPECT_EQ(s.CaseControl->SelectedSegment(), 0);
        EXPECT_EQ(s.FindField->placeholderText(), "text, or wildcards like _*.jpg");
        EXPECT_EQ(s.ReplaceField->placeholderText(), "replacement, e.g. .jpg");
        EXPECT_EQ(s.StartField->text(), "1");
        EXPECT_EQ(s.DigitsField->text(), "2");
        EXPECT_TRUE(s.FindField->text().isEmpty());
        EXPECT_EQ(s.CaseSensitiveBox->text(), "Case sensitive");
        EXPECT_FALSE(s.CaseSensitiveBox->isChecked());
        EXPECT_TRUE(s.Panels[0]->isVisible());
        // Only the Find & Replace panel shows at first, matching the selected mode 0.
        for (int i = 1; i < 4; ++i) EXPECT_FALSE(s.Panels[size_t(i)]->isVisible());

        // The preview: two resizable 306-wide columns of 17-point alternating rows.
        QHeaderView* header = s.PreviewTable->horizontalHeader();
        EXPECT_EQ(s.Source->headerData(0, Qt::Horizontal, Qt::DisplayRole), "Original Name");
        EXPECT_EQ(s.Source->headerData(1, Qt::Horizontal, Qt::DisplayRole), "New Name");
        // The column identifiers are static and separate from the header titles the model gives.
        EXPECT_EQ(BatchRenameSheet::PreviewDataSource::ColumnIdentifier(0), "orig");
        EXPECT_EQ(BatchRenameSheet::PreviewDataSource::ColumnIdentifier(1), "new");
        // 306 + 306 = 612, the preview table's frame width.
        EXPECT_EQ(header->sectionSize(0), 306);
        EXPECT_EQ(header->sectionSize(1), 306);
        EXPECT_EQ(header->minimumSectionSize(), 80);
        EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Interactive);
        EXPECT_EQ(s.PreviewTable->rowHeight(0), 17);
        EXPECT_TRUE(s.PreviewTable->alternatingRowColors());
        EXPECT_EQ(Column(s, 0), QStringList({"a.txt", "b.txt", "c.txt"}));
        // With an empty find, every new name equals its original, and every file is still listed.
        EXPECT_EQ(Column(s, 1), QStringList({"a.txt", "b.txt", "c.txt"}));
        // Rename is the default button, so Return anywhere in the sheet applies.
        EXPECT_TRUE(s.RenameButton->isDefault());
        EXPECT_TRUE(s.RenameButton->isEnabled());

        // A click on a mode shows its panel alone and recomputes the preview.
        QTest::mouseClick(s.ModeControl->Segment(2), Qt::LeftButton);
        EXPECT_TRUE(s.Panels[2]->isVisible());
        EXPECT_FALSE(s.Panels[0]->isVisible());
        // Numbered mode defaults to start 1, two digits, and a prefix joined by "_": a.txt becomes
        // 01_a.txt.
        EXPECT_EQ(Column(s, 1), QStringList({"01_a.txt", "02_b.txt", "03_c.txt"}));
        QTest::mouseClick(s.NumberPositionControl->Segment(1), Qt::LeftButton);
        // Position segment 1 moves the number after the stem, before the extension: a_01.txt.
        EXPECT_EQ(Column(s, 1), QStringList({"a_01.txt", "b_02.txt", "c_03.txt"}));
        Type(s.DigitsField, "3");
        // Three digits pad the first number to 001.
        EXPECT_EQ(Column(s, 1).first(), "a_001.txt");
        QTest::mouseClick(s.ModeControl->Segment(3), Qt::LeftButton);
        // The segments tile the control; equal where every label fits its share, as in the
        // mode control, and sized by their labels where one does not ("Sentence case").
        for (const BatchRenameSheet::SegmentedControl* control : {s.ModeControl, s.CaseControl}) {
            int x = 0;
            for (int i = 0; i < control->SegmentCount(); ++i) {
                EXPECT_EQ(control->Segment(i)->x(), x);
                x += control->Segment(i)->width();
            }
            EXPECT_EQ(x, control->width());
        }
        // 612 / 4 = 153, so every mode label fits an equal share.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s.ModeControl->Segment(i)->width(), 153) << "equal segments";
        // "Sentence case" needs more than an equal share, so its segment is wider than "Title
        // Case".
        EXPECT_GT(s.CaseControl->Segment(3)->width(), s.CaseControl->Segment(2)->width());
        QTest::mouseClick(s.CaseControl->Segment(2), Qt::LeftButton);
        // Title Case capitalises the stem only: a.txt becomes A.txt.
        EXPECT_EQ(Column(s, 1).first(), "A.txt");
        QTest::mouseClick(s.ModeControl->Segment(1), Qt::LeftButton);
        Type(s.AddTextField, "-x");
        // Add Text appends as a suffix by default, before the extension: a.txt becomes a-x.txt.
        EXPECT_EQ(Column(s, 1).first(), "a-x.txt");

        // Escape cancels: nothing renamed, no completion.
        QTest::keyClick(s.AddTextField, Qt::Key_Escape);
        EXPECT_FALSE(s.isVisible());
    });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(run.sheetStillOpen);
    EXPECT_EQ(run.done, 0);
    // Nothing was renamed even though the preview had changed the names.
    EXPECT_EQ(Names(dir.Path()), QStringList({"a.txt", "b.txt", "c.txt"}));
}

TEST(BatchRenameSheet, TypedFindListsRowsFlagsDuplicatesAndReturnRenames) {
    TempDir dir;
    const QStringList paths = {dir.WriteFile("a.JPG", "1"), dir.WriteFile("b.jpg", "2"), dir.WriteFile("notes.txt", "3")};
    SheetRun run;
    run.Open(paths, [&](BatchRenameSheet& s) {
        QTest::keyClicks(s.FindField, ".jpg");
        // A case-insensitive find (the box is unchecked) matches both a.JPG and b.jpg; notes.txt
        // does not match and is not listed.
        EXPECT_EQ(Column(s, 0), QStringList({"a.JPG", "b.jpg"})) << "only the names the find affects are listed";
        QTest::keyClicks(s.ReplaceField, ".png");
        EXPECT_EQ(Column(s, 1), QStringList({"a.png", "b.png"}));
        QTest::mouseClick(s.CaseSensitiveBox, Qt::LeftButton);
        // Checking the box redoes the match with case, so a.JPG drops out of the list.
        EXPECT_EQ(Column(s, 0), QStringList({"b.jpg"}));

        // "b" to "A": A.jpg repeats a.JPG, which is not even listed. Red, and Return does nothing.
        Type(s.FindField, "b");
        Type(s.ReplaceField, "A");
        EXPECT_EQ(Column(s, 1), QStringList({"A.jpg"}));
        EXPECT_FALSE(s.RenameButton->isEnabled());
        // The delegate flags only the new-name cell of a clashing row, never the original.
        EXPECT_TRUE(s.Delegate->IsFlagged(s.Source->index(0, 1)));
        EXPECT_FALSE(s.Delegate->IsFlagged(s.Source->index(0, 0)));
        QTest::keyClick(s.ReplaceField, Qt::Key_Return);
        // Return with Rename disabled leaves the sheet open and does nothing.
        EXPECT_TRUE(s.isVisible());

        // A "/" would move the file elsewhere: refused the same way.
        Type(s.ReplaceField, "x/");
        // A "/" in the new name is refused like a clash: Rename disabled, and the cell flagged.
        EXPECT_FALSE(s.RenameButton->isEnabled());
        EXPECT_TRUE(s.Delegate->IsFlagged(s.Source->index(0, 1)));

        Type(s.ReplaceField, "c");
        EXPECT_TRUE(s.RenameButton->isEnabled());
        EXPECT_FALSE(s.Delegate->IsFlagged(s.Source->index(0, 1)));
        QTest::keyClick(s.ReplaceField, Qt::Key_Return);
        // A valid preview plus Return applies the rename and closes the sheet.
        EXPECT_FALSE(s.isVisible());
    });
    EXPECT_EQ(run.done, 1);
    EXPECT_TRUE(run.alerts.empty());
    EXPECT_EQ(Names(dir.Path()), QStringList({"a.JPG", "c.jpg", "notes.txt"}));
    // The content "2" shows that c.jpg is the former b.jpg and not a new file.
    EXPECT_EQ(ReadAll(dir("c.jpg")), "2");
}

TEST(BatchRenameSheet, EmptyFindRenamesNothingClosesAndCompletes) {
    TempDir dir;
    const QStringList paths = {dir.WriteFile("a.txt"), dir.WriteFile("b.txt")};
    SheetRun run;
    run.Open(paths, [&](BatchRenameSheet& s) {
        EXPECT_EQ(Column(s, 0), QStringList({"a.txt", "b.txt"}));
        QTest::keyClick(&s, Qt::Key_Return);
    });
    EXPECT_FALSE(run.sheetStillOpen);
    EXPECT_EQ(run.done, 1);
    EXPECT_TRUE(run.alerts.empty());
    // Applying with no change renames nothing, yet still closes and calls the completion once.
    EXPECT_EQ(Names(dir.Path()), QStringList({"a.txt", "b.txt"}));
}

TEST(BatchRenameSheet, AnExistingTargetFailsTheItemAndUndoesEverything) {
    TempDir dir;
    // a1 -> b1 succeeds, a2 -> b2 meets the unselected b2, a3 -> b3 succeeds: all undone.
    const QStringList paths = {dir.WriteFile("a1.txt", "1"), dir.WriteFile("a2.txt", "2"), dir.WriteFile("a3.txt", "3")};
    // b2.txt is not among the paths, so it blocks a2's target without being renamed itself.
    dir.WriteFile("b2.txt", "other");
    SheetRun run;
    run.Open(paths, [&](BatchRenameSheet& s) {
        QTest::keyClicks(s.FindField, "a");
        QTest::keyClicks(s.ReplaceField, "b");
        QTest::keyClick(s.ReplaceField, Qt::Key_Return);
    });
    // A failure does not call the completion; the report goes to a critical alert with only OK.
    EXPECT_EQ(run.done, 0);
    ASSERT_EQ(run.alerts.size(), 1u);
    EXPECT_EQ(run.alerts[0].first, "Rename Failed");
    // The informative text names the failing item and the system's text for EEXIST.
    EXPECT_EQ(run.alerts[0].second, "a2.txt: " + platform::ErrorText(EEXIST));
    EXPECT_EQ(run.alertButtons, QStringList({"OK"}));
    EXPECT_EQ(run.alertStyle, platform::Critical);
    EXPECT_FALSE(run.sheetStillOpen);
    // a1 and a3 were renamed and then put back, so the folder is as it was.
    EXPECT_EQ(Names(dir.Path()), QStringList({"a1.txt", "a2.txt", "a3.txt", "b2.txt"}));
    EXPECT_EQ(ReadAll(dir("a1.txt")), "1");
    EXPECT_EQ(ReadAll(dir("a3.txt")), "3");
    EXPECT_EQ(ReadAll(dir("b2.txt")), "other");
}

TEST(BatchRenameSheet, ApplyRestoresChainsAndRenamesCaseOnly) {
    TempDir dir;
    // b -> c, then a takes b's old name, then q meets r: the undo gives both names back.
    const QString a = dir.WriteFile("a.txt", "A"), b = dir.WriteFile("b.txt", "B"), q = dir.WriteFile("q.txt", "Q");
    dir.WriteFile("r.txt", "R");
    // Calls ApplyRenames directly: parallel lists of full paths and new bare names, applied in the
    // given order.
    QStringList lines = BatchRenameSheet::ApplyRenames({b, a, q}, {"c.txt", "b.txt", "r.txt"});
    // Only the failing item is reported. The successful b and a renames are undone in reverse, a
    // back to a.txt before c back to b.txt, so neither name is taken when it is restored.
    EXPECT_EQ(lines, QStringList({"q.txt: " + platform::ErrorText(EEXIST)}));
    EXPECT_EQ(Names(dir.Path()), QStringList({"a.txt", "b.txt", "q.txt", "r.txt"}));
    EXPECT_EQ(ReadAll(a), "A");
    EXPECT_EQ(ReadAll(b), "B");

    // A selected file whose own rename is still to come is in the way too.
    lines = BatchRenameSheet::ApplyRenames({a, b}, {"b.txt", "c.txt"});
    EXPECT_EQ(lines, QStringList({"a.txt: " + platform::ErrorText(EEXIST)}));
    EXPECT_EQ(Names(dir.Path()), QStringList({"a.txt", "b.txt", "q.txt", "r.txt"}));

    // A change of case only, and a name with bytes that are no UTF-8.
    const QString latin = dir.WriteFileBytes("caf\xE9.txt", "L");
    // DecodePath maps the raw non-UTF-8 bytes to a QString, and it is the same mapping that names
    // the written file.
    const QString latinUpper = platform::DecodePath(std::string("CAF\xE9.TXT"));
    // A rename that only changes case is applied, not rejected as a clash with itself, and a name
    // from non-UTF-8 bytes renames cleanly. The empty list means no failures.
    EXPECT_TRUE(BatchRenameSheet::ApplyRenames({a, latin}, {"A.txt", latinUpper}).isEmpty());
    EXPECT_EQ(ReadAll(dir("A.txt")), "A");
    EXPECT_EQ(ReadAll(dir(latinUpper)), "L");
    // The lowercase path is gone, so this was a real rename, not a second copy.
    EXPECT_FALSE(platform::Exists(a));
}

TEST(BatchRenameSheet, AnUndoStepThatFailsIsReported) {
    TempDir dir;
    // The renamed file's old name was taken meanwhile: it stays under its new name and says so.
    const QString moved = dir.WriteFile("new.txt", "mine");
    dir.WriteFile("old.txt", "someone else's");
    // UndoRenames takes (original, current) pairs and tries to move each current path back to its
    // original.
    const QStringList lines = BatchRenameSheet::UndoRenames({{dir("old.txt"), moved}});
    // The line names the original, the name the file was left under, and the EEXIST text.
    EXPECT_EQ(lines, QStringList({"could not restore old.txt (left as new.txt): " + platform::ErrorText(EEXIST)}));
    EXPECT_EQ(ReadAll(moved), "mine");
    // A failed restore overwrites neither file.
    EXPECT_EQ(ReadAll(dir("old.txt")), "someone else's");
}

TEST(BatchRenameSheet, NothingForNoPaths) {
    SheetRun run;
    int prompts = 0;
    testsupport::ScopedModalResponder responder([&](QDialog&) {
        ++prompts;
        return 0;
    });
    BatchRenameSheet::Show(&run.window, {}, [&] { ++run.done; });
    // With no paths, no dialog is opened at all and the completion is never called.
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(run.done, 0);
}

TEST(BatchRenameSheet, LeftOpenItTakesKeysLaterAndGoesAwayWhenDone) {
    TempDir dir;
    const QStringList paths = {dir.WriteFile("one.txt", "1"), dir.WriteFile("two.txt", "2")};
    SheetRun run;
    {
        // kModalLeaveOpen leaves the sheet shown after Show returns, as a sheet left open without
        // a modal loop would be.
        testsupport::ScopedModalResponder responder([](QDialog&) { return platform::kModalLeaveOpen; });
        BatchRenameSheet::Show(&run.window, paths, [&run] { ++run.done; });
    }
    // QPointer turns null once the sheet is deleted, which the last check relies on.
    QPointer<BatchRenameSheet> sheet = run.window.findChild<BatchRenameSheet*>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->isVisible());
    // The mode enum value doubles as the segment index.
    QTest::mouseClick(sheet->ModeControl->Segment(BatchRenameRules::AddText), Qt::LeftButton);
    QTest::keyClicks(sheet->AddTextField, "-x");
    QTest::keyClick(sheet->AddTextField, Qt::Key_Return);
    // Return still applies after Show has returned, and the completion runs once.
    EXPECT_EQ(run.done, 1);
    EXPECT_EQ(Names(dir.Path()), QStringList({"one-x.txt", "two-x.txt"}));
    // Deferred deletions wait for an event loop; the test has none running, so it delivers them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull()) << "the finished sheet is deleted";
}
