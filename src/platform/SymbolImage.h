#pragma once
// Symbol images by their symbol names ("folder", "chevron.left", ...), drawn from the
// desktop's icon theme. Main thread only.
#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace platform {

// Theme icon names for a symbol, best first; empty for a symbol we do not know.
QStringList SymbolIconNames(const QString& symbol);
// The symbol's icon, or a null icon when neither the symbol nor the theme knows it.
QIcon SymbolImage(const QString& symbol);
// The icon drawn in one colour (a template image with a content tint), at any size.
QIcon TintedIcon(const QIcon& icon, const QColor& color);
// The icon, side x side, standing on a transparent band band tall: an image side x (side +
// band) at that scale, drawn at any size when it is painted.
QIcon OnBand(const QIcon& icon, int side, int band);

} // namespace platform
