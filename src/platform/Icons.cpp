/*
 * Turns a file name or folder into a list of theme icon names from GIO's content type, then picks
 * an icon on the main thread. IconFromNames first sets up the theme search paths and theme names
 * once. It then skips names the gathered file names rule out and asks Qt for each remaining name
 * in order. If none is found, it falls back to the style's standard icon and finally to a drawn
 * one.
 */
#include "platform/Icons.h"

#include "platform/IconFiles.h"
#include "platform/Path.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <gio/gio.h>

namespace platform {

namespace {

QStringList NamesForContentType(const char* type) {
    QStringList names;
    // A type GIO gives no icon for yields an empty list here.
    if (GIcon* icon = g_content_type_get_icon(type)) {
        names = ThemedIconNames(icon);
        g_object_unref(icon);
    }
    // Full-colour names before the symbolic ones GIO appends.
    QStringList regular, symbolic;
    // Each group keeps GIO's order, so "a", "a-symbolic", "b" becomes "a", "b", "a-symbolic".
    for (const QString& n : names) (n.endsWith(QLatin1String("-symbolic")) ? symbolic : regular) << n;
    return regular + symbolic;
}

QIcon DrawnIcon(bool folder) {
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 3));
    p.setBrush(folder ? QColor(120, 160, 210) : QColor(245, 245, 245));
    if (folder) p.drawRoundedRect(QRectF(4, 14, 56, 42), 5, 5);
    else p.drawRect(QRectF(12, 4, 40, 56));
    return QIcon(pm);
}

} // namespace

QStringList ThemedIconNames(GIcon* icon) {
    QStringList names;
    if (icon && G_IS_THEMED_ICON(icon)) {
        for (const gchar* const* n = g_themed_icon_get_names(G_THEMED_ICON(icon)); n && *n; ++n)
            names << QString::fromUtf8(*n);
    }
    return names;
}

QStringList IconNamesForFileName(const QString& fileName) {
    const auto bytes = EncodePath(fileName);
    // A name that cannot be encoded as path bytes is treated as generic binary data.
    if (!bytes) return NamesForContentType("application/octet-stream");
    gboolean uncertain = FALSE;
    // Passing no data makes GIO guess from the name alone; the uncertain flag is not consulted.
    gchar* type = g_content_type_guess(bytes->c_str(), nullptr, 0, &uncertain);
    QStringList names = NamesForContentType(type ? type : "application/octet-stream");
    g_free(type);
    return names;
}

QStringList FolderIconNames() {
    QStringList names = NamesForContentType("inode/directory");
    // "folder" goes first only when GIO did not list it already; otherwise GIO's order stands.
    if (!names.contains(QLatin1String("folder"))) names.prepend(QStringLiteral("folder"));
    return names;
}

void EnsureIconTheme() {
    static bool checked = false;
    // The static flag means later changes to paths or theme by other code are never revisited
    // here.
    if (checked) return;
    checked = true;
    // Without a platform theme (offscreen, bare X) Qt searches only its resources; add the
    // XDG data folders so the installed themes are found.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& dir : XdgDataDirs()) {
        const QString icons = dir + QStringLiteral("/icons");
        if (!paths.contains(icons)) paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor")) QIcon::setThemeName(QStringLiteral("Adwaita"));
    // A theme that lacks a file type's icon still finds Adwaita's before the style's plain one.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

QIcon IconFromNames(const QStringList& names, bool folder) {
    EnsureIconTheme();
    // Names no icon file has are passed over, when the names gathered cover every folder
    // the lookup searches.
    auto gathered = GatheredIconFileNames();
    // If any folder Qt searches was not gathered, absence from the set proves nothing, so the set
    // is dropped and every name is asked of Qt.
    if (gathered && !gathered->Covers(QIcon::themeSearchPaths() + QIcon::fallbackSearchPaths())) gathered.reset();
    for (const QString& name : names) {
        if (gathered && !gathered->Has(name)) continue;
        if (QIcon::hasThemeIcon(name)) {
            QIcon icon = QIcon::fromTheme(name);
            if (!icon.isNull()) return icon;
        }
    }
    // Without a QApplication there is no style, so the drawn icon is used.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QIcon icon = app->style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
        if (!icon.isNull()) return icon;
    }
    return DrawnIcon(folder);
}

QIcon IconForFileName(const QString& fileName) { return IconFromNames(IconNamesForFileName(fileName), false); }

QIcon FolderIcon() { return IconFromNames(FolderIconNames(), true); }

} // namespace platform
