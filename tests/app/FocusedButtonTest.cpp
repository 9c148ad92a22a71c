// Return and Space press the button that has the focus in every alert, question, prompt and
// sheet; Return presses the first button only while no button has it. Keys go to whatever has
// the focus, as the keyboard sends them, on the launched window and the prompts it opens.
#include "LaunchedApp.h"
#include "UI/BatchRenameSheet.h"
#include "platform/Modal.h"
#include "platform/Path.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <functional>
#include <unistd.h>

using testsupport::ReadAll;
using testsupport::SortedEntryNames;
using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;

static testsupport::RequestPrivateMountNamespace kNs;

namespace {

void KeyToFocus(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    ASSERT_TRUE(target);
    QTest::keyClick(target, key, mods);
}

QString FocusedButton() {
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    return button ? button->text() : QString();
}

// Tab until the button titled title has the focus; an empty title presses no Tab.
bool TabTo(const QString& title) {
    for (int i = 0; i < 40 && !title.isEmpty(); ++i) {
        if (FocusedButton() == title) return true;
        KeyToFocus(Qt::Key_Tab);
    }
    return title.isEmpty();
}

// What one case does in the prompt once it is shown: the Tabs to a button, then the key.
struct Keys {
    const char* focus;  // nullptr: the focus stays where the prompt put it
    Qt::Key key;
};

// Answers the next prompt with those keys, sent while it is shown; records whether one came
// and whether it was still open after them.
struct KeyResponder {
    Keys keys;
    // Typed first, into the field that has the focus.
    std::function<void(QDialog&)> type;
    bool asked = false, reached = false, stillOpen = false;
    testsupport::ScopedModalResponder responder{[this](QDialog& d) {
        asked = true;
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &d; })) << "the prompt is not the active window";
        if (type) type(d);
        reached = TabTo(QString::fromUtf8(keys.focus ? keys.focus : ""));
        EXPECT_TRUE(reached) << "no button " << keys.focus;
        KeyToFocus(keys.key);
        stillOpen = d.isVisible();
        // What stays open is closed with Escape.
        if (stillOpen) QTest::keyClick(&d, Qt::Key_Escape);
        return platform::kModalLeaveOpen;
    }};
};

// a.txt on a volume where no trash can be made: Delete, then the question.
QString PermanentDelete(Keys keys) {
    TempDir dir;
    testsupport::Tmpfs vol(dir, "vol");
    if (!vol.ok) return QStringLiteral("skip: ") + vol.why;
    dir.WriteFile("vol/.Trash-" + QString::number(::getuid()), "");
    dir.WriteFile("vol/a.txt", "a");
    dir.WriteFile("vol/b.txt", "b");
    Launched l(vol.path);
    ClickRow(l.View().LeftOutline(), "a.txt");
    KeyResponder answer{keys, {}};
    l.Press(Qt::Key_Delete);
    if (!WaitFor([&] { return answer.asked; })) return QStringLiteral("no question");
    WaitFor([&] { return !platform::Exists(dir("vol/a.txt")); }, 500);
    return platform::Exists(dir("vol/a.txt")) ? QStringLiteral("kept") : QStringLiteral("deleted");
}

// a.txt cut in the left pane and pasted into the right pane's folder, which holds an a.txt.
QString Conflict(Keys keys) {
    TempDir dir;
    dir.WriteFile("from/a.txt", "new");
    dir.WriteFile("to/a.txt", "old");
    Settings::SetDualPane(true);
    Settings::SetRightFolder(dir("to"));
    Launched l(dir("from"));
    auto* left = l.View().LeftOutline();
    auto* right = l.View().RightOutline();
    WaitFor([&] { return l.Rows(true) == QStringList({"..", "a.txt"}); });
    ClickRow(left, "a.txt");
    l.Press(Qt::Key_X, Qt::ControlModifier);
    ClickRow(right, "a.txt");
    KeyResponder answer{keys, {}};
    l.Press(Qt::Key_V, Qt::ControlModifier);
    if (!WaitFor([&] { return answer.asked; })) return QStringLiteral("no prompt");
    testsupport::Settle();
    WaitFor([&] { return SortedEntryNames(dir("to")).size() > 1 || !platform::Exists(dir("from/a.txt")); }, 500);
    QStringList to;
    for (const QString& name : SortedEntryNames(dir("to"))) to << name + u'=' + QString::fromUtf8(ReadAll(dir("to/" + name)));
    return QStringLiteral("from: ") + SortedEntryNames(dir("from")).join(u',') + QStringLiteral("; to: ") + to.join(u',');
}

// F2 on a.txt, "b" typed over the selected base name.
QString Rename(Keys keys) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    Launched l(dir("f"));
    ClickRow(l.View().LeftOutline(), "a.txt");
    KeyResponder answer{keys, [](QDialog&) { QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("b")); }};
    l.Press(Qt::Key_F2);
    if (!answer.asked) return QStringLiteral("no prompt");
    testsupport::Settle();
    return SortedEntryNames(dir("f")).join(u',');
}

// F2 on two files: the batch rename sheet, "a" to be replaced by "z".
QString BatchRename(Keys keys) {
    TempDir dir;
    dir.WriteFile("f/a1.txt", "1");
    dir.WriteFile("f/a2.txt", "2");
    Launched l(dir("f"));
    ClickRow(l.View().LeftOutline(), "a1.txt");
    ClickRow(l.View().LeftOutline(), "a2.txt", Qt::ShiftModifier);
    // "a" in the find field, which has the keys as the sheet opens, "z" in the replace field
    // clicked for it; a click gives the find field the keys again.
    KeyResponder answer{keys, [](QDialog& d) {
        auto* sheet = qobject_cast<BatchRenameSheet*>(&d);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(QApplication::focusWidget(), sheet->FindField);
        KeyToFocus(Qt::Key_A);
        QTest::mouseClick(sheet->ReplaceField, Qt::LeftButton);
        KeyToFocus(Qt::Key_Z);
        QTest::mouseClick(sheet->FindField, Qt::LeftButton);
    }};
    l.Press(Qt::Key_F2);
    if (!answer.asked) return QStringLiteral("no sheet");
    testsupport::Settle();
    return SortedEntryNames(dir("f")).join(u',');
}

// Ctrl+I on a file: the Get Info sheet with its checksum's "Calculate" and "Close" buttons.
QString GetInfo(Keys keys) {
    TempDir dir;
    dir.WriteFile("f/x.txt", "x");
    Launched l(dir("f"));
    ClickRow(l.View().LeftOutline(), "x.txt");
    KeyResponder answer{keys, {}};
    l.Press(Qt::Key_I, Qt::ControlModifier);
    if (!answer.asked) return QStringLiteral("no sheet");
    testsupport::Settle();
    return answer.stillOpen ? QStringLiteral("open") : QStringLiteral("closed");
}

struct Case {
    const char* prompt;
    std::function<QString(Keys)> run;
    Keys keys;
    const char* outcome;
};

} // namespace

TEST(FocusedButton, ReturnAndSpacePressTheButtonThatHasTheFocus) {
    const Case cases[] = {
        // The question's first button has the focus when it opens.
        {"permanent delete", PermanentDelete, {nullptr, Qt::Key_Return}, "deleted"},
        {"permanent delete", PermanentDelete, {"Cancel", Qt::Key_Return}, "kept"},
        {"permanent delete", PermanentDelete, {"Cancel", Qt::Key_Space}, "kept"},
        {"permanent delete", PermanentDelete, {"Delete", Qt::Key_Space}, "deleted"},
        {"conflict", Conflict, {nullptr, Qt::Key_Return}, "from: ; to: a copy.txt=new,a.txt=old"},
        {"conflict", Conflict, {"Cancel", Qt::Key_Return}, "from: a.txt; to: a.txt=old"},
        {"conflict", Conflict, {"Skip", Qt::Key_Return}, "from: a.txt; to: a.txt=old"},
        {"conflict", Conflict, {"Replace", Qt::Key_Return}, "from: ; to: a.txt=new"},
        {"conflict", Conflict, {"Cancel", Qt::Key_Space}, "from: a.txt; to: a.txt=old"},
        // The name field has the focus: Return presses the first button.
        {"rename", Rename, {nullptr, Qt::Key_Return}, "b.txt"},
        {"rename", Rename, {"Cancel", Qt::Key_Return}, "a.txt"},
        {"rename", Rename, {"Cancel", Qt::Key_Space}, "a.txt"},
        {"batch rename", BatchRename, {nullptr, Qt::Key_Return}, "z1.txt,z2.txt"},
        {"batch rename", BatchRename, {"Cancel", Qt::Key_Return}, "a1.txt,a2.txt"},
        {"batch rename", BatchRename, {"Cancel", Qt::Key_Space}, "a1.txt,a2.txt"},
        {"batch rename", BatchRename, {"Rename", Qt::Key_Space}, "z1.txt,z2.txt"},
        {"get info", GetInfo, {nullptr, Qt::Key_Return}, "closed"},
        {"get info", GetInfo, {"Calculate", Qt::Key_Return}, "open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prompt) + ": " + (c.keys.focus ? c.keys.focus : "as opened") + " + " +
                     (c.keys.key == Qt::Key_Return ? "Return" : "Space"));
        const QString outcome = c.run(c.keys);
        if (outcome.startsWith("skip: ")) GTEST_SKIP() << outcome.toStdString();
        EXPECT_EQ(outcome, QString::fromUtf8(c.outcome));
        EXPECT_TRUE(platform::OpenSheets().isEmpty());
    }
}
