#pragma once
// A read-only list of text lines, each a row that wraps at any character, so a long name is
// seen whole. Only the rows in view are laid out: a list of a hundred thousand lines opens as
// fast as one of ten. It scrolls by pixels, so a row taller than the list is read to its end;
// rows not laid out yet count as one line until they are.
#include <QAbstractScrollArea>
#include <QStringList>
#include <vector>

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
    // A row's height as far as it is known: laid out, or one line.
    int OneLineHeight() const;
    int KnownHeight(int row) const { return heights_[size_t(row)] > 0 ? heights_[size_t(row)] : OneLineHeight(); }
    // Lays the row out at the view's text width and keeps its height.
    int Measure(int row, QTextLayout* layout = nullptr);
    // Forgets the heights when the text width or the font changed.
    void SyncWidth();
    // Sets the scroll range (pixels) so the last rows can be brought fully into view.
    void UpdateRange();

    QStringList lines_;
    mutable int laidOut_ = 0;
    std::vector<int> heights_;  // per row, 0 until laid out at widthOfHeights_
    int widthOfHeights_ = -1;
    qint64 total_ = 0;          // the rows' heights as far as they are known
};

} // namespace platform
