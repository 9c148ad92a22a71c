#pragma once
// File icons from the desktop's icon theme, chosen by the content type GIO guesses from
// a file's name alone (no file is read). Names may be computed on any thread; QIcon and
// the theme itself only on the main thread.
#include <QIcon>
#include <QString>
#include <QStringList>

typedef struct _GIcon GIcon;

namespace platform {

// The names of a GIO themed icon, in its own order; empty for any other icon. Any thread.
QStringList ThemedIconNames(GIcon* icon);
// Theme icon names for a file called fileName, most specific first. Any thread.
QStringList IconNamesForFileName(const QString& fileName);
// Theme icon names for a folder. Any thread.
QStringList FolderIconNames();

// Uses Adwaita when the platform names no icon theme (offscreen, bare X). Main thread.
void EnsureIconTheme();
// The first of the names the theme has, else the style's standard folder or file icon,
// else a drawn one: never a null icon. Main thread.
QIcon IconFromNames(const QStringList& names, bool folder);
QIcon IconForFileName(const QString& fileName);
QIcon FolderIcon();

} // namespace platform
