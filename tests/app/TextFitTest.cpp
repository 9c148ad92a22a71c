// The window's labels show whole with the default fonts: each control is painted as it is on
// screen, the texts it draws are recorded with their fonts and places, and every text must be
// the control's whole title and lie inside the control.
#include "UI/BatchRenameSheet.h"
#include "UI/FocusableCheckButton.h"
#include "UI/NewVersionBannerView.h"
#include "LaunchedApp.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <climits>

using launched::Launched;
using testsupport::ScopedModalResponder;
using testsupport::TempDir;

namespace {

struct DrawnText {
    QString text;
    double left = 0, right = 0;
};

// A paint device that keeps only the texts painted on it, in device coordinates.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : size_(size) {}
    std::vector<DrawnText> texts;
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextRecorder* owner) : QPaintEngine(AllFeatures), owner_(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override {
            if (state.state() & DirtyTransform) transform_ = state.transform();
        }
        // Everything but text is dropped.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override {
            // The advance of the text in the font it is drawn with.
            const double advance = QFontMetricsF(item.font()).horizontalAdvance(item.text());
            const QPointF from = transform_.map(p), to = transform_.map(p + QPointF(advance, 0));
            owner_->texts.push_back({item.text(), std::min(from.x(), to.x()), std::max(from.x(), to.x())});
        }
        Type type() const override { return User; }

    private:
        TextRecorder* owner_;
        QTransform transform_;
    };
    QSize size_;
    mutable Engine engine_{this};
};

struct Shown {
    std::string what;
    QString text;       // the title the control is asked to show
    QStringList drawn;  // what it painted
    double left = 0, right = 0, width = 0;
};

Shown Paint(const std::string& what, QWidget* w, const QString& text) {
    TextRecorder recorder(w->size());
    w->render(&recorder, QPoint(), QRegion(), QWidget::DrawChildren);
    Shown s{what, text, {}, 1e9, -1e9, double(w->width())};
    for (const DrawnText& t : recorder.texts) {
        s.drawn << t.text;
        s.left = std::min(s.left, t.left);
        s.right = std::max(s.right, t.right);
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
