#pragma once
// Modal prompts. ModalAlert stands for the classic alert: message, informative text,
// buttons in order returning 1000, 1001, ..., a style and an optional accessory widget.
// Tests answer every prompt through a responder instead of a person.
#include <QDialog>
#include <QList>
#include <climits>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;
class QScrollArea;

namespace platform {

class LineListView;

enum AlertStyle : int { Warning = 0, Informational = 1, Critical = 2 };

inline constexpr int kFirstButtonReturn = 1000;
inline constexpr int kModalAccept = 1;
inline constexpr int kModalCancel = 0;
// A responder's answer that leaves the prompt showing: a sheet stays open until its own
// buttons, keys or Quit end it; an application-modal prompt stays shown in a local event
// loop until it ends.
inline constexpr int kModalLeaveOpen = INT_MIN;

class ModalAlert : public QDialog {
    Q_OBJECT
public:
    explicit ModalAlert(QWidget* parent = nullptr);

    void SetMessageText(const QString& text);
    QString MessageText() const;
    void SetInformativeText(const QString& text);
    // Lines shown below the informative text in a list that lays out only the rows in view,
    // for lists of any length. InformativeText() returns the text and then these lines.
    void SetInformativeLines(const QStringList& lines);
    QString InformativeText() const;
    void SetStyle(int style);
    int Style() const { return style_; }
    // Buttons are laid out right to left in the order added; the first is the default.
    QPushButton* AddButton(const QString& title);
    const QList<QPushButton*>& Buttons() const { return buttons_; }
    QStringList ButtonTitles() const;
    // The widget is owned by the alert and shown between the texts and the buttons.
    void SetAccessoryView(QWidget* view);
    QWidget* AccessoryView() const { return accessory_; }
    // Prompts that ask for a name are questions: they show no icon.
    void SetIconVisible(bool visible);
    bool IconVisible() const;
    // Runs application-modally; returns 1000 + the index of the button pressed.
    int Run();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* CancelButton() const;
    QLabel* icon_;
    QLabel* message_;
    QLabel* informative_;
    // A long informative text scrolls, so the alert with its buttons fits the screen.
    QScrollArea* informativeScroll_;
    LineListView* informativeLines_;
    QVBoxLayout* accessoryBox_;
    QHBoxLayout* buttonRow_;
    QWidget* accessory_ = nullptr;
    QList<QPushButton*> buttons_;
    int style_ = Warning;
};

// Runs the dialog application-modally (posted work keeps running) and returns its stop
// code: 1 accept, 0 cancel, or the prompt's own code passed to done(). Quit's key (Ctrl+Q)
// cancels the prompt, then runs the quit handler.
int RunModal(QDialog& dialog);
// Shows the dialog as a sheet of parent's window; completion receives the stop code. The
// sheet is a child window that blocks input to the window's content but not its menu bar,
// so Quit and the commands that may close a sheet still reach the window.
void BeginSheet(QDialog& dialog, QWidget* parent, std::function<void(int)> completion);
// The sheets open now, oldest first; with a window, only those attached to it.
QList<QDialog*> OpenSheets(const QWidget* window = nullptr);
// Ends every open sheet as its cancel would (Quit).
void EndOpenSheets();
// Tells when a window's first sheet opens or its last one closes.
class SheetMonitor : public QObject {
    Q_OBJECT
public:
    static SheetMonitor& Instance();
Q_SIGNALS:
    void SheetsChanged(QWidget* window);
};
// What Ctrl+Q in an application-modal prompt runs once the prompt is cancelled; without
// one the application's event loops end.
void SetQuitHandler(std::function<void()> quit);

// Tests: answer every prompt synchronously. The responder reads and fills the dialog and
// returns the code. Product code never sets one.
using ModalResponder = std::function<int(QDialog&)>;
void SetModalResponder(ModalResponder responder);
bool HasModalResponder();
// Strict mode: a prompt with no responder fails at once instead of waiting for a person.
void SetStrictModalMode(bool strict);

} // namespace platform
