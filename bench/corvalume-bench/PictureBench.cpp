// corvalume-bench giantpicture [FILE]: the peak memory and time of showing a JPEG that
// claims 65 000 x 65 000 pixels (a few hundred bytes; made when no FILE is given) in a
// real Quick Look panel, against Qt's own reader asked for the same shown size as a peer.
// Peak memory is the growth of the resident high-water mark above the idle process.
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BenchCommand.h"
#include "UI/QuickLookPanel.h"
#include "platform/Path.h"

namespace {

// A 16 x 16 JPEG whose header claims 65 000 x 65 000.
QByteArray GiantJpeg() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 75);
    for (qsizetype i = 2; i + 9 < jpeg.size();) {
        const uchar marker = uchar(jpeg[i + 1]);
        if (marker == 0xC0 || marker == 0xC2) {
            qToBigEndian(quint16(65000), jpeg.data() + i + 5);
            qToBigEndian(quint16(65000), jpeg.data() + i + 7);
            break;
        }
        i += 2 + (uchar(jpeg[i + 2]) << 8 | uchar(jpeg[i + 3]));
    }
    return jpeg;
}

struct Figures {
    double ms = 0;
    long peakKb = 0;
    QSize shown;
};

Figures Measure(const std::function<QSize()>& show) {
    bench::ResetPeak();
    const long idle = bench::StatusKb("VmHWM:");
    QElapsedTimer timer;
    timer.start();
    Figures f;
    f.shown = show();
    f.ms = double(timer.nsecsElapsed()) / 1e6;
    f.peakKb = bench::StatusKb("VmHWM:") - idle;
    return f;
}

void Print(const char* name, const Figures& f) {
    std::printf("%-26s %5dx%-5d %9.1f ms %9.1f MB above idle\n", name, f.shown.width(), f.shown.height(), f.ms,
                double(f.peakKb) / 1024.0);
}

int Run(const std::vector<std::string>& args) {
    QTemporaryDir scratch;
    QString path;
    if (!args.empty()) {
        path = platform::DecodePath(std::string_view(args[0]));
    } else {
        path = scratch.filePath(QStringLiteral("giant.jpg"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(GiantJpeg()) < 0) return 1;
    }
    std::printf("%s (%lld bytes), shown at %d\n", qPrintable(path), (long long)QFileInfo(path).size(), QuickLookPanel::kPreviewSize);

    QuickLookPanel panel;
    panel.show();
    QCoreApplication::processEvents();
    Print("corvalume quick look", Measure([&] {
        panel.ShowFile(path);
        while (panel.Kind() == QuickLookPanel::ContentKind::None)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The picture as the window holds it, so the command also builds on trees older
        // than the panel's own accessor; a file shown as its icon counts as no picture.
        if (panel.Kind() != QuickLookPanel::ContentKind::Image) return QSize();
        for (const QLabel* label : panel.findChildren<QLabel*>())
            if (label->isVisibleTo(&panel) && !label->pixmap().isNull()) return label->pixmap().size();
        return QSize();
    }));
    // The peer: Qt's reader asked for the shown size, with the allocation limit the
    // application sets for conversions.
    QImageReader::setAllocationLimit(1024);
    Print("qt reader, scaled size", Measure([&] {
        QImageReader reader(path);
        const QSize natural = reader.size();
        reader.setScaledSize(natural.scaled(QuickLookPanel::kPreviewSize, QuickLookPanel::kPreviewSize, Qt::KeepAspectRatio));
        return reader.read().size();
    }));
    return 0;
}

bench::Register registration("giantpicture", "[FILE]", Run);

} // namespace
