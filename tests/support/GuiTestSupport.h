#pragma once
// Fixtures of tests that link the GUI: responders for prompts and launches, small real
// pictures and documents, the offscreen screen's size. Reached through TestSupport.h.
#include "platform/Launch.h"
#include "platform/Modal.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <functional>
#include <vector>

namespace testsupport {

// Small real documents for preview and thumbnail fixtures.
QByteArray PngBytes(int width = 40, int height = 30, QColor fill = Qt::red);
// The same picture in another format Qt writes ("WEBP", "JPG").
QByteArray ImageBytes(const char* format, int width = 40, int height = 30, QColor fill = Qt::red);
QByteArray PdfBytes(const QString& text = QStringLiteral("page one"));
// A HEIC (or AVIF) photo of the picture at path, made by libheif's encoder in a process of
// its own, so this process never loads libheif for it. False when libheif has no encoder
// for the format here.
bool WriteHeif(const QString& path, const QImage& picture, bool avif = false);

// Answers prompts for the lifetime of the object.
class ScopedModalResponder {
public:
    explicit ScopedModalResponder(platform::ModalResponder responder);
    ~ScopedModalResponder();
};

// Records launch requests instead of starting anything.
class ScopedLaunchRecorder {
public:
    explicit ScopedLaunchRecorder(std::function<platform::LaunchResult(const platform::LaunchRequest&)> answer = {});
    ~ScopedLaunchRecorder();
    std::vector<platform::LaunchRequest> requests;
};

// A test file that needs a screen of a given size (logical size = size / scale) declares
// one of these at namespace scope: the offscreen platform then starts with that screen.
struct RequestOffscreenScreen { RequestOffscreenScreen(int width, int height, double scale = 1); };

} // namespace testsupport
