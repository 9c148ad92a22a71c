#include "platform/SymbolImage.h"

#include "platform/Icons.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace platform {

QStringList SymbolIconNames(const QString& symbol) {
    static const QHash<QString, QStringList> kNames = {
        {"square.grid.2x2", {"view-grid-symbolic", "view-app-grid-symbolic"}},
        {"folder", {"folder-symbolic", "folder"}},
        {"photo", {"image-x-generic-symbolic", "image-x-generic"}},
        {"doc.richtext", {"x-office-document-symbolic", "x-office-document"}},
        {"film", {"video-x-generic-symbolic", "video-x-generic"}},
        {"waveform", {"audio-x-generic-symbolic", "audio-x-generic"}},
        {"archivebox", {"package-x-generic-symbolic", "package-x-generic"}},
        {"app.dashed", {"application-x-executable-symbolic", "application-x-executable"}},
        {"doc.text", {"text-x-generic-symbolic", "text-x-generic"}},
        {"questionmark.circle", {"dialog-question-symbolic", "dialog-question"}},
        {"tag", {"tag-symbolic", "bookmark-new-symbolic", "bookmark-new"}},
        {"xmark.circle", {"edit-clear-symbolic", "window-close-symbolic"}},
        {"sidebar.left", {"sidebar-show-symbolic", "view-sidebar-symbolic"}},
        {"rectangle.split.2x1", {"view-dual-symbolic", "view-paged-symbolic"}},
        {"photo.on.rectangle", {"emblem-photos-symbolic", "insert-image-symbolic", "image-x-generic-symbolic"}},
        {"magnifyingglass", {"system-search-symbolic", "edit-find-symbolic"}},
        {"chevron.left", {"go-previous-symbolic", "pan-start-symbolic"}},
        {"chevron.right", {"go-next-symbolic", "pan-end-symbolic"}},
        {"calendar", {"x-office-calendar-symbolic", "x-office-calendar"}},
        {"house", {"user-home-symbolic", "go-home-symbolic"}},
        {"externaldrive", {"drive-harddisk-symbolic", "drive-removable-media-symbolic"}},
        {"internaldrive", {"drive-harddisk-system-symbolic", "drive-harddisk-symbolic"}},
        {"eject", {"media-eject-symbolic"}},
        {"desktopcomputer", {"computer-symbolic"}},
        {"eye", {"view-reveal-symbolic", "view-visible-symbolic"}},
        {"sum", {"accessories-calculator-symbolic", "accessories-calculator"}},
        // Context menus.
        {"arrow.up.right.square", {"document-open-symbolic", "document-open"}},
        {"arrow.up.forward.app", {"system-run-symbolic", "application-x-executable-symbolic"}},
        {"info.circle", {"dialog-information-symbolic", "document-properties-symbolic"}},
        {"finder", {"system-file-manager-symbolic", "folder-open-symbolic"}},
        {"terminal", {"utilities-terminal-symbolic", "utilities-terminal"}},
        {"scissors", {"edit-cut-symbolic", "edit-cut"}},
        {"doc.on.clipboard", {"edit-copy-symbolic", "edit-copy"}},
        {"doc.on.clipboard.fill", {"edit-paste-symbolic", "edit-paste"}},
        {"doc.on.doc", {"edit-copy-symbolic", "edit-copy"}},
        {"arrow.forward", {"go-next-symbolic", "go-next"}},
        {"plus.square.on.square", {"edit-copy-symbolic", "list-add-symbolic"}},
        {"pencil", {"document-edit-symbolic", "edit-symbolic"}},
        {"trash", {"user-trash-symbolic", "user-trash"}},
        {"arrow.clockwise", {"view-refresh-symbolic", "view-refresh"}},
        {"arrow.right.circle", {"go-jump-symbolic", "go-next-symbolic"}},
        {"folder.badge.plus", {"folder-new-symbolic", "folder-new"}},
        {"doc.badge.plus", {"document-new-symbolic", "document-new"}},
        {"chevron.down.square", {"go-down-symbolic", "pan-down-symbolic"}},
        {"chevron.down.square.fill", {"go-bottom-symbolic", "go-down-symbolic"}},
        {"chevron.up.square", {"go-up-symbolic", "pan-up-symbolic"}},
    };
    return kNames.value(symbol);
}

QIcon SymbolImage(const QString& symbol) {
    EnsureIconTheme();
    for (const QString& name : SymbolIconNames(symbol)) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull()) return icon;
    }
    return {};
}

QIcon TintedIcon(const QIcon& icon, const QColor& color, int size) {
    if (icon.isNull() || !color.isValid()) return icon;
    QIcon tinted;
    for (const int scale : {1, 2}) {
        QPixmap pixmap = icon.pixmap(size * scale, size * scale);
        if (pixmap.isNull()) continue;
        pixmap.setDevicePixelRatio(scale);
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), color);
        painter.end();
        tinted.addPixmap(pixmap);
    }
    return tinted;
}

} // namespace platform
