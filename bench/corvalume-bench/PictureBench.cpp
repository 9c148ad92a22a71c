// corvalume-bench giantpicture [FILE [ours|qt]]: the peak memory and time of showing a JPEG
// that claims 65 000 x 65 000 pixels (a few hundred bytes; made when no FILE is given) in a
// real Quick Look panel, against Qt's own reader asked for the same shown size as a peer
// (one of the two only, when named). Peak memory is the growth of the resident high-water
// mark above the idle process.
//
// corvalume-bench pictureset [FOLDER]: the same for a fixed set of camera-sized pictures
// (made in FOLDER when missing there, else in a temporary folder), each reader of each
// picture in a process of its own, so no figure inherits another's heap.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImageWriter>
#include <QProcess>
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
#include "Pictures.h"
#include "UI/QuickLookPanel.h"
#include "platform/ImageDecode.h"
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

Figures ShownInQuickLook(const QString& path) {
    QuickLookPanel panel;
    panel.show();
    QCoreApplication::processEvents();
    return Measure([&] {
        panel.ShowFile(path);
        while (panel.Kind() == QuickLookPanel::ContentKind::None)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The picture as the window holds it, so the command also builds on trees older
        // than the panel's own accessor; a file shown as its icon counts as no picture.
        if (panel.Kind() != QuickLookPanel::ContentKind::Image) return QSize();
        for (const QLabel* label : panel.findChildren<QLabel*>())
            if (label->isVisibleTo(&panel) && !label->pixmap().isNull()) return label->pixmap().size();
        return QSize();
    });
}

// The peer: Qt's reader asked for the shown size, with the allocation limit the
// application sets for conversions.
Figures ShownByQtReader(const QString& path) {
    QImageReader::setAllocationLimit(1024);
    return Measure([&] {
        QImageReader reader(path);
        const QSize natural = reader.size();
        reader.setScaledSize(natural.scaled(QuickLookPanel::kPreviewSize, QuickLookPanel::kPreviewSize, Qt::KeepAspectRatio));
        return reader.read().size();
    });
}

int Run(const std::vector<std::string>& args) {
    QTemporaryDir scratch;
    QString path;
    const std::string only = args.size() > 1 ? args[1] : std::string();
    if (!args.empty()) {
        path = platform::DecodePath(std::string_view(args[0]));
    } else {
        path = scratch.filePath(QStringLiteral("giant.jpg"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(GiantJpeg()) < 0) return 1;
    }
    std::printf("%s (%lld bytes), shown at %d\n", qPrintable(path), (long long)QFileInfo(path).size(), QuickLookPanel::kPreviewSize);

    if (only != "qt") Print("corvalume quick look", ShownInQuickLook(path));
    if (only != "ours") Print("qt reader, scaled size", ShownByQtReader(path));
    return 0;
}

bench::Register registration("giantpicture", "[FILE [ours|qt]]", Run);

// ---- the fixed set ----

struct Picture {
    const char* name;
    const char* file;
    std::function<bool(const QString&)> make;
};

const QColor kTop(200, 40, 30), kBottom(30, 60, 200);

// A TIFF of grainy bands, as a scanner writes one: whole, through Qt's writer.
bool WriteTiff(const QString& path, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) return false;
    for (int y = 0; y < size.height(); ++y) {
        const QColor band = testsupport::BandColour(size, y, kTop, kBottom);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = int((quint32(x) * 2654435761u ^ quint32(y) * 40503u) >> 29) - 4;
            line[x] = qRgb(std::clamp(band.red() + noise, 0, 255), std::clamp(band.green() + noise, 0, 255),
                           std::clamp(band.blue() + noise, 0, 255));
        }
    }
    QImageWriter writer(path, "tiff");
    writer.setCompression(1);  // LZW
    return writer.write(image);
}

const std::vector<Picture>& PictureSet() {
    using testsupport::Chroma;
    static const std::vector<Picture> set = {
        {"24 MP progressive 4:4:4", "progressive-444-24mp.jpg",
         [](const QString& p) { return testsupport::WriteBandedJpeg(p, {6000, 4000}, {true, Chroma::Full}, kTop, kBottom, true); }},
        {"48 MP progressive 4:2:0", "progressive-420-48mp.jpg",
         [](const QString& p) { return testsupport::WriteBandedJpeg(p, {8000, 6000}, {true, Chroma::Quarter}, kTop, kBottom, true); }},
        {"36 MP interlaced PNG", "interlaced-36mp.png",
         [](const QString& p) { return testsupport::WriteInterlacedPng(p, {7360, 4912}, kTop, kBottom, true); }},
        {"200 MP baseline JPEG", "baseline-200mp.jpg",
         [](const QString& p) { return testsupport::WriteBandedJpeg(p, {17320, 11548}, {false, Chroma::Quarter}, kTop, kBottom, true); }},
        {"65000x65000 JPEG (claimed)", "giant-65000.jpg",
         [](const QString& p) {
             QFile file(p);
             return file.open(QIODevice::WriteOnly) && file.write(GiantJpeg()) > 0;
         }},
        {"7000x7000 TIFF", "scan-7000.tif", [](const QString& p) { return WriteTiff(p, {7000, 7000}); }},
    };
    return set;
}

// One reader of one picture in a child: its "shown WxH, ms, MB" figures.
struct ChildFigures {
    QString shown = QStringLiteral("-");
    QString ms = QStringLiteral("-");
    QString mb = QStringLiteral("-");
};

ChildFigures MeasureInChild(const QString& path, const char* reader) {
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("giantpicture"), path, QString::fromLatin1(reader)});
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start();
    ChildFigures f;
    if (!child.waitForFinished(600000)) return f;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("corvalume quick look") && !line.startsWith("qt reader")) continue;
        const QList<QByteArray> w = line.simplified().split(' ');
        if (w.size() < 7) continue;
        // ... WxH MS ms MB MB above idle
        f.shown = QString::fromLatin1(w[w.size() - 7]);
        f.ms = QString::fromLatin1(w[w.size() - 6]);
        f.mb = QString::fromLatin1(w[w.size() - 4]);
    }
    // A file shown as its icon has no picture size.
    if (f.shown == QLatin1String("0x0") || f.shown == QLatin1String("-1x-1")) f.shown = QStringLiteral("icon");
    return f;
}

int RunSet(const std::vector<std::string>& args) {
    QTemporaryDir scratch;
    const QString folder = args.empty() ? scratch.path() : platform::DecodePath(std::string_view(args[0]));
    if (!QDir().mkpath(folder)) return 1;
    std::printf("memory one decode may hold: %lld MB; MB below are the resident peak above idle\n",
                (long long)(platform::kDecodeMemoryBound >> 20));
    std::printf("%-28s %8s | %-28s | %-28s\n", "picture", "file MB", "corvalume quick look", "qt reader, scaled size");
    std::printf("%-28s %8s | %9s %8s %9s | %9s %8s %9s\n", "", "", "shown", "ms", "MB", "shown", "ms", "MB");
    for (const Picture& p : PictureSet()) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(p.file));
        if (!QFileInfo::exists(path) && !p.make(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
        const ChildFigures ours = MeasureInChild(path, "ours");
        const ChildFigures qt = MeasureInChild(path, "qt");
        std::printf("%-28s %8.1f | %9s %8s %9s | %9s %8s %9s\n", p.name, double(QFileInfo(path).size()) / 1048576.0,
                    qPrintable(ours.shown), qPrintable(ours.ms), qPrintable(ours.mb), qPrintable(qt.shown),
                    qPrintable(qt.ms), qPrintable(qt.mb));
        std::fflush(stdout);
    }
    return 0;
}

bench::Register setRegistration("pictureset", "[FOLDER]", RunSet);

} // namespace
