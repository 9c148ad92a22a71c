#pragma once
// A read-only list of text lines, each a row that wraps at any character, so a long name is
// seen whole. Only the rows in view are laid out: a list of a hundred thousand lines opens as
// fast as one of ten. It scrolls by rows, as a plain-text editor does.
#include <QAbstractScrollArea>
#include <QStringList>

class QTextLayout;

namespace platform {

class LineListView : public QAbstractScrollArea {
    Q_OBJECT
    // For tests: the lines, and how many rows were laid out since they were set.
    Q_PROPERTY(QStringList lines READ Lines)
    Q_PROPERTY(int rowsLaidOut READ RowsLaidOut)
public:
    explicit LineListView(QWidget* parent = nullptr);
    void SetLines(const QStringList& lines);
    const QStringList& Lines() const { return lines_; }
    int RowsLaidOut() const { return laidOut_; }
    // Rows shown without scrolling when the list is longer.
    static constexpr int kMaxShownRows = 12;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The height of row at the given text width; lays it out (counted) into layout when given.
    int RowHeight(int row, int width, QTextLayout* layout = nullptr) const;
    int TextWidth(int viewportWidth) const;
    // Sets the scroll range so the last rows can be brought fully into view.
    void UpdateRange();

    QStringList lines_;
    mutable int laidOut_ = 0;
};

} // namespace platform
