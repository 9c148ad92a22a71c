/*
 * Maps symbol names to icon-theme names and builds icons from them. Two icon engines derive a
 * one-colour or a banded variant of another icon lazily. TintEngine and BandEngine render only
 * when Qt asks for a pixmap of a given device-pixel size, and cache one pixmap per size. Both
 * share DrawnWhenPainted's paint path, which asks for pixels at the painter's device ratio.
 * Disabled, active and selected looks are derived on each call from the cached Normal picture.
 */
#include "platform/SymbolImage.h"

#include "platform/Icons.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <map>
#include <tuple>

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
    // The first name the theme resolves to a non-null icon wins, so later names are fallbacks. An
    // unknown symbol gives an empty list and so a null icon.
    for (const QString& name : SymbolIconNames(symbol)) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull()) return icon;
    }
    return {};
}

namespace {

// An icon drawn by pixmap() for the device pixels it is painted at, whatever the ratio.
class DrawnWhenPainted : public QIconEngine {
public:
    // The scale is ignored and size goes straight to pixmap, which these engines treat as device
    // pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override {
        return pixmap(size, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // Without a paint device the ratio falls back to 1. Example: a 16×16 rect on a 2.0 device
        // asks pixmap for 32×32, then marks it 2.0 so it covers exactly the 16×16 logical rect.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QPixmap picture = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }
};

// A template image in one colour, rendered for the sizes and pixel ratios it is drawn at when
// it is drawn: tinting every size up front rendered each symbol twice while the window was
// being built, most of them for screens it was not on.
class TintEngine : public DrawnWhenPainted {
public:
    TintEngine(QIcon source, QColor color) : source_(std::move(source)), color_(color) {}
    // The default copy carries the cache along, so a clone starts with the pixmaps already
    // rendered.
    QIconEngine* clone() const override { return new TintEngine(*this); }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return source_.actualSize(size, mode, state);
    }
    // size is in device pixels.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // operator[] inserts a null pixmap for a new key, which the isNull test treats as not yet
        // rendered. Mode is not part of the key, because only the Normal tint is cached.
        QPixmap& tinted = tinted_[{size.width(), size.height(), state}];
        if (tinted.isNull()) {
            // Rendered at ratio 1 because size is already in device pixels.
            tinted = source_.pixmap(size, 1.0, QIcon::Normal, state);
            // The null entry just inserted stays, so a source that cannot render this size is
            // asked again next time.
            if (tinted.isNull()) return {};
            QPainter painter(&tinted);
            // SourceIn keeps the source's alpha and replaces every colour with color_, so only the
            // shape survives.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(tinted.rect(), color_);
        }
        // Disabled, active and selected looks are made from the tinted picture as for any icon.
        return mode == QIcon::Normal ? tinted : QIcon(tinted).pixmap(size, 1.0, mode, state);
    }

private:
    QIcon source_;
    QColor color_;
    std::map<std::tuple<int, int, QIcon::State>, QPixmap> tinted_;
};

// A square image standing on a transparent band below it, drawn for the size it is drawn at
// when it is drawn, like the tint.
class BandEngine : public DrawnWhenPainted {
public:
    BandEngine(QIcon source, QSize box) : source_(std::move(source)), box_(box) {}
    QIconEngine* clone() const override { return new BandEngine(*this); }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // Example: a 32×40 box asked for 16×16 gives 12×16, since the width 16×32/40 = 12.8 is
        // truncated.
        return box_.scaled(size, Qt::KeepAspectRatio);
    }
    // size is in device pixels.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QSize box = actualSize(size, mode, state);
        // A zero-sized request, or a box that scales to nothing, gives a null pixmap and caches
        // nothing.
        if (box.isEmpty()) return {};
        QPixmap& drawn = drawn_[{box.width(), box.height()}];
        if (drawn.isNull()) {
            drawn = QPixmap(box);
            drawn.fill(Qt::transparent);
            QPainter painter(&drawn);
            // Example: a 16×20 box paints the source into the 16×16 square at (0, 4), leaving 4
            // transparent rows.
            const int side = box.width();
            source_.paint(&painter, QRect(0, box.height() - side, side, side));
        }
        // Other modes wrap the cached picture in a plain QIcon to get Qt's usual disabled, active
        // or selected looks.
        return mode == QIcon::Normal ? drawn : QIcon(drawn).pixmap(box, 1.0, mode, state);
    }

private:
    QIcon source_;
    QSize box_;
    std::map<std::tuple<int, int>, QPixmap> drawn_;
};

} // namespace

QIcon OnBand(const QIcon& icon, int side, int band) {
    // A null icon or a non-positive band returns the icon unchanged, with no engine. Example: side
    // 16 and band 4 give a 16×20 box.
    if (icon.isNull() || band <= 0) return icon;
    return QIcon(new BandEngine(icon, QSize(side, side + band)));
}

QIcon TintedIcon(const QIcon& icon, const QColor& color) {
    // A null icon or an invalid colour returns the icon untouched. Otherwise the new QIcon takes
    // ownership of the engine.
    if (icon.isNull() || !color.isValid()) return icon;
    return QIcon(new TintEngine(icon, color));
}

} // namespace platform
