#include "platform/Launch.h"

#include "platform/ChildProcess.h"
#include "platform/Path.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gio/gio.h>
#include <gio/gdesktopappinfo.h>
#include <unistd.h>

namespace platform {

namespace {
LaunchResponder& Responder() { static LaunchResponder r; return r; }

LaunchResult FromGError(gboolean ok, GError* error) {
    LaunchResult r{bool(ok), {}};
    if (error) { r.error = QString::fromUtf8(error->message); g_error_free(error); }
    return r;
}

LaunchResult OpenUri(const QByteArray& uri) {
    GError* error = nullptr;
    const gboolean ok = g_app_info_launch_default_for_uri(uri.constData(), nullptr, &error);
    return FromGError(ok, error);
}

LaunchResult OpenWithApp(const QStringList& paths, const QString& appId) {
    GDesktopAppInfo* info = g_desktop_app_info_new(appId.toUtf8().constData());
    if (!info) return {false, QStringLiteral("The application could not be found.")};
    GList* files = nullptr;
    for (const QString& path : paths) files = g_list_append(files, g_file_new_for_uri(FileUrlBytesFromPath(path).constData()));
    GError* error = nullptr;
    const gboolean ok = g_app_info_launch(G_APP_INFO(info), files, nullptr, &error);
    g_list_free_full(files, g_object_unref);
    g_object_unref(info);
    return FromGError(ok, error);
}

LaunchResult Reveal(const QStringList& paths) {
    auto msg = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                              QStringLiteral("/org/freedesktop/FileManager1"),
                                              QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    QStringList uris;
    for (const QString& path : paths) uris << QString::fromLatin1(FileUrlBytesFromPath(path));
    msg << uris << QString();
    const auto reply = QDBusConnection::sessionBus().call(msg, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return {true, {}};
    return OpenUri(FileUrlBytesFromPath(ParentPath(paths.value(0))));
}
} // namespace

void SetLaunchResponder(LaunchResponder responder) { Responder() = std::move(responder); }

QString FindExecutable(const QString& program) {
    if (program.isEmpty()) return {};
    if (program.contains(u'/')) {
        const auto b = EncodePath(program);
        return b && ::access(b->c_str(), X_OK) == 0 ? program : QString();
    }
    const char* envPath = std::getenv("PATH");
    const QString searchPath = DecodePath(std::string_view(envPath ? envPath : "/usr/local/bin:/usr/bin:/bin"));
    for (const QString& dir : searchPath.split(u':', Qt::SkipEmptyParts)) {
        const QString candidate = JoinPath(dir, program);
        const auto b = EncodePath(candidate);
        const auto st = Stat(candidate);
        if (b && st && st->isRegular && ::access(b->c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

LaunchResult StartDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory) {
    const QString exe = FindExecutable(program);
    if (exe.isEmpty()) return {false, QStringLiteral("%1: command not found").arg(program)};
    std::vector<std::string> args;
    args.push_back(*EncodePath(exe));
    for (const QString& a : arguments) {
        auto b = EncodePath(a);
        if (!b) return {false, QStringLiteral("Invalid argument")};
        args.push_back(*b);
    }
    const auto dir = EncodePath(workingDirectory);
    if (!workingDirectory.isEmpty() && !dir) return {false, ErrorText(ENOENT)};
    ChildStart start;
    start.argv = std::move(args);
    start.workdir = dir.value_or(std::string());
    start.detached = true;
    int err = 0;
    if (StartChild(start, &err) < 0) return {false, ErrorText(err)};
    return {true, {}};
}

LaunchResult Launch(const LaunchRequest& request) {
    if (Responder()) return Responder()(request);
    switch (request.kind) {
    case LaunchRequest::Kind::OpenWithDefault: return OpenUri(FileUrlBytesFromPath(request.target));
    case LaunchRequest::Kind::OpenUrl: return OpenUri(request.target.toUtf8());
    case LaunchRequest::Kind::OpenWithApp: return OpenWithApp(QStringList{request.target} + request.moreTargets, request.app);
    case LaunchRequest::Kind::Program: return StartDetached(request.program, request.arguments, request.workingDirectory);
    case LaunchRequest::Kind::RevealInFileManager: return Reveal(QStringList{request.target} + request.moreTargets);
    }
    return {false, {}};
}

} // namespace platform
