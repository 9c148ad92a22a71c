#include "platform/ShownText.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {

bool BreaksLine(QChar c) {
    switch (c.unicode()) {
    case u'\n': case u'\r': case u'\t': case u'\v': case u'\f': case 0x85: case 0x2028: case 0x2029: return true;
    default: return false;
    }
}

QString LayoutText(QString text) {
    // QTextLayout breaks lines at the Unicode line separator, not at a line feed.
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

// A tooltip may take three quarters of the screen's width, as Qt gives a plain one.
int ToolTipWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() * 3 / 4 : 600;
}

} // namespace

qreal LayOutWrapped(QTextLayout& layout, qreal width) {
    QTextOption option = layout.textOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

QString OneLine(const QString& text) {
    QString line = text;
    for (QChar& c : line)
        if (BreaksLine(c)) c = u' ';
    return line;
}

QString MenuText(const QString& text) {
    return OneLine(text).replace(u'&', QStringLiteral("&&"));
}

QString WindowTitleText(const QString& text) {
    // Qt shows "[*][*]" as "[*]" and takes a lone "[*]" for the modified mark.
    return QString(text).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

QString ToolTipText(const QString& text) {
    if (text.isEmpty()) return text;
    // Markup, so Qt never guesses: every character escaped, white space kept as it is
    // ("pre"), and the breaks a long line needs put in as <br>.
    QString html = QStringLiteral("<p style=\"white-space:pre\">");
    const QStringList paragraphs = text.split(u'\n');
    const QFont font = QToolTip::font();
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        if (p > 0) html += u'\n';
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, font);
        LayOutWrapped(layout, ToolTipWidth());
        for (int i = 0; i < layout.lineCount(); ++i) {
            if (i > 0) html += QStringLiteral("<br>");
            const QTextLine line = layout.lineAt(i);
            html += paragraph.mid(line.textStart(), line.textLength()).toHtmlEscaped();
        }
    }
    return html + QStringLiteral("</p>");
}

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setWordWrap(true);
}

int WrappingLabel::TextHeight(const QString& text, const QFont& font, int width) {
    if (text.isEmpty()) return 0;
    QTextLayout layout(LayoutText(text), font);
    return int(std::ceil(LayOutWrapped(layout, std::max(width, 1))));
}

QMargins WrappingLabel::Margins() const {
    const int m = margin();
    return contentsMargins() + QMargins(m, m, m, m);
}

int WrappingLabel::heightForWidth(int width) const {
    const QMargins m = Margins();
    const int lines = text().isEmpty() ? fontMetrics().height() : TextHeight(text(), font(), width - m.left() - m.right());
    return lines + m.top() + m.bottom();
}

QSize WrappingLabel::sizeHint() const {
    const QMargins m = Margins();
    // The widest line unwrapped, but no wider than Qt's labels grow before they wrap.
    QTextLayout layout(LayoutText(text()), font());
    LayOutWrapped(layout, 1e6);
    qreal natural = 0;
    for (int i = 0; i < layout.lineCount(); ++i) natural = std::max(natural, layout.lineAt(i).naturalTextWidth());
    const int cap = std::min(fontMetrics().averageCharWidth() * 80, maximumWidth());
    const int width = std::min(int(std::ceil(natural)), cap) + m.left() + m.right();
    return QSize(width, heightForWidth(width));
}

QSize WrappingLabel::minimumSizeHint() const {
    // Any width will do: the text wraps to it and the height follows.
    const int width = std::min(sizeHint().width(), fontMetrics().averageCharWidth() * 20);
    const QMargins m = Margins();
    return QSize(width, fontMetrics().height() + m.top() + m.bottom());
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    QTextLayout layout(LayoutText(text()), font());
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    layout.setTextOption(option);
    const qreal height = LayOutWrapped(layout, area.width());
    qreal top = area.top();
    if (alignment() & Qt::AlignVCenter) top += std::max(0.0, (area.height() - height) / 2);
    else if (alignment() & Qt::AlignBottom) top += std::max(0.0, area.height() - height);
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(area.left(), top));
}

} // namespace platform
