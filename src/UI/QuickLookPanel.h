#pragma once
// The Quick Look window: one file at a time as a picture (raster images, SVG, the first PDF
// page), as text (the first 8 KB), or as a large icon with the name, kind and size.
#include <QImage>
#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

class QuickLookPanel : public QWidget {
    Q_OBJECT
public:
    enum class ContentKind { None, Image, Pdf, Text, Icon };

    // What the panel shows for a file; made off the main thread.
    struct Preview {
        ContentKind Kind = ContentKind::Icon;
        QImage Image;
        QString Text;
        QString KindText;
        int64_t Size = -1;   // -1 for a folder or a file whose status cannot be read
        bool IsFolder = false;
    };
    // Reads the file only through OpenRegularFile, so a FIFO or a device never blocks.
    static Preview Render(const QString& path, int size);
    static constexpr int kPreviewSize = 640;
    static constexpr int kTextBytes = 8192;

    explicit QuickLookPanel(QWidget* parent = nullptr);

    // Shows a file; the content appears once it has been rendered on a worker thread.
    void ShowFile(const QString& path);
    QString CurrentPath() const { return path_; }
    // The kind of content shown for the current file; None while it is being rendered.
    ContentKind Kind() const { return kind_; }
    // The texts of the icon view and of the text view, and the picture, for what is shown now.
    QString TextShown() const;
    QString IconInfoShown() const;
    QImage ImageShown() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Apply(const Preview& preview);

    QString path_;
    quint64 generation_ = 0;
    // The generation last asked for, for a render that waited its turn to see it is late.
    std::shared_ptr<std::atomic<quint64>> latest_ = std::make_shared<std::atomic<quint64>>(0);
    ContentKind kind_ = ContentKind::None;
    QStackedWidget* stack_;
    QLabel* image_;
    QPlainTextEdit* text_;
    QWidget* iconPage_;
    QLabel* icon_;
    QLabel* name_;
    QLabel* kindLabel_;
    QLabel* size_;
};
