#pragma once
// Everything that starts another program or opens something in another application goes
// through Launch(), so tests can answer it instead of starting anything real.
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

struct LaunchRequest {
    enum class Kind {
        OpenWithDefault,   // target: a path; its default application opens it
        OpenUrl,           // target: a URL text (web pages)
        OpenWithApp,       // target: a path; app: the desktop application id
        Program,           // program with arguments, started detached in workingDirectory
        RevealInFileManager // target: a path to show selected in the desktop's file manager
    };
    Kind kind = Kind::OpenWithDefault;
    QString target;
    QString app;
    QString program;
    QStringList arguments;
    QString workingDirectory;
    // OpenWithApp and RevealInFileManager: further paths handed over with target in one go.
    QStringList moreTargets;
};

struct LaunchResult {
    bool ok = false;
    QString error;
};

using LaunchResponder = std::function<LaunchResult(const LaunchRequest&)>;
void SetLaunchResponder(LaunchResponder responder);

LaunchResult Launch(const LaunchRequest& request);

// Starts program (searched in PATH) detached with the given arguments and working folder;
// no shell is involved. Fails when the program cannot be found or executed.
LaunchResult StartDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory);
// The full path of an executable found in PATH, or empty.
QString FindExecutable(const QString& program);

} // namespace platform
