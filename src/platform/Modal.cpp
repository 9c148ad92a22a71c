#include "platform/Modal.h"

#include "platform/Geometry.h"
#include "platform/LineListView.h"
#include "platform/ScreenFit.h"
#include "platform/ShownText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {
ModalResponder& Responder() { static ModalResponder r; return r; }
bool g_strict = false;

[[noreturn]] void FailUnanswered(QDialog& dialog) {
    QString what = dialog.windowTitle();
    if (auto* alert = qobject_cast<ModalAlert*>(&dialog)) what = alert->MessageText() + QStringLiteral(" / ") + alert->InformativeText();
    std::fprintf(stderr, "A modal prompt was shown with no responder set: %s\n", qUtf8Printable(what));
    std::fflush(stderr);
    std::abort();
}

// With a responder the prompt is shown (so focus and posted set-up work behave as in a
// real modal run), then answered synchronously.
int Ask(QDialog& dialog) {
    dialog.show();
    QCoreApplication::processEvents();
    return Responder()(dialog);
}

std::function<void()>& QuitHandler() { static std::function<void()> q; return q; }

// ---- sheets ----

struct OpenSheet {
    QPointer<QDialog> dialog;
    QPointer<QWidget> window;
};
QList<OpenSheet>& Sheets() { static QList<OpenSheet> s; return s; }

bool HasSheet(const QWidget* window) {
    for (const OpenSheet& s : Sheets())
        if (s.dialog && s.window == window) return true;
    return false;
}

bool InsideMenuBar(const QWidget* w) {
    for (; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<const QMenuBar*>(w)) return true;
    return false;
}

// Stands in for window modality: input to a window with an open sheet is dropped, except in
// its menu bar; a click there brings the sheet forward. Shortcuts of the content go too.
class SheetBlocker : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::WindowActivate:
            // The window made active again (restored, its title bar clicked) hands the keys
            // on to its sheet, once this activation is over.
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow() && HasSheet(w))
                QTimer::singleShot(0, w, [window = QPointer<QWidget>(w)] {
                    if (!window || !window->isActiveWindow()) return;
                    const QList<QDialog*> sheets = OpenSheets(window);
                    if (sheets.isEmpty()) return;
                    sheets.last()->raise();
                    sheets.last()->activateWindow();
                });
            return false;
        case QEvent::Shortcut:
            if (auto* shortcut = qobject_cast<QShortcut*>(watched)) {
                auto* owner = qobject_cast<QWidget*>(shortcut->parent());
                return owner && HasSheet(owner->window());
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
        case QEvent::Enter:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TabletPress:
            break;
        default:
            return false;
        }
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !HasSheet(w->window()) || InsideMenuBar(w)) return false;
        if (event->type() == QEvent::MouseButtonPress) {
            const QList<QDialog*> sheets = OpenSheets(w->window());
            if (!sheets.isEmpty()) {
                sheets.last()->raise();
                sheets.last()->activateWindow();
            }
        }
        return true;
    }
};

SheetBlocker*& Blocker() { static SheetBlocker* b = nullptr; return b; }

// The alert's informative text: shown whole while the alert fits its screen, squeezed to a
// few lines that scroll once it would not (a window's size is kept within its screen). No
// frame, no background of its own.
class InformativeScroll : public QScrollArea {
public:
    InformativeScroll(QLabel* text, QWidget* parent) : QScrollArea(parent), text_(text) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setFocusPolicy(Qt::NoFocus);
        setWidget(text);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int h = text_->heightForWidth(width);
        return h >= 0 ? h : text_->sizeHint().height();
    }
    QSize sizeHint() const override {
        const int width = text_->sizeHint().width();
        return QSize(width, heightForWidth(width));
    }
    QSize minimumSizeHint() const override {
        return QSize(text_->minimumSizeHint().width(), std::min(sizeHint().height(), 3 * text_->fontMetrics().lineSpacing()));
    }

private:
    QLabel* text_;
};

void Register(QDialog& dialog, QWidget* window) {
    const bool first = !HasSheet(window);
    Sheets().append({&dialog, window});
    if (!Blocker()) {
        Blocker() = new SheetBlocker;
        qApp->installEventFilter(Blocker());
    }
    if (first) Q_EMIT SheetMonitor::Instance().SheetsChanged(window);
}

void Unregister(QDialog* dialog) {
    QList<QPointer<QWidget>> windows;
    for (qsizetype i = Sheets().size() - 1; i >= 0; --i) {
        const OpenSheet& s = Sheets().at(i);
        if (s.dialog && s.dialog != dialog) continue;
        windows << s.window;
        Sheets().removeAt(i);  // also drops sheets deleted meanwhile
    }
    if (Sheets().isEmpty() && Blocker()) {
        delete Blocker();
        Blocker() = nullptr;
    }
    for (const QPointer<QWidget>& window : windows)
        if (window && !HasSheet(window)) Q_EMIT SheetMonitor::Instance().SheetsChanged(window);
}
} // namespace

ModalAlert::ModalAlert(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString());
    setModal(true);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(16);
    icon_ = new QLabel(this);
    icon_->setAlignment(Qt::AlignTop);
    outer->addWidget(icon_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(8);
    outer->addLayout(column, 1);
    // Both texts may hold names: plain, and wrapped anywhere a long one needs.
    message_ = new WrappingLabel(QString(), this);
    message_->setFont(SystemFont(kSystemFontPx, true));
    informative_ = new WrappingLabel(QString(), this);
    informative_->setFont(SystemFont(kSmallSystemFontPx));
    informative_->setObjectName(QStringLiteral("InformativeText"));
    informativeScroll_ = new InformativeScroll(informative_, this);
    informativeScroll_->hide();
    informativeLines_ = new LineListView(this);
    informativeLines_->setFont(SystemFont(kSmallSystemFontPx));
    informativeLines_->setObjectName(QStringLiteral("InformativeLines"));
    informativeLines_->hide();
    column->addWidget(message_);
    column->addWidget(informativeScroll_);
    column->addWidget(informativeLines_);
    accessoryBox_ = new QVBoxLayout();
    column->addLayout(accessoryBox_);
    buttonRow_ = new QHBoxLayout();
    buttonRow_->addStretch(1);
    column->addSpacing(8);
    column->addLayout(buttonRow_);
    setMinimumWidth(360);
    SetStyle(Warning);
}

void ModalAlert::SetIconVisible(bool visible) { icon_->setVisible(visible); }
bool ModalAlert::IconVisible() const { return !icon_->isHidden(); }

void ModalAlert::SetMessageText(const QString& text) { message_->setText(text); }
QString ModalAlert::MessageText() const { return message_->text(); }

void ModalAlert::SetInformativeText(const QString& text) {
    informative_->setText(text);
    informativeScroll_->setVisible(!text.isEmpty());
}
void ModalAlert::SetInformativeLines(const QStringList& lines) {
    informativeLines_->SetLines(lines);
    informativeLines_->setVisible(!lines.isEmpty());
}

QString ModalAlert::InformativeText() const {
    const QStringList& lines = informativeLines_->Lines();
    if (lines.isEmpty()) return informative_->text();
    return (informative_->text().isEmpty() ? QString() : informative_->text() + u'\n') + lines.join(u'\n');
}

void ModalAlert::SetStyle(int style) {
    style_ = style;
    QStyle::StandardPixmap pm = QStyle::SP_MessageBoxWarning;
    if (style == Informational) pm = QStyle::SP_MessageBoxInformation;
    else if (style == Critical) pm = QStyle::SP_MessageBoxCritical;
    icon_->setPixmap(QApplication::style()->standardIcon(pm).pixmap(48, 48));
}

QPushButton* ModalAlert::AddButton(const QString& title) {
    auto* button = new QPushButton(title, this);
    const int code = kFirstButtonReturn + int(buttons_.size());
    connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
    // The first button is the default one; later buttons go to its left. Every button takes
    // Return while it has the focus (auto-default), as in the desktop's own dialogs.
    buttonRow_->insertWidget(1, button);
    button->setAutoDefault(true);
    if (buttons_.isEmpty()) button->setDefault(true);
    buttons_.append(button);
    return button;
}

QStringList ModalAlert::ButtonTitles() const {
    QStringList titles;
    for (auto* b : buttons_) titles << b->text();
    return titles;
}

void ModalAlert::SetAccessoryView(QWidget* view) {
    if (accessory_) { accessoryBox_->removeWidget(accessory_); accessory_->deleteLater(); }
    accessory_ = view;
    if (view) { view->setParent(this); accessoryBox_->addWidget(view); }
}

QPushButton* ModalAlert::CancelButton() const {
    for (auto* b : buttons_) if (b->text() == u"Cancel") return b;
    return nullptr;
}

int ModalAlert::Run() {
    if (buttons_.isEmpty()) AddButton(QStringLiteral("OK"));
    return RunModal(*this);
}

void ModalAlert::keyPressEvent(QKeyEvent* event) {
    // Reached only while no button has the focus (a focused button takes Return itself): the
    // first button answers, also from a name field.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier &&
        !buttons_.isEmpty()) {
        buttons_.first()->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ModalAlert::reject() {
    // Escape (and a window close) answer with the "Cancel" button when the alert has one.
    if (auto* cancel = CancelButton()) { cancel->click(); return; }
    if (buttons_.size() == 1) { buttons_.first()->click(); return; }
}

void ModalAlert::closeEvent(QCloseEvent* event) {
    if (result() != 0 || !isVisible()) { QDialog::closeEvent(event); return; }
    event->ignore();
    reject();
}

void ModalAlert::showEvent(QShowEvent* event) {
    // Qt sizes a window for its texts at their preferred width, then narrows it to two thirds
    // of the screen; wrapped that much narrower, the texts need more height than they got.
    if (QLayout* box = layout(); box && box->hasHeightForWidth()) {
        int needed = box->totalHeightForWidth(width());
        if (const QScreen* s = screen()) needed = std::min(needed, s->availableGeometry().height() * 2 / 3);
        if (needed > height()) resize(width(), needed);
    }
    QDialog::showEvent(event);
    if (!buttons_.isEmpty() && !accessory_) buttons_.first()->setFocus();
}

namespace {
// Ctrl+Q in an application-modal prompt: the prompt ends as its cancel would, then Quit runs.
std::unique_ptr<QShortcut> CatchQuitKey(QDialog& dialog) {
    // The menu's key for Quit, whatever key scheme the platform theme follows.
    auto quit = std::make_unique<QShortcut>(QKeySequence(Qt::CTRL | Qt::Key_Q), &dialog);
    quit->setContext(Qt::WindowShortcut);
    QObject::connect(quit.get(), &QShortcut::activated, quit.get(), [&dialog] {
        dialog.reject();
        if (dialog.isVisible()) dialog.done(kModalCancel);  // a prompt without a cancel of its own
        if (QuitHandler()) QuitHandler()();
        else QCoreApplication::quit();
    });
    return quit;
}
} // namespace

int RunModal(QDialog& dialog) {
    if (!Responder() && g_strict) FailUnanswered(dialog);
    const std::unique_ptr<QShortcut> quitKey = CatchQuitKey(dialog);
    if (Responder()) {
        const int code = Ask(dialog);
        if (code != kModalLeaveOpen) {
            dialog.done(code);
            dialog.hide();
            return code;
        }
        // Left open: it stays on screen, active, until its own buttons or keys end it.
        QEventLoop loop;
        QObject::connect(&dialog, &QDialog::finished, &loop, [&loop] { loop.exit(); });
        if (dialog.isVisible()) loop.exec(QEventLoop::DialogExec);
        return dialog.result();
    }
    dialog.setWindowModality(Qt::ApplicationModal);
    return dialog.exec();
}

void BeginSheet(QDialog& dialog, QWidget* parent, std::function<void(int)> completion) {
    if (!Responder() && g_strict) FailUnanswered(dialog);
    QWidget* window = parent ? parent->window() : nullptr;
    // A tool window keeps its parent's shortcuts working while it is active (Quit, Get Info).
    const Qt::WindowFlags flags = (dialog.windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool;
    if (window && dialog.parentWidget() != window) dialog.setParent(window, flags);
    else dialog.setWindowFlags(flags);
    dialog.setWindowModality(Qt::NonModal);
    QPointer<QDialog> guard(&dialog);
    QPointer<QWidget> owner(window);
    QObject::connect(&dialog, &QDialog::finished, &dialog, [guard, owner, completion](int code) {
        Unregister(guard);
        // The window takes the keys again, as after a modal dialog.
        if (owner && owner->isVisible() && OpenSheets(owner).isEmpty()) owner->activateWindow();
        if (completion) completion(code);
    }, Qt::SingleShotConnection);
    QObject::connect(&dialog, &QObject::destroyed, [d = &dialog] { Unregister(static_cast<QDialog*>(d)); });
    Register(dialog, window);
    AttachSheet(&dialog, window);
    if (!Responder()) {
        dialog.show();
        dialog.raise();
        dialog.activateWindow();
        return;
    }
    const int code = Ask(dialog);
    if (code != kModalLeaveOpen && guard && OpenSheets().contains(guard.data())) guard->done(code);
}

QList<QDialog*> OpenSheets(const QWidget* window) {
    QList<QDialog*> open;
    for (const OpenSheet& s : Sheets())
        if (s.dialog && (!window || s.window == window)) open << s.dialog;
    return open;
}

void EndOpenSheets() {
    for (QDialog* sheet : OpenSheets()) {
        QPointer<QDialog> guard(sheet);
        if (guard && OpenSheets().contains(sheet)) sheet->done(kModalCancel);
        if (guard) sheet->hide();
    }
}

SheetMonitor& SheetMonitor::Instance() {
    static SheetMonitor* monitor = new SheetMonitor;
    return *monitor;
}

void SetQuitHandler(std::function<void()> quit) { QuitHandler() = std::move(quit); }

void SetModalResponder(ModalResponder responder) { Responder() = std::move(responder); }
bool HasModalResponder() { return bool(Responder()); }
void SetStrictModalMode(bool strict) { g_strict = strict; }

} // namespace platform
