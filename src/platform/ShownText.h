#pragma once
// Text from outside (file and folder names, paths, kinds, bookmarks, application names) shown
// as it is: Qt reads markup in labels and tooltips, "&" in titles as a mnemonic, a tab in a
// menu item as the start of its shortcut and "[*]" in a window title as the modified mark.
// Every place that shows such text goes through one of these.
#include <QLabel>
#include <QString>

class QTextLayout;

namespace platform {

// Lays the layout's text out in lines of at most width, breaking at spaces where it can and
// anywhere inside a word too long for a line; returns the height of the lines.
qreal LayOutWrapped(QTextLayout& layout, qreal width);

// For a one-line title: line breaks and tabs show as spaces, as a one-line cell draws them.
QString OneLine(const QString& text);
// A menu item's or a button's title: one line, "&" shows as "&" and makes no mnemonic.
QString MenuText(const QString& text);
// A window title: "[*]" shows as it is.
QString WindowTitleText(const QString& text);
// A tooltip (a widget's, an item's, QToolTip::showText): markup that draws exactly the text,
// white space kept, and a line too wide for the screen broken at a space or, inside a word
// too long for the line, at any character.
QString ToolTipText(const QString& text);

// A plain-text label that wraps at spaces and, inside a word too long for its width, at any
// character, so a long name is seen whole; its height follows its width.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString& text = QString(), QWidget* parent = nullptr);
    // Height of text wrapped to width in font (no margins).
    static int TextHeight(const QString& text, const QFont& font, int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMargins Margins() const;
};

} // namespace platform
