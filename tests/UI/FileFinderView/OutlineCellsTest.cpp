// The outline's data source and cells: drop validation and retargeting, cell kinds and
// texts, the name tooltip on truncation, and the two filter controls.
#include <gtest/gtest.h>

#include <QAction>
#include <QHelpEvent>
#include <QMimeData>
#include <QPaintEngine>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

#include "PaneFixture.h"
#include "UI/FileFinderView/FileOutlineDelegate.h"
#include "UI/FocusableCheckButton.h"
#include "UI/SearchField.h"
#include "platform/Geometry.h"
#include "platform/Path.h"

using panetest::ShownView;
using testsupport::TempDir;
using Source = FileFinderView::FileDataSource;
using Delegate = FileFinderView::FileOutlineDelegate;

namespace {
// Builds drag data with one file URL per path, kept in the given order. ValidateDrop, AcceptDrop
// and the drag events below only point at this data, so the caller's unique_ptr must outlive every
// event or check that uses it.
std::unique_ptr<QMimeData> Urls(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& p : paths) urls << platform::FileUrlFromPath(p);
    data->setUrls(urls);
    return data;
}

// A paint device that keeps, for every text drawn on it, the pen colour it was drawn with
// (as #aarrggbb).
class TextPens : public QPaintDevice {
public:
    // Each pair is a drawn text and its pen colour, appended in drawing order. A test can compare
    // the whole list, and it stays empty when a cell draws no text.
    std::vector<std::pair<QString, QString>> texts;
    // QPainter asks for the engine through this const method, which is why engine_ below is
    // mutable.
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    // Reports a fixed 2000 by 2000 surface at 96 DPI with device pixel ratio 1, so layout does not
    // depend on the screen the test runs on. Any metric not listed reads as 0.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: case PdmHeight: return 2000;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        // Qt expects the scaled ratio to be the ratio times devicePixelRatioFScale(). With a ratio
        // of 1 that is the scale itself.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        case PdmDepth: return 32;
        default: return 0;
        }
    }

private:
    // Records text drawing only; pixmaps, polygons and paths are dropped, so icons and backgrounds
    // leave no trace in texts. AllFeatures keeps QPainter from routing work through emulation
    // instead of these overrides.
    struct Engine : QPaintEngine {
        TextPens* owner;
        explicit Engine(TextPens* o) : QPaintEngine(AllFeatures), owner(o) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        // The colour comes from the painter's pen at the moment of the call, formatted as
        // #aarrggbb. That keeps alpha in the string, so dimmed text differs from plain text in the
        // comparison.
        void drawTextItem(const QPointF&, const QTextItem& item) override { owner->texts.emplace_back(item.text(), painter()->pen().color().name(QColor::HexArgb)); }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        Type type() const override { return User; }
    };
    // Built with this device as owner, so every drawTextItem call appends to this device's texts.
    mutable Engine engine_{this};
};

// Searches the displayed rows by shown name and returns -1 when none matches. The drop tests turn
// -1 into a null item, which stands for the pane's empty area.
int RowNamed(ShownView& v, const QString& name) {
    for (int r = 0; r < v.Outline()->NumberOfRows(); ++r)
        if (v.RowName(r) == name) return r;
    return -1;
}
} // namespace

// Checks paths only and touches no files: RefusesDrop takes the dragged paths and a destination
// and says whether the drop must be refused.
TEST(OutlineDrops, RefusalTable) {
    struct Case { QStringList paths; QString dest; bool refused; };
    // The "/u/Docsx" row shows that the subtree check compares whole path components, not a string
    // prefix. The rows whose names differ only in case show that the comparison is case-sensitive.
    const Case cases[] = {
        {{"/u/Docs"}, "/u/Docs", true},            // onto itself
        {{"/u/Docs"}, "/u/Docs/a/b", true},        // into its own subtree
        {{"/u/Docs/x.txt"}, "/u/Docs", true},      // already there
        {{"/Users/A/Docs"}, "/users/a/docs", false},  // names that differ in case are other folders
        {{"/u/Docs/a.txt"}, "/u/docs", false},
        {{"/u/Docs/"}, "/u/Docs/sub/", true},      // trailing separators do not matter
        {{"/u/a.txt", "/u/Docs"}, "/u/Docs/in", true},  // one refused item refuses all
        {{"/u/Docs"}, "/u/Docsx", false},          // a sibling with a longer name
        {{"/u/a.txt", "/v/b.txt"}, "/w", false},
    };
    // On failure each case prints its paths and destination, so the failing row can be identified.
    for (const Case& c : cases)
        EXPECT_EQ(Source::RefusesDrop(c.paths, c.dest), c.refused) << c.paths.join(",").toStdString() << " -> " << c.dest.toStdString();
}

// The destination is a link inside "elsewhere" that points at src/inner. Once resolved it lies
// inside the dragged src, so the link is refused with or without a trailing separator, while the
// real folder holding the link is accepted.
TEST(OutlineDrops, SymlinkBackIntoTheDroppedFolderIsRefused) {
    TempDir dir;
    const QString src = dir.MakeDir("src/inner");
    dir.MakeDir("elsewhere");
    const QString link = dir.Symlink(src, "elsewhere/link");
    EXPECT_TRUE(Source::RefusesDrop({dir("src")}, link));
    EXPECT_TRUE(Source::RefusesDrop({dir("src")}, dir("elsewhere/link/")));
    EXPECT_FALSE(Source::RefusesDrop({dir("src")}, dir("elsewhere")));
}

// Folders are told apart by their exact paths, and by device and inode where both exist: a
// folder of another case is another folder, a folder reached through a link is the same one.
TEST(OutlineDrops, FoldersDifferingInCaseAreDifferentAndLinksLeadToTheSameOne) {
    TempDir dir;
    dir.WriteFile("Docs/a.txt");
    dir.MakeDir("docs");
    dir.MakeDir("Photos/2024");
    dir.MakeDir("photos");
    const QString alias = dir.Symlink(dir("Docs"), "alias");
    const QString photosAlias = dir.Symlink(dir("Photos"), "photos-alias");
    // Onto the other case's pane: a copy from outside, a move from our own panes.
    ShownView v;
    // The pane shows the lower-case docs, so a.txt dragged from Docs comes from another folder and
    // is a real drop, not a no-op.
    ASSERT_TRUE(v.Load(dir("docs")));
    const Source* source = v.Outline()->DataSource();
    const auto docs = Urls({dir("Docs/a.txt")});
    // A null source is a drag from outside the program and keeps Copy. The other pane's outline as
    // source turns the same offered Copy into Move.
    EXPECT_EQ(source->ValidateDrop(docs.get(), nullptr, Qt::CopyAction, nullptr).Operation, Qt::CopyAction);
    EXPECT_EQ(source->ValidateDrop(docs.get(), v.Outline(true), Qt::CopyAction, nullptr).Operation, Qt::MoveAction);
    EXPECT_FALSE(Source::RefusesDrop({dir("Photos")}, dir("photos")));
    // The same folders reached through links.
    EXPECT_TRUE(Source::RefusesDrop({dir("Docs/a.txt")}, alias));         // already there
    // A trailing separator after the link still resolves to Docs, so this is a drop onto itself.
    EXPECT_TRUE(Source::RefusesDrop({dir("Docs")}, alias + "/"));          // onto itself
    EXPECT_TRUE(Source::RefusesDrop({photosAlias}, dir("Photos/2024")));   // into its own subtree
    // photos-alias/2024 resolves to Photos/2024, which has no tie to Docs, so the drop is
    // accepted.
    EXPECT_FALSE(Source::RefusesDrop({dir("Docs/a.txt")}, dir("photos-alias/2024")));
}

TEST(OutlineDrops, TargetsFolderRowsOrTheWholePane) {
    TempDir dir;
    const QString pane = dir.MakeDir("pane");
    dir.MakeDir("pane/folder");
    dir.MakeDir("pane/Tool.app");
    dir.WriteFile("pane/file.txt");
    const QString incoming = dir.WriteFile("incoming.txt");
    ShownView v;
    ASSERT_TRUE(v.Load(pane));
    const Source* source = v.Outline()->DataSource();
    const auto data = Urls({incoming});
    // Validates the same incoming data against the row named rowName. A name no row carries, such
    // as the empty QString(), gives -1 and so a null item, meaning the empty area.
    auto target = [&](const QString& rowName, QObject* from, Qt::DropActions offered) {
        const int row = RowNamed(v, rowName);
        return source->ValidateDrop(data.get(), from, offered, row < 0 ? nullptr : v.Outline()->ItemAtRow(row));
    };
    // A folder row takes the drop itself.
    auto t = target("folder", nullptr, Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(t.Operation, Qt::CopyAction);
    ASSERT_TRUE(t.Item);
    // The folder row itself is the target, shown by the returned Item.
    EXPECT_EQ(t.Item->Path(), dir("pane/folder"));
    // A file row, a bundle row and the empty area give the pane's folder, highlighted whole.
    for (const QString& name : {QStringLiteral("file.txt"), QStringLiteral("Tool.app"), QString()}) {
        t = target(name, nullptr, Qt::CopyAction);
        EXPECT_EQ(t.Operation, Qt::CopyAction) << name.toStdString();
        // A null Item means the drop goes to the pane's own folder, highlighted whole, not to a
        // row.
        EXPECT_FALSE(t.Item) << name.toStdString();
    }
    // Tool.app can be expanded like a folder, yet a drop on it lands in the pane folder, not
    // inside it.
    EXPECT_EQ(source->DropDestination(v.Outline()->ItemAtRow(RowNamed(v, "Tool.app")).get()), pane);
    EXPECT_TRUE(source->IsItemExpandable(v.Outline()->ItemAtRow(RowNamed(v, "Tool.app")).get()));
    // The ".." row is the parent folder, where incoming.txt already lies.
    EXPECT_EQ(source->DropDestination(v.Outline()->ItemAtRow(0).get()), dir.Path());
    // The ".." row's destination is the parent folder, which already holds incoming.txt. The
    // "already there" rule therefore refuses the drop with IgnoreAction.
    EXPECT_EQ(target("..", nullptr, Qt::CopyAction).Operation, Qt::IgnoreAction);
    // Only our own panes' drags move; they offer Copy alone, so where they come from decides.
    EXPECT_EQ(target("folder", v.Outline(true), Qt::CopyAction | Qt::MoveAction).Operation, Qt::MoveAction);
    EXPECT_EQ(target("folder", v.Outline(true), Qt::CopyAction).Operation, Qt::MoveAction);
    // The view widget is not an outline, so a drag from it counts as foreign and copies even when
    // Move is offered.
    EXPECT_EQ(target("folder", &v.view, Qt::CopyAction | Qt::MoveAction).Operation, Qt::CopyAction);
    // From our own panes Ctrl copies; Shift or no key keeps the move. Ctrl with Shift copies.
    // Drags from elsewhere copy whatever is held.
    struct Held { QObject* from; Qt::KeyboardModifiers mods; Qt::DropAction op; };
    // Every case offers Copy alone, so the answer depends only on the source and the modifiers.
    // For example, the left outline with Shift still moves, and Alt leaves the move in place.
    for (const Held& h : {Held{v.Outline(true), Qt::ControlModifier, Qt::CopyAction}, Held{v.Outline(), Qt::ShiftModifier, Qt::MoveAction},
                          Held{v.Outline(true), Qt::ControlModifier | Qt::ShiftModifier, Qt::CopyAction},
                          Held{v.Outline(true), Qt::AltModifier, Qt::MoveAction}, Held{nullptr, Qt::ShiftModifier, Qt::CopyAction},
                          Held{&v.view, Qt::NoModifier, Qt::CopyAction}}) {
        const int row = RowNamed(v, "folder");
        EXPECT_EQ(source->ValidateDrop(data.get(), h.from, Qt::CopyAction, v.Outline()->ItemAtRow(row), h.mods).Operation, h.op)
            << int(h.mods);
    }
    // Nothing droppable, or a destination that is gone.
    QMimeData text;
    // Text without URLs gives nothing to drop, so it is ignored.
    text.setText("hello");
    EXPECT_EQ(source->ValidateDrop(&text, nullptr, Qt::CopyAction, nullptr).Operation, Qt::IgnoreAction);
    // Pointing the pane at a folder that was never created removes the empty area's destination,
    // which also gives IgnoreAction.
    v.view.PaneFor(false).Folder = dir("vanished");
    EXPECT_EQ(source->ValidateDrop(data.get(), nullptr, Qt::CopyAction, nullptr).Operation, Qt::IgnoreAction);
}

// A drop from the other pane with Ctrl held copies; without it the files move.
TEST(OutlineDrops, CtrlCopiesWhatOurPanesDrag) {
    TempDir dir;
    dir.WriteFile("from/copied.txt", "c");
    dir.WriteFile("from/moved.txt", "m");
    dir.MakeDir("to");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("to")));
    Source* source = v.Outline()->DataSource();
    const auto copied = Urls({dir("from/copied.txt")});
    const auto moved = Urls({dir("from/moved.txt")});
    // AcceptDrop with a null row targets the pane folder "to". The file work finishes later, so
    // Settle runs before the contents are read.
    ASSERT_TRUE(source->AcceptDrop(copied.get(), v.Outline(true), Qt::CopyAction, nullptr, Qt::ControlModifier));
    testsupport::Settle();
    EXPECT_EQ(testsupport::ReadAll(dir("to/copied.txt")), "c");
    EXPECT_EQ(testsupport::ReadAll(dir("from/copied.txt")), "c");
    ASSERT_TRUE(source->AcceptDrop(moved.get(), v.Outline(true), Qt::CopyAction, nullptr, Qt::NoModifier));
    testsupport::Settle();
    EXPECT_EQ(testsupport::ReadAll(dir("to/moved.txt")), "m");
    // Without Ctrl the same kind of source moves, so the original file is gone.
    EXPECT_FALSE(platform::Exists(dir("from/moved.txt")));
}

// The 1536-byte file gives 1536 / 1024 = 1.5, shown as "1.5 KB". The 2048 set for the folder later
// gives "2.0 KB".
TEST(OutlineCells, KindsAndTexts) {
    TempDir dir;
    dir.MakeDir("folder");
    dir.WriteFile("pic.PNG", "x");
    dir.WriteFile("doc.pdf", QByteArray(1536, 'x'));
    dir.WriteFile("notes.txt");
    ShownView v;
    ASSERT_TRUE(v.Load(dir.Path()));
    auto node = [&](const QString& name) { return v.Outline()->ItemAtRow(RowNamed(v, name)); };
    struct Case { QString row; int column; bool preview; QString kind; };
    const Case cases[] = {
        {"..", Source::IconColumn, false, "emptyCell"},
        {"..", Source::NameColumn, false, "nameFlatParentI"},
        {"folder", Source::NameColumn, false, "nameFlatDirI"},
        {"notes.txt", Source::NameColumn, false, "nameFlatFileI"},
        {"..", Source::NameColumn, true, "namePrevParent"},
        {"folder", Source::NameColumn, true, "namePrevDir"},
        {"notes.txt", Source::NameColumn, true, "namePrevFile"},
        {"folder", Source::IconColumn, true, "iconCellC"},
        {"notes.txt", Source::IconColumn, true, "iconCellC"},
        {"pic.PNG", Source::IconColumn, true, "imgPreviewCellC"},
        {"doc.pdf", Source::IconColumn, true, "imgPreviewCellC"},
        {"doc.pdf", Source::SizeColumn, false, "sizeCell30"},
        {"doc.pdf", Source::DateColumn, true, "dateCell96"},
    };
    // The identifier depends on the column, the row kind (parent link, folder or file) and preview
    // mode. It is compared as an exact string.
    for (const Case& c : cases)
        EXPECT_EQ(Delegate::CellIdentifier(c.column, *node(c.row), c.preview), c.kind) << c.row.toStdString() << " " << c.column;

    const Source* source = v.Outline()->DataSource();
    EXPECT_EQ(source->SizeText(*node("doc.pdf")), QStringLiteral("1.5 KB"));
    EXPECT_TRUE(source->SizeText(*node("..")).isEmpty());
    // The ".." row has neither a size nor a date. notes.txt was just written, so its date text
    // starts with "Today ".
    EXPECT_TRUE(Source::DateText(*node("..")).isEmpty());
    EXPECT_TRUE(Source::DateText(*node("notes.txt")).startsWith(QStringLiteral("Today ")));
    // A folder's size shows once it is known.
    EXPECT_TRUE(source->SizeText(*node("folder")).isEmpty());
    // FolderSizes maps a folder path to a byte count held by the pane. SizeText reads it, so
    // inserting 2048 shows "2.0 KB" without a rescan.
    v.view.PaneFor(false).FolderSizes.insert(dir("folder"), 2048);
    EXPECT_EQ(source->SizeText(*node("folder")), QStringLiteral("2.0 KB"));
    EXPECT_EQ(v.Outline()->model()->data(v.Outline()->model()->index(0, Source::NameColumn)).toString(), QStringLiteral(".."));

    // What the delegate draws: the ".." name dimmed, other names in the plain text colour,
    // sizes and dates dimmed on every row, nothing in the size and date cells of "..".
    QColor plain = v.Outline()->palette().color(QPalette::Text);
    const QString text = plain.name(QColor::HexArgb);
    // The dim colour is the text colour with alpha kDimAlpha. The assertion below guards that the
    // two strings differ, since otherwise the paint checks could not tell dimmed text from plain.
    plain.setAlphaF(Delegate::kDimAlpha);
    const QString dim = plain.name(QColor::HexArgb);
    ASSERT_NE(dim, text);
    // Paints one cell through the outline's own delegate onto a fresh TextPens and returns what it
    // drew. The rect and palette come from the outline, so colours match the ones computed above.
    auto drawn = [&](const QString& row, int column) {
        TextPens device;
        QPainter painter(&device);
        QStyleOptionViewItem option;
        const QModelIndex index = v.Outline()->model()->index(RowNamed(v, row), column);
        option.rect = v.Outline()->visualRect(index);
        option.palette = v.Outline()->palette();
        option.widget = v.Outline();
        option.state = QStyle::State_Enabled;
        v.Outline()->Delegate()->paint(&painter, option, index);
        // Ends painting before the texts are copied out; the device is destroyed when the lambda
        // returns.
        painter.end();
        return device.texts;
    };
    using Drawn = std::vector<std::pair<QString, QString>>;
    EXPECT_EQ(drawn("..", Source::NameColumn), (Drawn{{"..", dim}}));
    EXPECT_EQ(drawn("..", Source::SizeColumn), Drawn{});
    EXPECT_EQ(drawn("..", Source::DateColumn), Drawn{});
    EXPECT_EQ(drawn("notes.txt", Source::NameColumn), (Drawn{{"notes.txt", text}}));
    EXPECT_EQ(drawn("folder", Source::NameColumn), (Drawn{{"folder", text}}));
    EXPECT_EQ(drawn("doc.pdf", Source::SizeColumn), (Drawn{{"1.5 KB", dim}}));
    EXPECT_EQ(drawn("folder", Source::SizeColumn), (Drawn{{"2.0 KB", dim}}));
    EXPECT_EQ(drawn("notes.txt", Source::DateColumn), (Drawn{{Source::DateText(*node("notes.txt")), dim}}));
}

// Flat rows measure 30. The test sets the preview flag, the row height and the icon column, then
// processes events so the layout updates before it measures 96.
TEST(OutlineCells, ListRowsAre30AndPreviewRows96) {
    TempDir dir;
    dir.WriteFile("a.txt");
    ShownView v;
    ASSERT_TRUE(v.Load(dir.Path()));
    EXPECT_EQ(v.Outline()->visualRect(v.Outline()->model()->index(1, Source::NameColumn)).height(), 30);
    EXPECT_TRUE(v.Outline()->header()->isSectionHidden(Source::IconColumn));
    v.view.PreviewImages = true;
    v.Outline()->SetRowHeight(FileFinderView::kPreviewRowHeight);
    v.view.SetIconColumnForPreview(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(v.Outline()->visualRect(v.Outline()->model()->index(1, Source::NameColumn)).height(), 96);
    EXPECT_FALSE(v.Outline()->header()->isSectionHidden(Source::IconColumn));
    // The shown icon column is as wide as a preview row is tall.
    EXPECT_EQ(v.Outline()->header()->sectionSize(Source::IconColumn), 96);
}

TEST(OutlineCells, ColumnWidthsStayWithinTheirLimits) {
    ShownView v;
    QHeaderView* header = v.Outline()->header();
    struct Case { int column, asked, kept; };
    // Each requested width is clamped to its column's range. Name: 40 becomes 100 and 900 stays.
    // Size: 300 becomes 100 and 10 becomes 60. Date: 500 becomes 180 and 50 becomes 100.
    const Case cases[] = {{Source::NameColumn, 40, 100}, {Source::NameColumn, 900, 900}, {Source::SizeColumn, 300, 100},
                          {Source::SizeColumn, 10, 60}, {Source::DateColumn, 500, 180}, {Source::DateColumn, 50, 100}};
    for (const Case& c : cases) {
        header->resizeSection(c.column, c.asked);
        EXPECT_EQ(header->sectionSize(c.column), c.kept) << c.column << " " << c.asked;
    }
    // The default sort is by name, ascending.
    EXPECT_EQ(header->sortIndicatorSection(), int(Source::NameColumn));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST(OutlineCells, NameTooltipOnlyWhenTruncated) {
    TempDir dir;
    const QString longName = QStringLiteral("a rather long file name that cannot fit in a narrow column.txt");
    dir.WriteFile(longName);
    ShownView v;
    ASSERT_TRUE(v.Load(dir.Path()));
    auto* outline = v.Outline();
    const QModelIndex index = outline->model()->index(1, Source::NameColumn);
    // Hides any tip still shown, then sends a ToolTip help event at the centre of the name cell.
    // It returns the tip turned from markup into plain text, or an empty string when no tip is
    // visible.
    auto tooltipAt = [&] {
        QToolTip::hideText();
        const QPoint pos = outline->visualRect(index).center();
        QHelpEvent event(QEvent::ToolTip, pos, outline->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(outline->viewport(), &event);
        // The tip is markup that draws the name as it is.
        QTextDocument shown;
        shown.setHtml(QToolTip::text());
        return QToolTip::isVisible() ? shown.toPlainText() : QString();
    };
    // At 700 the long name fits, so neither the delegate nor a real help event gives a tip.
    outline->header()->resizeSection(Source::NameColumn, 700);
    EXPECT_TRUE(outline->Delegate()->NameToolTip(outline->visualRect(index), index).isEmpty());
    EXPECT_TRUE(tooltipAt().isEmpty());
    outline->header()->resizeSection(Source::NameColumn, 150);
    EXPECT_EQ(outline->Delegate()->NameToolTip(outline->visualRect(index), index), longName);
    EXPECT_EQ(tooltipAt(), longName);
    // The boundary: fits exactly within the label minus its 4 points of margins.
    const QFont font = platform::SystemFont();
    const int width = QFontMetrics(font).horizontalAdvance(longName);
    // With the text's advance plus the 4 points of margins the name fits exactly. One point less
    // needs the tip, and an empty name never does, even at width 0.
    EXPECT_FALSE(Delegate::TruncatingLabel::NeedsTooltip(longName, font, width + 4));
    EXPECT_TRUE(Delegate::TruncatingLabel::NeedsTooltip(longName, font, width + 3));
    EXPECT_FALSE(Delegate::TruncatingLabel::NeedsTooltip(QString(), font, 0));
}

// Tab and Backtab call OnTab and OnShiftTab once each and leave focus on the box; Space checks it.
// Once disabled, the box refuses focus, so setFocus after focusing the line edit has no effect.
TEST(FilterControls, CheckboxTabCallbacksSpaceAndFocus) {
    QWidget window;
    auto* box = new FileFinderView::FocusableCheckButton(QStringLiteral("Include subfolders"), &window);
    auto* other = new QLineEdit(&window);
    int tabs = 0, backTabs = 0;
    box->OnTab = [&] { ++tabs; };
    box->OnShiftTab = [&] { ++backTabs; };
    window.show();
    window.activateWindow();
    // Key clicks reach the focus widget only in an active window, so the test waits for activation
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    QTest::keyClick(box, Qt::Key_Tab);
    QTest::keyClick(box, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(tabs, 1);
    EXPECT_EQ(backTabs, 1);
    EXPECT_TRUE(box->hasFocus());  // the focus chain did not move
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(box->isChecked());
    box->setEnabled(false);
    EXPECT_FALSE(box->AcceptsFirstResponder());
    other->setFocus();
    box->setFocus();
    EXPECT_FALSE(box->hasFocus());
}

// Ctrl+A in the focused field selects the field's text and does not trigger the window's SelectAll
// action. deselect() first ensures any selection comes from the key alone.
TEST(FilterControls, SearchFieldKeepsSelectAllFromWindowShortcuts) {
    QWidget window;
    auto* field = new FileFinderView::SearchField(&window);
    int rowsSelected = 0;
    auto* selectAll = new QAction(&window);
    selectAll->setShortcut(QKeySequence::SelectAll);
    QObject::connect(selectAll, &QAction::triggered, [&] { ++rowsSelected; });
    window.addAction(selectAll);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    field->setText(QStringLiteral("report"));
    field->deselect();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), QStringLiteral("report"));
    EXPECT_EQ(rowsSelected, 0);
}

TEST(OutlineDrops, DropOnAFolderRowCopiesIntoIt) {
    TempDir dir;
    const QString pane = dir.MakeDir("pane");
    dir.MakeDir("pane/folder");
    const QString incoming = dir.WriteFile("incoming.txt", "data");
    ShownView v;
    ASSERT_TRUE(v.Load(pane));
    auto* outline = v.Outline();
    const QPoint at = outline->visualRect(outline->model()->index(RowNamed(v, "folder"), Source::NameColumn)).center();
    const auto data = Urls({incoming});
    // A real drag enter at the centre of the folder row's name cell is accepted and highlights
    // that row.
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(outline->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(outline->DropHighlightRow(), RowNamed(v, "folder"));
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    // The drop clears the highlight to -1. The copy finishes asynchronously, so the test waits for
    // the file, then checks that the source still holds its data.
    QApplication::sendEvent(outline->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(outline->DropHighlightRow(), -1);
    EXPECT_TRUE(testsupport::WaitFor([&] { return platform::Exists(dir("pane/folder/incoming.txt")); }));
    EXPECT_EQ(testsupport::ReadAll(incoming), QByteArray("data"));
}
