/*
 * Shows a floating tool window that previews one file as an image, a PDF thumbnail, text, or an
 * icon page with name, kind and size. ShowFile bumps a generation counter and queues the render on
 * the walk pool. Both the shared latest_ counter and the panel's own generation_ are checked, so a
 * render for a file no longer requested is skipped or discarded. Render returns a Preview value,
 * and Apply shows the stacked page for its kind, falling back to the icon page. The *Shown
 * accessors report what the current page displays, or an empty value for any other page.
 */
#include "UI/QuickLookPanel.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "Services/FileScannerService.h"
#include "platform/Apps.h"
#include "platform/Dispatch.h"
#include "platform/Icons.h"
#include "platform/Path.h"
#include "platform/ShownText.h"
#include "platform/Thumbnailer.h"

namespace {

// Text when the head has no NUL and is valid UTF-8; the decoder keeps a sequence cut at the
// end of the head as pending state, not as an error.
std::optional<QString> AsText(const QByteArray& head) {
    // A NUL byte marks the file as binary, so no text is shown for it.
    if (head.contains('\0')) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(head);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

bool IsTextType(const QString& type) {
    return type.startsWith(QLatin1String("text/")) || type == QLatin1String("application/json") ||
           type == QLatin1String("application/xml") || type == QLatin1String("application/x-shellscript");
}

} // namespace

QuickLookPanel::Preview QuickLookPanel::Render(const QString& path, int size) {
    Preview preview;
    const QString name = platform::FileName(path);
    const auto status = platform::Stat(path);
    // When stat fails, the preview is not a folder, takes its kind from the name, and keeps its
    // default size and content kind.
    preview.IsFolder = status && status->isDir;
    preview.KindText = preview.IsFolder ? QStringLiteral("Folder") : platform::KindDescriptionForFileName(name);
    if (!status || !status->isRegular) return preview;
    preview.Size = status->size;

    const QString type = platform::ContentTypeForFileName(name);
    // Only the first kTextBytes bytes are read. If reading fails, the preview keeps the default
    // kind, and Apply shows the icon page.
    const std::optional<QByteArray> head = platform::ReadFileHead(path, kTextBytes);
    if (!head) return preview;
    // A PDF is recognised by its content type or by its leading bytes, so a misnamed PDF still
    // gets a thumbnail. If thumbnailing fails, the image and text attempts follow.
    if (type == QLatin1String("application/pdf") || head->startsWith("%PDF-")) {
        preview.Image = platform::RenderPdfThumbnail(path, size);
        if (!preview.Image.isNull()) {
            preview.Kind = ContentKind::Pdf;
            return preview;
        }
    }
    // Text content types skip image decoding and go straight to the text check.
    if (!IsTextType(type) || type == QLatin1String("image/svg+xml")) {
        preview.Image = platform::LoadImageThumbnail(path, size);
        if (!preview.Image.isNull()) {
            preview.Kind = ContentKind::Image;
            return preview;
        }
    }
    if (const std::optional<QString> text = AsText(*head)) {
        preview.Kind = ContentKind::Text;
        // The text shown is only the head that was read, not the whole file.
        preview.Text = *text;
    }
    return preview;
}

QuickLookPanel::QuickLookPanel(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName(QStringLiteral("QuickLookPanel"));
    resize(720, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);

    image_ = new QLabel(stack_);
    image_->setAlignment(Qt::AlignCenter);
    image_->setStyleSheet(QStringLiteral("background: #202020;"));
    stack_->addWidget(image_);

    text_ = new QPlainTextEdit(stack_);
    text_->setReadOnly(true);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setFocusPolicy(Qt::NoFocus);
    stack_->addWidget(text_);

    iconPage_ = new QWidget(stack_);
    auto* iconLayout = new QVBoxLayout(iconPage_);
    iconLayout->addStretch();
    icon_ = new QLabel(iconPage_);
    icon_->setAlignment(Qt::AlignCenter);
    // The name wraps, so a long one is seen whole.
    name_ = new platform::WrappingLabel(QString(), iconPage_);
    kindLabel_ = new QLabel(iconPage_);
    kindLabel_->setTextFormat(Qt::PlainText);
    size_ = new QLabel(iconPage_);
    QFont bold = name_->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    name_->setFont(bold);
    for (QLabel* l : {icon_, name_, kindLabel_, size_}) {
        l->setAlignment(Qt::AlignCenter);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        iconLayout->addWidget(l);
    }
    iconLayout->addStretch();
    stack_->addWidget(iconPage_);
}

void QuickLookPanel::ShowFile(const QString& path) {
    path_ = path;
    kind_ = ContentKind::None;
    setWindowTitle(platform::WindowTitleText(platform::FileName(path)));
    const quint64 generation = ++generation_;
    // generation_ is touched only on the main thread. latest_ mirrors it so the worker can tell
    // whether its request is still the newest.
    latest_->store(generation);
    QPointer<QuickLookPanel> self(this);
    // The QPointer lets the queued work tell whether the panel has been destroyed, and latest is
    // captured by value so the worker can still read it after that.
    platform::WalkPool().Run([self, path, generation, latest = latest_] {
        platform::RunPictureWork(path, kPreviewSize, [self, path, generation, latest] {
            // Skips rendering entirely when a newer ShowFile came in while this request waited.
            if (latest->load() != generation) return;
            Preview preview = Render(path, kPreviewSize);
            platform::PostToMain(self, [self, generation, preview = std::move(preview)] {
                // Checked again on the main thread, since a newer ShowFile may have arrived while
                // this render ran.
                if (self && self->generation_ == generation) self->Apply(preview);
            });
        });
    });
}

void QuickLookPanel::Apply(const Preview& preview) {
    kind_ = preview.Kind;
    switch (preview.Kind) {
    case ContentKind::Image:
    case ContentKind::Pdf:
        image_->setPixmap(QPixmap::fromImage(preview.Image));
        stack_->setCurrentWidget(image_);
        return;
    case ContentKind::Text:
        text_->setPlainText(preview.Text);
        stack_->setCurrentWidget(text_);
        return;
    case ContentKind::None:
    case ContentKind::Icon: break;
    }
    // A None or Icon preview both end on the icon page, and kind_ is set to Icon so IconInfoShown
    // reports it.
    kind_ = ContentKind::Icon;
    const QString name = platform::FileName(path_);
    const QIcon icon = preview.IsFolder ? platform::FolderIcon() : platform::IconForFileName(name);
    icon_->setPixmap(icon.pixmap(128, 128));
    name_->setText(name);
    kindLabel_->setText(preview.KindText);
    // A negative size, which stands for an unknown size, leaves the size label blank.
    size_->setText(preview.Size >= 0 ? FileScannerService::FormatSize(preview.Size) : QString());
    stack_->setCurrentWidget(iconPage_);
}

QString QuickLookPanel::TextShown() const { return kind_ == ContentKind::Text ? text_->toPlainText() : QString(); }

QImage QuickLookPanel::ImageShown() const {
    return kind_ == ContentKind::Image || kind_ == ContentKind::Pdf ? image_->pixmap().toImage() : QImage();
}

QString QuickLookPanel::IconInfoShown() const {
    if (kind_ != ContentKind::Icon) return {};
    return QStringList{name_->text(), kindLabel_->text(), size_->text()}.join(u'\n');
}

void QuickLookPanel::keyPressEvent(QKeyEvent* event) {
    // Space and Escape close the panel, as in the outline.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape) {
        hide();
        event->accept();
        return;
    }
    // Every other key takes the usual widget handling.
    QWidget::keyPressEvent(event);
}
