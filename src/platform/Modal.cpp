#include "platform/Modal.h"

#include "platform/Geometry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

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
// real modal run), answered synchronously, then closed with the answer.
int Answer(QDialog& dialog) {
    dialog.show();
    QCoreApplication::processEvents();
    const int code = Responder()(dialog);
    dialog.done(code);
    dialog.hide();
    return code;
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
    message_ = new QLabel(this);
    message_->setFont(SystemFont(kSystemFontPx, true));
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    informative_ = new QLabel(this);
    informative_->setFont(SystemFont(kSmallSystemFontPx));
    informative_->setWordWrap(true);
    informative_->setTextFormat(Qt::PlainText);
    informative_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    informative_->hide();
    column->addWidget(message_);
    column->addWidget(informative_);
    accessoryBox_ = new QVBoxLayout();
    column->addLayout(accessoryBox_);
    buttonRow_ = new QHBoxLayout();
    buttonRow_->addStretch(1);
    column->addSpacing(8);
    column->addLayout(buttonRow_);
    setMinimumWidth(360);
    SetStyle(Warning);
}

void ModalAlert::SetMessageText(const QString& text) { message_->setText(text); }
QString ModalAlert::MessageText() const { return message_->text(); }

void ModalAlert::SetInformativeText(const QString& text) {
    informative_->setText(text);
    informative_->setVisible(!text.isEmpty());
}
QString ModalAlert::InformativeText() const { return informative_->text(); }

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
    // The first button is the default one; later buttons go to its left.
    buttonRow_->insertWidget(1, button);
    if (buttons_.isEmpty()) { button->setDefault(true); button->setAutoDefault(true); }
    else button->setAutoDefault(false);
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
    QDialog::showEvent(event);
    if (!buttons_.isEmpty() && !accessory_) buttons_.first()->setFocus();
}

int RunModal(QDialog& dialog) {
    if (Responder()) return Answer(dialog);
    if (g_strict) FailUnanswered(dialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    return dialog.exec();
}

void BeginSheet(QDialog& dialog, QWidget* parent, std::function<void(int)> completion) {
    if (Responder()) {
        const int code = Answer(dialog);
        if (completion) completion(code);
        return;
    }
    if (g_strict) FailUnanswered(dialog);
    if (parent && dialog.parentWidget() != parent) dialog.setParent(parent, dialog.windowFlags() | Qt::Sheet);
    dialog.setWindowModality(Qt::WindowModal);
    QObject::connect(&dialog, &QDialog::finished, &dialog, [completion](int code) {
        if (completion) completion(code);
    }, Qt::SingleShotConnection);
    dialog.open();
}

void SetModalResponder(ModalResponder responder) { Responder() = std::move(responder); }
bool HasModalResponder() { return bool(Responder()); }
void SetStrictModalMode(bool strict) { g_strict = strict; }

} // namespace platform
