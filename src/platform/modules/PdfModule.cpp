// The PDF module: the first page of a document, drawn into the caller's pixels.
#include "platform/modules/PdfModule.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>

extern "C" __attribute__((visibility("default"))) int corvalume_pdf_first_page_1(const CorvalumePdfFirstPage* page) {
    QFile file;
    if (!file.open(page->fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return 0;
    QPdfDocument doc;
    doc.load(&file);
    if (doc.status() != QPdfDocument::Status::Ready || doc.pageCount() <= 0) return 0;
    // The page size is the crop box with the page's rotation already applied.
    const QSizeF displayed = doc.pagePointSize(0);
    if (!(displayed.width() > 0) || !(displayed.height() > 0)) return 0;
    int width = 0, height = 0;
    ptrdiff_t stride = 0;
    unsigned char* pixels = page->target(page->context, displayed.width(), displayed.height(), &width, &height, &stride);
    if (!pixels || width <= 0 || height <= 0) return 0;
    const QImage rendered = doc.render(0, QSize(width, height));
    if (rendered.isNull()) return 0;
    QImage target(pixels, width, height, qsizetype(stride), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRect(0, 0, width, height), rendered);
    return 1;
}
