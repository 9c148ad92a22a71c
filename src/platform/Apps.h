#pragma once
// Desktop applications that can open a file, found through GIO by the content type guessed
// from the file's name (nothing is read). GIO's application registry is used on the main
// thread only.
#include <QIcon>
#include <QString>
#include <optional>
#include <vector>

namespace platform {

struct AppInfo {
    QString id;     // the desktop id ("org.gnome.TextEditor.desktop"); what LaunchRequest::app takes
    QString name;   // display name
    QString iconName;
};

// The content type GIO guesses from the name alone ("text/plain"). Any thread.
QString ContentTypeForFileName(const QString& fileName);
// A readable description of a file's kind ("Plain text document"). Any thread.
QString KindDescriptionForFileName(const QString& fileName);

// Applications registered for the file's content type (and its parent types), the default
// application first, each once. A folder has the folder type whatever its name. Main thread.
std::vector<AppInfo> AppsForFile(const QString& path, bool isFolder = false);
// The default application for the file's content type. Main thread.
std::optional<AppInfo> DefaultAppForFile(const QString& path, bool isFolder = false);
// Every application that shows in menus, sorted by name ignoring case. Main thread.
std::vector<AppInfo> AllApps();
// The application's icon from the theme; never null. Main thread.
QIcon AppIcon(const AppInfo& app);

} // namespace platform
