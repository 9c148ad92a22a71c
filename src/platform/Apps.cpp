/*
 * Maps file names to GIO content types and readable kind descriptions, and content types to the
 * desktop applications registered for them. TypeOf is the shared first step: it guesses from the
 * name alone and reads no data. AppsForFile and DefaultAppForFile give a folder the folder type
 * instead of a guess. ToAppInfo turns each GAppInfo into an AppInfo of id, name and icon name.
 * AppIcon later turns that icon name back into a QIcon.
 */
#include "platform/Apps.h"

#include "platform/Icons.h"
#include "platform/Path.h"
#include "platform/Text.h"

#include <QPixmap>
#include <algorithm>
#include <gio/gio.h>

namespace platform {

namespace {

// No data is passed, only the name; a name EncodePath cannot encode goes as null. The uncertain
// flag is ignored, and a missing result becomes application/octet-stream.
QString TypeOf(const QString& fileName) {
    const auto bytes = EncodePath(fileName);
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(bytes ? bytes->c_str() : nullptr, nullptr, 0, &uncertain);
    QString result = QString::fromUtf8(type ? type : "application/octet-stream");
    g_free(type);
    return result;
}

// The name falls back to the id. A themed icon keeps its first name and a file icon its decoded
// path; other icon kinds leave iconName empty. Only g_file_get_path's string is freed here,
// because the other getters return strings the app owns.
AppInfo ToAppInfo(GAppInfo* app) {
    AppInfo info;
    if (const char* id = g_app_info_get_id(app)) info.id = QString::fromUtf8(id);
    if (const char* name = g_app_info_get_name(app)) info.name = QString::fromUtf8(name);
    if (info.name.isEmpty()) info.name = info.id;
    if (GIcon* icon = g_app_info_get_icon(app)) {
        if (G_IS_THEMED_ICON(icon)) {
            const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
            if (names && *names) info.iconName = QString::fromUtf8(*names);
        } else if (G_IS_FILE_ICON(icon)) {
            if (gchar* p = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)))) {
                info.iconName = DecodePath(std::string_view(p));
                g_free(p);
            }
        }
    }
    return info;
}

} // namespace

QString ContentTypeForFileName(const QString& fileName) { return TypeOf(fileName); }

QString KindDescriptionForFileName(const QString& fileName) {
    const QByteArray type = TypeOf(fileName).toUtf8();
    gchar* description = g_content_type_get_description(type.constData());
    QString result = QString::fromUtf8(description ? description : "");
    g_free(description);
    // An empty description becomes "Document".
    return result.isEmpty() ? QStringLiteral("Document") : result;
}

static QByteArray TypeOfEntry(const QString& path, bool isFolder) {
    return isFolder ? QByteArrayLiteral("inode/directory") : TypeOf(FileName(path)).toUtf8();
}

std::vector<AppInfo> AppsForFile(const QString& path, bool isFolder) {
    const QByteArray type = TypeOfEntry(path, isFolder);
    std::vector<AppInfo> apps;
    // Drops apps that should not show, apps without an id, and ids already listed. For example, a
    // default of gedit.desktop followed by a full list of [gedit, vim] gives [gedit, vim].
    auto add = [&apps](GAppInfo* app) {
        if (!app || !g_app_info_should_show(app)) return;
        AppInfo info = ToAppInfo(app);
        if (info.id.isEmpty()) return;
        for (const AppInfo& a : apps)
            if (a.id == info.id) return;
        apps.push_back(std::move(info));
    };
    // The default is added first so it leads the list. Its reference is released once add has
    // copied what it needs.
    if (GAppInfo* def = g_app_info_get_default_for_type(type.constData(), FALSE)) {
        add(def);
        g_object_unref(def);
    }
    GList* all = g_app_info_get_all_for_type(type.constData());
    for (GList* l = all; l; l = l->next) add(G_APP_INFO(l->data));
    // Releases each listed app only after all of them have been converted.
    g_list_free_full(all, g_object_unref);
    return apps;
}

// Unlike AppsForFile, no should-show check is made here. A missing default, or one without an id,
// gives nullopt.
std::optional<AppInfo> DefaultAppForFile(const QString& path, bool isFolder) {
    const QByteArray type = TypeOfEntry(path, isFolder);
    GAppInfo* def = g_app_info_get_default_for_type(type.constData(), FALSE);
    if (!def) return std::nullopt;
    AppInfo info = ToAppInfo(def);
    g_object_unref(def);
    if (info.id.isEmpty()) return std::nullopt;
    return info;
}

std::vector<AppInfo> AllApps() {
    std::vector<AppInfo> apps;
    GList* all = g_app_info_get_all();
    for (GList* l = all; l; l = l->next) {
        GAppInfo* app = G_APP_INFO(l->data);
        if (!g_app_info_should_show(app)) continue;
        AppInfo info = ToAppInfo(app);
        if (!info.id.isEmpty()) apps.push_back(std::move(info));
    }
    g_list_free_full(all, g_object_unref);
    // The stable sort keeps GIO's order among names that are equal when case is ignored.
    std::stable_sort(apps.begin(), apps.end(), [](const AppInfo& a, const AppInfo& b) {
        return CompareOrdinalIgnoreCase(a.name, b.name) < 0;
    });
    return apps;
}

QIcon AppIcon(const AppInfo& app) {
    EnsureIconTheme();
    // An absolute path is read up to 4 << 20 bytes (4 MiB) and decoded as an image. A read or
    // decode failure, like a theme miss, falls through to the generic executable icon.
    if (app.iconName.startsWith(u'/')) {
        if (const auto head = ReadFileHead(app.iconName, 4 << 20)) {
            QPixmap pm;
            if (pm.loadFromData(*head)) return QIcon(pm);
        }
    } else if (!app.iconName.isEmpty()) {
        const QIcon icon = QIcon::fromTheme(app.iconName);
        if (!icon.isNull()) return icon;
    }
    return IconFromNames({QStringLiteral("application-x-executable")}, false);
}

} // namespace platform
