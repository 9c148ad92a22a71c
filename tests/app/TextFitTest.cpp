// The window's labels show whole with the default fonts: each control is painted as it is on
// screen, the texts it draws are recorded with their fonts and places, and every text must be
// the control's whole title and lie inside the control.
#include "UI/BatchRenameSheet.h"
#include "UI/FocusableCheckButton.h"
#include "UI/NewVersionBannerView.h"
#include "DrawnText.h"
#include "LaunchedApp.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

using launched::Launched;
using testsupport::ScopedModalResponder;
using testsupport::TempDir;

namespace {

struct Shown {
    std::string what;
    QString text;       // the title the control is asked to show
    QStringList drawn;  // what it painted
    double left = 0, right = 0, width = 0;
};

Shown Paint(const std::string& what, QWidget* w, const QString& text) {
    Shown s{what, text, {}, 1e9, -1e9, double(w->width())};
    for (const testsupport::DrawnRun& run : testsupport::DrawnBy(w).runs) {
        s.drawn << run.text;
        s.left = std::min(s.left, run.box.left());
        s.right = std::max(s.right, run.box.right());
    }
    return s;
}

QString ButtonText(const QAbstractButton* b) { return b->text().replace(QStringLiteral("&&"), QStringLiteral("&")); }

} // namespace

TEST(TextFit, EveryLabelShowsWhole) {
    TempDir dir;
    // Deep enough that the path bar drops segments from the left; a name the length
    // estimate fits but the font does not, one too long for any segment, and a bold last one.
    const QString deep = "Archive 2023 and earlier/Quarterly Reports Overview/WWWWWWWWWWWW/MMMMMMMMMMMMMMMMMMMMMMMM/Documents";
    const QString folder = dir.MakeDir(deep);
    dir.WriteFile(deep + "/a.txt");
    dir.WriteFile(deep + "/b.txt");
    Launched l(folder);
    FileFinderView& v = l.View();
    std::vector<Shown> table;
    auto add = [&](const std::string& what, QWidget* w, const QString& text) { table.push_back(Paint(what, w, text)); };
    // A button's state goes into its row: "on" and "off" draw differently.
    auto addButton = [&](const std::string& where, QAbstractButton* b) {
        add(where + " " + ButtonText(b).toStdString() + (b->isChecked() ? " (on)" : ""), b, ButtonText(b));
    };

    // Toolbar buttons off, then on (the user's clicks), then off again.
    QToolButton* toggles[] = {v.SidebarButton, v.DualPaneButton, v.IconPreviewButton, v.HoverPreviewButton};
    addButton("toolbar", v.ResetFiltersButton);
    for (int pass = 0; pass < 2; ++pass) {
        for (QToolButton* b : toggles) {
            addButton("toolbar", b);
            QTest::mouseClick(b, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
    }
    addButton("toolbar", v.RecursiveCheckbox);
    add("date popup", v.DatePopup, v.DatePopup->currentText());
    add("size popup", v.SizePopup, v.SizePopup->currentText());
    for (const auto& [type, b] : v.TypeButtons) {
        addButton("type strip", b);
        QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
        addButton("type strip", b);
    }
    // The path bar of one pane, then of both (narrower groups cut and drop more).
    for (const bool dual : {false, true}) {
        if (dual) QTest::mouseClick(v.DualPaneButton, Qt::LeftButton);
        ASSERT_EQ(v.DualPane, dual);
        for (QAbstractButton* b : v.PathBar->findChildren<QAbstractButton*>())
            if (b->isVisible() && !b->text().isEmpty()) addButton(dual ? "dual path bar" : "path bar", b);
    }

    // The batch-rename sheet, opened with F2 on two files, on each of its panels; first the
    // filters the type buttons left on go, and the rescan they start ends.
    QTest::mouseClick(v.ResetFiltersButton, Qt::LeftButton);
    auto* outline = v.LeftOutline();
    ASSERT_TRUE(testsupport::WaitFor([&] { return l.Rows() == QStringList({"..", "a.txt", "b.txt"}); })) << l.Rows().join(u',').toStdString();
    outline->setFocus();
    outline->SelectRows({1, 2});
    bool sheetShown = false;
    {
        ScopedModalResponder answer([&](QDialog& d) {
            auto* s = qobject_cast<BatchRenameSheet*>(&d);
            if (!s) return 0;
            sheetShown = true;
            for (int mode = 0; mode < 4; ++mode) {
                QTest::mouseClick(s->ModeControl->Segment(mode), Qt::LeftButton);
                for (QAbstractButton* b : s->findChildren<QAbstractButton*>())
                    if (b->isVisible()) addButton("sheet", b);
                for (QLabel* label : s->findChildren<QLabel*>())
                    if (label->isVisible()) add("sheet label " + label->text().toStdString(), label, label->text());
            }
            QTest::keyClick(s, Qt::Key_Escape);
            return d.result();
        });
        QTest::keyClick(outline, Qt::Key_F2);
    }
    EXPECT_TRUE(sheetShown);

    // The new-version banner's buttons.
    NewVersionBannerView banner(QRect(0, 0, 820, 38));
    banner.show();
    for (QPushButton* b : banner.Buttons) addButton("banner", b);

    // The rows that once came out cut are in the table.
    for (const char* row : {"toolbar Hover Preview (on)", "sheet Sentence case", "path bar …", "path bar WWWWWWWWWWWW", "path bar Documents",
                            "dual path bar Documents"})
        EXPECT_TRUE(std::any_of(table.cbegin(), table.cend(), [&](const Shown& s) { return s.what == row; })) << row;
    for (const Shown& s : table) {
        EXPECT_EQ(s.drawn.join(QString()), s.text) << s.what << " is not drawn whole";
        EXPECT_GE(s.left, 0) << s.what << " starts before its control";
        EXPECT_LE(s.right, s.width) << s.what << " ends at " << s.right << " in a control " << s.width << " wide";
    }
}
