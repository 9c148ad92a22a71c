/*
 * Builds small in-memory pictures and PDFs with Qt's writers, and HEIC or AVIF files through a
 * separate helper process. The scoped classes install a platform responder in their constructor
 * and clear it in their destructor, so their lifetimes must not overlap. RequestOffscreenScreen
 * writes a screen description to a temporary file and points the offscreen platform at it through
 * environment variables; these are read only when the application object is created.
 */
#include "GuiTestSupport.h"

#include "TestSupport.h"
#include "platform/Path.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>

namespace testsupport {

QByteArray PngBytes(int width, int height, QColor fill) { return ImageBytes("PNG", width, height, fill); }

QByteArray ImageBytes(const char* format, int width, int height, QColor fill) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray PdfBytes(const QString& text) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(100, 100, text);
    }
    return bytes;
}

bool WriteHeif(const QString& path, const QImage& picture, bool avif) {
    // The intermediate PNG lives in a scratch folder that is removed when the function returns.
    TempDir scratch;
    const QString png = scratch(QStringLiteral("picture.png"));
    if (!picture.save(png, "PNG")) {
        ADD_FAILURE() << "cannot write " << png.toStdString();
        return false;
    }
    // Runs the configured helper with the mode ("avif" or "heic") and the input and output paths,
    // each wrapped in single quotes for the shell.
    const std::string command = std::string(CORVALUME_HEIF_WRITER) + (avif ? " avif '" : " heic '") +
                                *platform::EncodePath(png) + "' '" + *platform::EncodePath(path) + "'";
    const int status = std::system(command.c_str());
    // Exit code 3 returns false without a test failure; any other nonzero status fails the test
    // and shows the command.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return false;
    EXPECT_EQ(status, 0) << command;
    return status == 0;
}

ScopedModalResponder::ScopedModalResponder(platform::ModalResponder responder) { platform::SetModalResponder(std::move(responder)); }
ScopedModalResponder::~ScopedModalResponder() { platform::SetModalResponder({}); }

ScopedLaunchRecorder::ScopedLaunchRecorder(std::function<platform::LaunchResult(const platform::LaunchRequest&)> answer) {
    // The responder captures this, so requests fill the recorder that installed it. Without an
    // answer, every launch reports success.
    platform::SetLaunchResponder([this, answer](const platform::LaunchRequest& r) {
        requests.push_back(r);
        return answer ? answer(r) : platform::LaunchResult{true, {}};
    });
}
ScopedLaunchRecorder::~ScopedLaunchRecorder() { platform::SetLaunchResponder({}); }

// Runs before main, so before QApplication reads the platform's name.
RequestOffscreenScreen::RequestOffscreenScreen(int width, int height, double scale) {
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    // Only an unset platform or a plain "offscreen" is overridden, so an explicit other platform
    // is left alone.
    if (platformName && std::string(platformName) != "offscreen") return;
    char path[] = "/tmp/corvalume-screen-XXXXXX";
    // mkstemp replaces the XXXXXX in path, which then names the created file.
    const int fd = ::mkstemp(path);
    if (fd < 0) return;
    const std::string json = "{\"screens\":[{\"name\":\"test\",\"x\":0,\"y\":0,\"width\":" + std::to_string(width) +
                             ",\"height\":" + std::to_string(height) + ",\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}";
    const bool written = ::write(fd, json.data(), json.size()) == ssize_t(json.size());
    ::close(fd);
    if (!written) return;
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + std::string(path)).c_str(), 1);
    if (scale != 1) ::setenv("QT_SCALE_FACTOR", std::to_string(scale).c_str(), 1);
    // Kept static so the capture-less atexit lambda can reach the file name and delete it when the
    // process exits.
    static std::string configFile = path;
    std::atexit([] { ::unlink(configFile.c_str()); });
}

} // namespace testsupport
