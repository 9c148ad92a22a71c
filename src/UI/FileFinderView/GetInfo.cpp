// Get Info: opening the sheet, and the values it shows that come from the platform.
#include "UI/FileFinderView/FileFinderView.h"

#include "UI/FileFinderView/FsNode.h"
#include "UI/FileFinderView/GetInfoSheet.h"
#include "platform/ImageIO.h"
#include "platform/Path.h"

#include <gio/gio.h>
#include <memory>

// Nothing opens while a sheet is up (InfoSheetDismiss set) or before InfoReopenBlockedUntil, which
// the last sheet set on closing.
void FileFinderView::ShowGetInfoSheet(const NodePtr& node) {
    QWidget* window = ProgressWindow();
    if (!window || !node || InfoSheetDismiss || GetInfoSheet::TickMs() < InfoReopenBlockedUntil) return;
    GetInfoSheet::Open(this, node, window);
}

void FileFinderView::MenuGetInfo() {
    // Get Info toggles: with a sheet open it closes that sheet instead of opening another.
    if (InfoSheetDismiss) {
        // Dismiss clears the field, so call a copy.
        const auto dismiss = InfoSheetDismiss;
        dismiss();
        return;
    }
    const NodeList nodes = ActiveSelectedNodes();
    // One selected item gets the Info sheet, several get the Total Size sheet, and none gets
    // nothing.
    if (nodes.size() == 1) ShowGetInfoSheet(nodes.front());
    else if (nodes.size() > 1) ShowTotalSizeSheet(nodes);
}

QString FileFinderView::FormatPermissions(const QString& path) {
    const auto st = platform::Stat(path);
    if (!st) return QStringLiteral("—");
    // Owner, group and other, each read, write and execute, highest bit first: mode 0754 gives
    // "rwxr-xr--". Special bits are not shown.
    static constexpr struct { uint32_t bit; char16_t letter; } kBits[] = {
        {0400, u'r'}, {0200, u'w'}, {0100, u'x'}, {0040, u'r'}, {0020, u'w'}, {0010, u'x'}, {0004, u'r'}, {0002, u'w'}, {0001, u'x'}};
    QString text;
    for (const auto& b : kBits) text += (st->mode & b.bit) ? QChar(b.letter) : QChar(u'-');
    return text;
}

std::optional<QString> FileFinderView::ImageDimensions(const QString& path) {
    const auto size = platform::PixelSize(path);
    if (!size) return std::nullopt;
    return QString::number(size->width()) + QStringLiteral(" × ") + QString::number(size->height());
}

std::optional<QString> FileFinderView::DefaultAppName(const QString& path) {
    const auto encoded = platform::EncodePath(platform::FileName(path));
    if (!encoded) return std::nullopt;
    // The type is guessed from the name alone: the sheet opens without reading the file.
    gboolean uncertain = FALSE;
    // g_content_type_guess returns a new string freed with g_free; g_app_info_get_default_for_type
    // returns a reference released with g_object_unref.
    std::unique_ptr<gchar, decltype(&g_free)> type(g_content_type_guess(encoded->c_str(), nullptr, 0, &uncertain), g_free);
    if (!type) return std::nullopt;
    std::unique_ptr<GAppInfo, decltype(&g_object_unref)> app(g_app_info_get_default_for_type(type.get(), FALSE),
                                                            reinterpret_cast<void (*)(gpointer)>(g_object_unref));
    if (!app) return std::nullopt;
    const char* name = g_app_info_get_display_name(app.get());
    // An empty display name counts as no application.
    if (!name || !*name) return std::nullopt;
    return QString::fromUtf8(name);
}
