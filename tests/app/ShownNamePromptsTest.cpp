// Names in prompts, alerts and sheets on the launched window: the conflict prompt, the
// permanent-delete question, the copy's and the conversion's failure alerts and Get Info
// draw every hostile name as it is, and a long one wraps so it is seen whole inside them.
#include "DrawnText.h"
#include "HostileNames.h"
#include "LaunchedApp.h"
#include "UI/CommandPalette.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/GetInfoSheet.h"
#include "platform/Modal.h"
#include "platform/Path.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <unistd.h>

using launched::ClickOpenMenuItem;
using launched::Launched;
using testsupport::DrawnBy;
using testsupport::HoverToolTip;
using testsupport::TempDir;
using testsupport::WaitFor;
using testsupport::WithoutSpaces;
using Source = FileFinderView::FileDataSource;

namespace {

const testsupport::RequestPrivateMountNamespace kMounts;

QString Quoted(const QString& s) { return u'"' + s + u'"'; }

// A label draws exactly the text, every line of it inside the label, and the label lies
// inside its window.
void ExpectLabelShowsWhole(const std::string& what, QLabel* label, const QString& expected) {
    ASSERT_TRUE(label) << what;
    const testsupport::Drawn drawn = DrawnBy(label);
    EXPECT_EQ(WithoutSpaces(drawn.Text()), WithoutSpaces(expected)) << what;
    EXPECT_TRUE(drawn.Inside()) << what << ": text drawn outside its " << label->width() << " x " << label->height();
    const QRect inWindow(label->mapTo(label->window(), QPoint(0, 0)), label->size());
    EXPECT_TRUE(label->window()->rect().contains(inWindow)) << what << ": label outside its window";
}

QLabel* LabelShowing(QWidget* window, const QString& text) {
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

// An alert shows each line whole: every text it draws lies inside it, nothing scrolls
// sideways, and it fits the screen.
void ExpectAlertShowsWhole(const std::string& what, QDialog& alert, const QStringList& lines) {
    const testsupport::Drawn drawn = DrawnBy(&alert);
    const QString shown = WithoutSpaces(drawn.Text());
    for (const QString& line : lines) EXPECT_TRUE(shown.contains(WithoutSpaces(line))) << what << ": " << line.toStdString();
    EXPECT_TRUE(drawn.Inside()) << what << ": text drawn outside the alert";
    for (QScrollBar* bar : alert.findChildren<QScrollBar*>()) {
        if (bar->orientation() == Qt::Horizontal) {
            EXPECT_FALSE(bar->isVisible()) << what << ": scrolls sideways";
        }
    }
    EXPECT_LE(alert.width(), alert.screen()->availableGeometry().width()) << what;
}

struct App : Launched {
    explicit App(const QString& folder) : Launched(folder) {}
    FileFinderView::FileOutlineView* Outline(bool right = false) { return View().PaneFor(right).Outline; }
    void Click(const QString& name, bool right = false) {
        ASSERT_TRUE(WaitFor([&] { return Rows(right).contains(name); }));
        const int row = int(Rows(right).indexOf(name));
        QTest::mouseClick(Outline(right)->viewport(), Qt::LeftButton, {},
                          Outline(right)->visualRect(Outline(right)->model()->index(row, Source::NameColumn)).center());
    }
};

} // namespace

// Copying an item to a folder that holds one of its name asks first: title and message are drawn as they are,
// a long name wrapped inside the prompt.
TEST(ShownNamePrompts, ConflictPromptShowsTheNameWhole) {
    hostile::Tree tree;
    testsupport::OpenWatch picture(tree.picture);
    for (const hostile::Name& n : tree.names) tree.dir.WriteFile("dest/" + n.name, "there");
    Settings::SetDualPane(true);
    Settings::SetRightFolder(tree.dir("dest"));
    App l(tree.dir("files"));
    ASSERT_TRUE(WaitFor([&] { return l.Rows(true).size() == qsizetype(tree.names.size()) + 1; }));
    for (const hostile::Name& n : tree.names) {
        SCOPED_TRACE(n.what);
        int asked = 0;
        testsupport::ScopedModalResponder answer([&](QDialog& prompt) {
            ++asked;
            ExpectLabelShowsWhole("title", prompt.findChild<QLabel*>("title"),
                                  "An item named " + Quoted(n.name) + " already exists in " + Quoted("dest"));
            ExpectLabelShowsWhole("message", prompt.findChild<QLabel*>("message"),
                                  "Keep Both keeps the existing items and adds the new ones with a \"copy\" name. Replace overwrites the existing items.");
            return int(FileFinderView::ConflictChoice::Skip);
        });
        // The row's context menu: Copy to "dest", the other pane's folder.
        l.Click(n.name);
        l.Press(Qt::Key_F10, Qt::ShiftModifier);
        ASSERT_TRUE(ClickOpenMenuItem(QStringLiteral("Copy to \"dest\"")));
        testsupport::Settle();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(testsupport::ReadAll(tree.dir("dest/" + n.name)), "there");
    }
    EXPECT_FALSE(picture.Opened()) << "the <img> tag was read";
}

// Trash on a volume without one asks to delete permanently, naming the item whole.
TEST(ShownNamePrompts, PermanentDeleteQuestionShowsTheNameWhole) {
    hostile::Tree tree;
    testsupport::Tmpfs volume(tree.dir, "vol");
    if (!volume.ok) GTEST_SKIP() << volume.why.toStdString();
    // The per-user trash name is taken by a file: no trash can be had on this volume.
    tree.dir.WriteFile("vol/.Trash-" + QString::number(::getuid()));
    for (const hostile::Name& n : tree.names) tree.dir.WriteFile("vol/" + n.name, "x");
    App l(volume.path);
    for (const hostile::Name& n : tree.names) {
        SCOPED_TRACE(n.what);
        int asked = 0;
        testsupport::ScopedModalResponder answer([&](QDialog& dialog) {
            auto* alert = qobject_cast<platform::ModalAlert*>(&dialog);
            if (!alert) return 0;
            ++asked;
            const QString message = Quoted(n.name) + " can't be moved to the Trash.";
            ExpectLabelShowsWhole("message", LabelShowing(alert, alert->MessageText()), message);
            ExpectAlertShowsWhole("question", *alert, {message});
            return platform::kFirstButtonReturn + 1;  // Cancel
        });
        l.Click(n.name);
        l.Press(Qt::Key_Delete);
        testsupport::Settle();
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(platform::Exists(tree.dir("vol/" + n.name)));
    }
}

// A copy that fails for every item ends in one alert listing each name with its reason.
TEST(ShownNamePrompts, CopyFailureAlertShowsEveryNameWhole) {
    if (!testsupport::PermissionsEnforced()) GTEST_SKIP() << "permission bits are not enforced here";
    hostile::Tree tree;
    testsupport::OpenWatch picture(tree.picture);
    tree.dir.MakeDir("out");
    QStringList lines;
    for (const hostile::Name& n : tree.names) {
        ASSERT_TRUE(testsupport::Chmod(tree.dir("files/" + n.name), 0));
        lines << n.name + ": Permission denied";
    }
    Settings::SetDualPane(true);
    Settings::SetRightFolder(tree.dir("out"));
    App l(tree.dir("files"));
    int alerts = 0;
    testsupport::ScopedModalResponder answer([&](QDialog& dialog) {
        auto* alert = qobject_cast<platform::ModalAlert*>(&dialog);
        if (!alert) return 0;
        ++alerts;
        ExpectAlertShowsWhole("copy failure", *alert, lines);
        return platform::kFirstButtonReturn;
    });
    ASSERT_TRUE(WaitFor([&] { return l.Rows().size() == qsizetype(tree.names.size()) + 1; }));
    l.Click(tree.names.front().name);
    l.Press(Qt::Key_A, Qt::ControlModifier);
    l.Press(Qt::Key_C, Qt::ControlModifier);
    l.Click("..", true);
    l.Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return alerts == 1; }));
    EXPECT_FALSE(picture.Opened()) << "the <img> tag was read";
}

// Pictures that cannot be read end in "Conversion Failed", listing each name whole.
TEST(ShownNamePrompts, ConversionFailureAlertShowsEveryNameWhole) {
    hostile::Tree tree;
    testsupport::OpenWatch picture(tree.picture);
    QStringList names;
    for (const hostile::Name& n : tree.names) {
        tree.dir.WriteFile("pictures/" + n.name + ".png", "not a picture");
        names << n.name + ".png";
    }
    App l(tree.dir("pictures"));
    int alerts = 0;
    testsupport::ScopedModalResponder answer([&](QDialog& dialog) {
        if (auto* palette = dialog.findChild<QLineEdit*>(); palette && !qobject_cast<platform::ModalAlert*>(&dialog)) {
            QTest::keyClicks(palette, "Convert Image(s) to JPG");
            QTest::keyClick(palette, Qt::Key_Return);
            return dialog.result();
        }
        auto* alert = qobject_cast<platform::ModalAlert*>(&dialog);
        if (!alert) return 0;
        ++alerts;
        EXPECT_EQ(alert->MessageText(), "Conversion Failed");
        ExpectAlertShowsWhole("conversion failure", *alert, names);
        return platform::kFirstButtonReturn;
    });
    ASSERT_TRUE(WaitFor([&] { return l.Rows().size() == qsizetype(tree.names.size()) + 1; }));
    l.Click(names.front());
    l.Press(Qt::Key_A, Qt::ControlModifier);
    l.Press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(WaitFor([&] { return alerts == 1; }));
    EXPECT_FALSE(picture.Opened()) << "the <img> tag was read";
}

// Get Info draws the name and the folder as they are, in its fields and their tooltips,
// and the whole SHA-256.
TEST(ShownNamePrompts, GetInfoShowsTheNameAndTheWholeChecksum) {
    hostile::Tree tree;
    testsupport::OpenWatch picture(tree.picture);
    // Get Info again right after closing it is held back a moment; not in this test.
    testsupport::ScopedTimingScale quick(0.01);
    App l(tree.dir("files"));
    testsupport::ScopedModalResponder leaveOpen([](QDialog&) { return platform::kModalLeaveOpen; });
    bool summed = false;
    for (const hostile::Name& n : tree.names) {
        SCOPED_TRACE(n.what);
        l.Click(n.name);
        l.Press(Qt::Key_I, Qt::ControlModifier);
        ASSERT_EQ(platform::OpenSheets(l.app.MainWindow).size(), 1);
        QPointer<FileFinderView::GetInfoSheet> sheet = qobject_cast<FileFinderView::GetInfoSheet*>(platform::OpenSheets(l.app.MainWindow).first());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->windowTitle(), n.name + " Info");
        const testsupport::Drawn name = DrawnBy(sheet->NameField());
        EXPECT_EQ(WithoutSpaces(name.Text()), WithoutSpaces(n.name));
        EXPECT_TRUE(name.Inside());
        launched::ActivateWindow(sheet);
        QWidget* tip = HoverToolTip(sheet->NameField()->viewport(), sheet->NameField()->viewport()->rect().center());
        ASSERT_TRUE(tip);
        EXPECT_EQ(WithoutSpaces(DrawnBy(tip).Text()), WithoutSpaces(n.name)) << "name tooltip";
        QLabel* where = sheet->ValueField("Where");
        ASSERT_TRUE(where);
        tip = HoverToolTip(where, where->rect().center());
        ASSERT_TRUE(tip);
        EXPECT_EQ(WithoutSpaces(DrawnBy(tip).Text()), WithoutSpaces(tree.dir("files"))) << "folder tooltip";
        if (!summed) {
            summed = true;
            // Content whose digest is the widest this field's font draws: the hardest to fit.
            QTextEdit* checksum = sheet->ChecksumField();
            const QFontMetricsF metrics(checksum->font());
            QByteArray content, digest;
            for (int i = 0; i < 3000; ++i) {
                const QByteArray candidate = QByteArray::number(i);
                const QByteArray hex = QCryptographicHash::hash(candidate, QCryptographicHash::Sha256).toHex();
                if (digest.isEmpty() || metrics.horizontalAdvance(QString::fromLatin1(hex)) > metrics.horizontalAdvance(QString::fromLatin1(digest))) {
                    content = candidate;
                    digest = hex;
                }
            }
            tree.dir.WriteFile("files/" + n.name, content);
            QTest::mouseClick(sheet->CalculateButton(), Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return checksum->toPlainText().size() == 64; }));
            EXPECT_EQ(checksum->toPlainText(), QString::fromLatin1(digest));
            const testsupport::Drawn digits = DrawnBy(checksum);
            EXPECT_EQ(WithoutSpaces(digits.Text()), QString::fromLatin1(digest)) << "digits drawn";
            EXPECT_TRUE(digits.Inside()) << "a line of the checksum is cut off";
            const QRect field(checksum->mapTo(sheet, QPoint(0, 0)), checksum->size());
            for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
                if (!button->isVisible()) continue;
                EXPECT_FALSE(field.intersects(button->geometry())) << "checksum over " << button->text().toStdString();
            }
        }
        QTest::keyClick(sheet, Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([&] { return platform::OpenSheets().isEmpty(); }));
        WaitFor([&] { return FileFinderView::GetInfoSheet::TickMs() >= l.View().InfoReopenBlockedUntil; });
        launched::ActivateWindow(l.app.MainWindow);
    }
    EXPECT_FALSE(picture.Opened()) << "the <img> tag was read";
}
