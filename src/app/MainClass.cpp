#include "app/MainClass.h"

#include "app/AppDelegate.h"
#include "app/OpenRequests.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "platform/IconFiles.h"
#include "platform/Icons.h"
#include "platform/Memory.h"
#include "platform/SettingsAlert.h"
#include "platform/Timing.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <thread>
#include <unistd.h>

namespace {

// File operations get this long to remove their partial targets when the user quits.
constexpr double kQuitOperationGrace = 2.0;

int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const int saved = errno;
    const char byte = 'q';
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// Pieces of work the first window waits for that need no widget run on threads of
// their own while the main thread connects to the display and builds the window.
// fontconfig reads its configuration files and font lists when the window measures its first
// text; it is plain C, so it may start before the application object.
void StartReadingFontConfiguration() {
    std::thread([] { FcInit(); }).detach();
}

// With the first PNG it reads (a theme icon), Qt loads every image format plugin and the
// libraries they use. Asking the readers about a PNG here, once the application object
// exists, loads them.
void StartLoadingImagePlugins() {
    std::thread([] {
        static const char kPngStart[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89";
        QBuffer buffer;
        buffer.setData(kPngStart, sizeof kPngStart - 1);
        buffer.open(QIODevice::ReadOnly);
        QImageReader(&buffer, "png").canRead();
    }).detach();
}

// Qt reads the list of installed fonts, and the fallbacks of the window's font family, the
// first time text is measured, and keeps both for every thread. A thread of its own measures
// text once the application object exists, so they are ready when the window is built.
void StartReadingFonts() {
    std::thread([] { QFontMetrics(QFont()).horizontalAdvance(QStringLiteral("Corvalume")); }).detach();
}

} // namespace

// SIGTERM (logout, kill), SIGINT (Ctrl+C) and SIGHUP (terminal closed) quit the way the
// Quit command does, so the last folder is stored. The handler only writes to a pipe; it is
// installed first thing, and the pipe is read once launching has finished.
void MainClass::InstallTerminationSignals() {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

void MainClass::FollowTerminationSignals(AppDelegate& delegate) {
    if (g_signalPipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &delegate);
    QObject::connect(notifier, &QSocketNotifier::activated, &delegate, [&delegate] {
        char buf[64];
        while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {}
        delegate.QuitApp();
    });
}

void MainClass::FollowOpenRequests(OpenRequestChannel& channel, AppDelegate& delegate) {
    QObject::connect(&channel, &OpenRequestChannel::Received, &delegate, [&delegate](const QList<QByteArray>& more) {
        if (more.isEmpty()) delegate.ApplicationShouldHandleReopen(true);
        else delegate.OpenUrls(more);
    });
}

void MainClass::EndProcess(int code) {
    // Cancel everything; file operations may still remove their partial targets, other
    // pool work is not waited for.
    platform::quit::CancelAll();
    platform::quit::WaitForOperations(platform::timing::Duration(kQuitOperationGrace));
    // Every setting is in its file already; what has not reached the disk yet goes now.
    platform::UserDefaults::Standard().Flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

int MainClass::Main(int argc, char** argv) {
    InstallTerminationSignals();
    StartReadingFontConfiguration();
    platform::StartGatheringIconFileNames();
    platform::RaiseOpenFileLimit();
    platform::KeepLargeBlocksOutOfTheHeap();
    // Qt takes its own options (-platform, -style, ...) out of argv; the rest are open
    // requests, read as bytes.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvalume"));
    QApplication::setApplicationVersion(QStringLiteral(CORVALUME_VERSION));
    // The installed desktop entry's id: the window system matches the windows to the entry.
    QApplication::setDesktopFileName(QStringLiteral(CORVALUME_DESKTOP_ID));
    platform::ShowSettingsWarningsAsAlerts();

    AppDelegate delegate;

    const QList<QByteArray> urls = openrequests::UrlsFromArguments(argc, argv, openrequests::CurrentDirectory());
    OpenRequestChannel channel(OpenRequestChannel::DefaultSocketPath());
    if (channel.Start(urls) == OpenRequestChannel::Role::Forwarded) return 0;
    // Not before: a launch that hands its requests over returns at once, and these threads
    // use the application object.
    StartReadingFonts();
    StartLoadingImagePlugins();
    FollowOpenRequests(channel, delegate);

    platform::EnsureIconTheme();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.WillTerminate(); });
    // Requests handed over at launch arrive before launching has finished.
    delegate.OpenUrls(urls);
    platform::PostToMain(&delegate, [&delegate] {
        delegate.DidFinishLaunching();
        FollowTerminationSignals(delegate);
        platform::UserDefaults::Standard().WarnIfUnusable();
    });

    const int code = QApplication::exec();
    delegate.WillTerminate();
    channel.Stop();
    EndProcess(code);
}
