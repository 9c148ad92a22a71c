#pragma once
// Zip archives through the system's zip tool, started as a child process (no shell) and
// waited for on the calling pool thread. The archive is written under a temporary name in
// the destination folder and renamed into place without replacing anything.
#include <QString>
#include <QStringList>
#include <functional>
#include <stop_token>

namespace platform {

struct ToolRun {
    enum Outcome { Exited, Cancelled, NotStarted } outcome = NotStarted;
    int exitCode = -1;    // Exited only
    int error = 0;        // errno of NotStarted
};

// Starts program with the arguments in workdir (both as encoded paths), standard streams
// inherited, and waits for it in 200 ms slices; a cancelled token kills it.
ToolRun RunTool(const QString& program, const QStringList& arguments, const QString& workdir, std::stop_token token);

// "/usr/bin/zip"; tests may put a stand-in with the same arguments in its place.
QString ZipProgram();
void SetZipProgramForTests(const QString& program);

struct ZipOutcome {
    bool ok = false;
    bool cancelled = false;
    QString archive;      // where the archive went on success
    QString error;
};

// zip -r -y -nw TEMP.zip -- names... in workdir (names relative to it). On success the
// archive takes the path nextTarget() gives; a path taken meanwhile asks again. On any
// failure or cancel only the temporary archive is removed.
ZipOutcome CreateZip(const QString& workdir, const QStringList& names, const QString& destinationFolder,
                     const std::function<QString()>& nextTarget, std::stop_token token);

} // namespace platform
