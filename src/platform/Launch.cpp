/*
 * Opens files and URIs in other applications, reveals files in the file manager, and starts
 * programs detached. Launch sends each request by its kind, unless a responder has been set, which
 * then takes every request. When GIO's default handler for a URI is a desktop application, it is
 * spawned here with CleanChildBeforeExec run in the child; otherwise GIO launches it its own way.
 * Reveal asks the file manager over D-Bus and, failing that, opens the first path's parent folder.
 */
#include "platform/Launch.h"

#include "platform/ChildProcess.h"
#include "platform/Path.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gdesktopappinfo.h>
#include <unistd.h>

namespace platform {

namespace {
// A function-local static, built on first use and shared by SetLaunchResponder and Launch.
LaunchResponder& Responder() { static LaunchResponder r; return r; }

// Takes the GError, copies its message and frees it, so callers must not free it again.
LaunchResult FromGError(gboolean ok, GError* error) {
    LaunchResult r{bool(ok), {}};
    if (error) { r.error = QString::fromUtf8(error->message); g_error_free(error); }
    return r;
}

// GLib calls this in the application's process between fork and exec.
void CleanApplication(gpointer limit) { CleanChildBeforeExec(*static_cast<const rlimit*>(limit)); }

// A desktop application starts like every child of ours: standard input from /dev/null, no
// descriptor beyond 0-2, no blocked signal, the open-file limit the process started with.
// (One started over D-Bus activation is not our child and gets none of this from us.)
LaunchResult LaunchDesktopApp(GDesktopAppInfo* info, const QList<QByteArray>& uris) {
    // Read in the parent; the child setup gets only its address as user data.
    rlimit limit = ChildOpenFileLimit();
    // /dev/null becomes the child's standard input; O_CLOEXEC keeps this descriptor itself out of
    // the launched program.
    UniqueFd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (devNull.get() < 0) return {false, ErrorText(errno)};
    GList* list = nullptr;
    // The list borrows each URI's bytes; g_list_free later releases the nodes only.
    for (const QByteArray& uri : uris) list = g_list_append(list, const_cast<char*>(uri.constData()));
    GError* error = nullptr;
    const gboolean ok = g_desktop_app_info_launch_uris_as_manager_with_fds(
        info, list, nullptr, G_SPAWN_SEARCH_PATH, CleanApplication, &limit, nullptr, nullptr, devNull.get(), -1, -1, &error);
    g_list_free(list);
    return FromGError(ok, error);
}

// The application GIO would pick for the URI, when it is a desktop application we start ourselves.
GAppInfo* DefaultAppFor(const QByteArray& uri) {
    // A "file:" URI (any letter case) is matched through its file's default handler; any other URI
    // through its scheme. A URI without a scheme gives no application.
    if (uri.size() >= 5 && g_ascii_strncasecmp(uri.constData(), "file:", 5) == 0) {
        GFile* file = g_file_new_for_uri(uri.constData());
        GAppInfo* app = g_file_query_default_handler(file, nullptr, nullptr);
        g_object_unref(file);
        return app;
    }
    char* scheme = g_uri_parse_scheme(uri.constData());
    GAppInfo* app = scheme ? g_app_info_get_default_for_uri_scheme(scheme) : nullptr;
    g_free(scheme);
    return app;
}

LaunchResult OpenUri(const QByteArray& uri) {
    if (GAppInfo* app = DefaultAppFor(uri)) {
        // Only a desktop application can be spawned here with this child setup.
        if (G_IS_DESKTOP_APP_INFO(app)) {
            const LaunchResult r = LaunchDesktopApp(G_DESKTOP_APP_INFO(app), {uri});
            g_object_unref(app);
            return r;
        }
        g_object_unref(app);
    }
    // No desktop application to start ourselves (a remote file's handler, a portal): GIO's own way.
    GError* error = nullptr;
    const gboolean ok = g_app_info_launch_default_for_uri(uri.constData(), nullptr, &error);
    return FromGError(ok, error);
}

LaunchResult OpenWithApp(const QStringList& paths, const QString& appId) {
    GDesktopAppInfo* info = g_desktop_app_info_new(appId.toUtf8().constData());
    // appId names a desktop file; null when none is installed under that id.
    if (!info) return {false, QStringLiteral("The application could not be found.")};
    QList<QByteArray> uris;
    for (const QString& path : paths) uris << FileUrlBytesFromPath(path);
    const LaunchResult r = LaunchDesktopApp(info, uris);
    g_object_unref(info);
    return r;
}

LaunchResult Reveal(const QStringList& paths) {
    auto msg = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                              QStringLiteral("/org/freedesktop/FileManager1"),
                                              QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    QStringList uris;
    for (const QString& path : paths) uris << QString::fromLatin1(FileUrlBytesFromPath(path));
    // ShowItems takes the URIs and a startup id, left empty.
    msg << uris << QString();
    // Blocks for up to 3000 ms; a timeout or error reply falls through to the fallback.
    const auto reply = QDBusConnection::sessionBus().call(msg, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return {true, {}};
    // With no paths, value(0) is an empty string.
    return OpenUri(FileUrlBytesFromPath(ParentPath(paths.value(0))));
}
} // namespace

void SetLaunchResponder(LaunchResponder responder) { Responder() = std::move(responder); }

// A name containing "/" is only checked for execute permission. Otherwise each PATH entry is tried
// in order, empty entries are skipped, and a default list is used when PATH is unset.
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
        // Must be a regular file, since a directory can also pass the X_OK test.
        if (b && st && st->isRegular && ::access(b->c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

LaunchResult StartDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory) {
    const QString exe = FindExecutable(program);
    if (exe.isEmpty()) return {false, QStringLiteral("%1: command not found").arg(program)};
    std::vector<std::string> args;
    // exe already passed EncodePath inside FindExecutable.
    args.push_back(*EncodePath(exe));
    for (const QString& a : arguments) {
        auto b = EncodePath(a);
        if (!b) return {false, QStringLiteral("Invalid argument")};
        args.push_back(*b);
    }
    const auto dir = EncodePath(workingDirectory);
    // An empty working directory is allowed; one that cannot be encoded reports ENOENT.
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
    // A set responder replaces every kind of launch, including starting programs.
    if (Responder()) return Responder()(request);
    switch (request.kind) {
    case LaunchRequest::Kind::OpenWithDefault: return OpenUri(FileUrlBytesFromPath(request.target));
    case LaunchRequest::Kind::OpenUrl: return OpenUri(request.target.toUtf8());
    case LaunchRequest::Kind::OpenWithApp: return OpenWithApp(QStringList{request.target} + request.moreTargets, request.app);
    case LaunchRequest::Kind::Program: return StartDetached(request.program, request.arguments, request.workingDirectory);
    case LaunchRequest::Kind::RevealInFileManager: return Reveal(QStringList{request.target} + request.moreTargets);
    }
    // Reached only for a kind outside the listed enumerators.
    return {false, {}};
}

} // namespace platform
