/*
 * Tests the modal alert and sheet helpers. An alert's buttons give return codes in the order they
 * were added, and keys press the default or cancel button. A test responder answers a modal run in
 * place of the user, and work posted before the run is done before the responder is asked. A sheet
 * reports its code through its completion, and a line feed in the informative text is drawn as a
 * new line. Strict modal mode is turned off only around real runs and turned back on right after.
 */
#include "platform/Modal.h"
#include "platform/Dispatch.h"

#include "DrawnText.h"
#include "TestSupport.h"
#include "platform/UserDefaults.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace platform;

namespace {
// Every alert gets the same message and informative text, with the buttons in the given order; the
// caller owns the returned alert, so the tests hold it in a unique_ptr.
ModalAlert* MakeAlert(QStringList buttons) {
    auto* alert = new ModalAlert();
    alert->SetMessageText(QStringLiteral("Replace \"a.txt\"?"));
    alert->SetInformativeText(QStringLiteral("An item with this name already exists."));
    for (const auto& b : buttons) alert->AddButton(b);
    return alert;
}

// Presses a key in the shown alert through a real modal run (no responder).
int RunPressing(ModalAlert& alert, int key) {
    // The run here is real, with no responder, so strict modal mode is off only for its length and
    // back on before returning.
    SetStrictModalMode(false);
    // A zero timer queues the key press, so it reaches the alert only once Run has entered its
    // event loop and the alert is shown.
    QTimer::singleShot(0, &alert, [&alert, key] { QTest::keyClick(&alert, Qt::Key(key)); });
    const int code = alert.Run();
    SetStrictModalMode(true);
    return code;
}
} // namespace

TEST(ModalAlert, ButtonsReturnCodesInOrderAndKeysPressTheRightOne) {
    std::unique_ptr<ModalAlert> a(MakeAlert({QStringLiteral("Replace"), QStringLiteral("Keep Both"), QStringLiteral("Cancel")}));
    EXPECT_EQ(a->ButtonTitles(), (QStringList{QStringLiteral("Replace"), QStringLiteral("Keep Both"), QStringLiteral("Cancel")}));
    // Return presses the first button and gives 1000; Escape presses the third, "Cancel", and
    // gives 1002, so codes count up from 1000 in button order.
    EXPECT_EQ(RunPressing(*a, Qt::Key_Return), 1000);
    EXPECT_EQ(RunPressing(*a, Qt::Key_Escape), 1002);   // Escape presses "Cancel"

    std::unique_ptr<ModalAlert> b(MakeAlert({QStringLiteral("OK")}));
    // With a single button, Escape presses that one too and gives 1000.
    EXPECT_EQ(RunPressing(*b, Qt::Key_Escape), 1000);
}

TEST(ModalAlert, ClickedButtonsAndAnAlertWithNoButtonsGetsOK) {
    // An alert given no buttons is shown with one "OK" button, and clicking it gives 1000.
    std::unique_ptr<ModalAlert> a(MakeAlert({}));
    testsupport::ScopedModalResponder answer([](QDialog& d) {
        auto& alert = static_cast<ModalAlert&>(d);
        EXPECT_EQ(alert.ButtonTitles(), QStringList{QStringLiteral("OK")});
        EXPECT_EQ(alert.MessageText(), QStringLiteral("Replace \"a.txt\"?"));
        // Clicking sets the dialog's result, which the responder hands back as the run's code.
        alert.Buttons().first()->click();
        return alert.result();
    });
    EXPECT_EQ(a->Run(), 1000);
}

TEST(ModalResponder, SeesPostedSetUpWorkAndFillsAccessoryFields) {
    std::unique_ptr<ModalAlert> a(MakeAlert({QStringLiteral("Rename"), QStringLiteral("Cancel")}));
    auto* field = new QLineEdit(QStringLiteral("old name.txt"));
    a->SetAccessoryView(field);
    // Set-up posted just before the modal run, as name prompts do.
    PostToMain(a.get(), [field] { field->setSelection(0, 8); });
    QString selectedWhenAnswered;
    testsupport::ScopedModalResponder answer([&](QDialog&) {
        selectedWhenAnswered = field->selectedText();
        field->setText(QStringLiteral("new.txt"));
        return 1000;
    });
    EXPECT_EQ(a->Run(), 1000);
    EXPECT_EQ(selectedWhenAnswered, QStringLiteral("old name"));
    EXPECT_EQ(field->text(), QStringLiteral("new.txt"));
    // The alert is hidden after the run, even though the responder answered it.
    EXPECT_FALSE(a->isVisible());
}

TEST(ModalResponder, AnswersSheetsThroughTheirCompletion) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    QDialog sheet;
    int seen = -1;
    testsupport::ScopedModalResponder answer([](QDialog&) { return 1; });
    // The responder answers at once, so the completion has already set `seen` by the time
    // BeginSheet returns.
    BeginSheet(sheet, &window, [&](int code) { seen = code; });
    EXPECT_EQ(seen, 1);
}

TEST(ModalSheet, RealSheetReportsItsStopCode) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    auto* sheet = new QDialog(&window);
    int seen = -1;
    SetStrictModalMode(false);
    // A real sheet: BeginSheet returns while the sheet is still open, and the completion runs only
    // when done(3) ends it.
    BeginSheet(*sheet, &window, [&](int code) { seen = code; });
    SetStrictModalMode(true);
    // The sheet must be shown before done is called on it, so the test waits for it to appear.
    ASSERT_TRUE(testsupport::WaitFor([&] { return sheet->isVisible(); }));
    sheet->done(3);
    EXPECT_EQ(seen, 3);
}

// The settings warning: the file's path, a line break, the reason. Drawn in the alert, the
// reason starts a line of its own below the path, at the same left edge.
TEST(ModalAlert, ALineFeedInTheTextStartsANewLine) {
    testsupport::TempDir dir;
    const QString folder = dir.MakeDir(QStringLiteral("cfg/folder.conf"));
    UserDefaults store(folder);
    std::vector<testsupport::DrawnRun> runs;
    QString informative;
    // The responder records the text and what the alert drew, then answers with the first button.
    testsupport::ScopedModalResponder answer([&](QDialog& d) {
        informative = static_cast<ModalAlert&>(d).InformativeText();
        runs = testsupport::DrawnBy(&d).runs;
        return kFirstButtonReturn;
    });
    // The warning is posted rather than run in place, so the test waits until the responder has
    // filled `runs`.
    store.WarnIfUnusable();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !runs.empty(); }));
    ASSERT_EQ(informative, folder + QStringLiteral("\nIt is a folder, not a regular file."));
    const auto runOf = [&](const QString& text) {
        for (const auto& r : runs)
            if (r.text.startsWith(text)) return r.box;
        ADD_FAILURE() << "not drawn on a line of its own: " << text.toStdString();
        return QRectF();
    };
    const QRectF path = runOf(folder), reason = runOf(QStringLiteral("It is a folder"));
    // The reason starts at or below the path's bottom, allowing one pixel, and its left edge is
    // within half a pixel of the path's.
    EXPECT_GE(reason.top(), path.bottom() - 1);
    EXPECT_NEAR(reason.left(), path.left(), 0.5);
}
