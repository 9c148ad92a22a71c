#pragma once
// Zip archives through the system's zip tool, started as a child process (no shell) and
// waited for on the calling pool thread. zip writes the archive to its standard output, an
// unnamed file in the destination folder that is linked into place without replacing
// anything once zip has succeeded, so a killed run leaves nothing behind.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <stop_token>

namespace platform {

struct ToolRun {
    enum Outcome { Exited, Cancelled, NotStarted } outcome = NotStarted;
    int exitCode = -1;    // Exited only
    int error = 0;        // errno of NotStarted
    int pid = -1;
    QByteArray errorOutput;  // what the tool wrote to its standard error (the first 16 KiB)
};

// Starts program with the arguments in workdir (both as encoded paths) through StartChild,
// standard output to stdoutFd (-1: ours), standard error captured, and waits for it in
// 200 ms slices; a cancelled token kills it.
ToolRun RunTool(const QString& program, const QStringList& arguments, const QString& workdir, std::stop_token token,
                int stdoutFd = -1);

// "/usr/bin/zip"; tests may put a stand-in with the same arguments in its place.
QString ZipProgram();
void SetZipProgramForTests(const QString& program);

struct ZipOutcome {
    bool ok = false;
    bool cancelled = false;
    QString archive;      // where the archive went on success
    QString error;        // the system's or zip's own words
};

// zip -r -y -q -nw - -- names... in workdir (names relative to it; one starting with "-"
// goes as "./name"). On success the archive takes the path nextTarget() gives; a path taken
// meanwhile asks again. On failure or cancel nothing of it stays.
ZipOutcome CreateZip(const QString& workdir, const QStringList& names, const QString& destinationFolder,
                     const std::function<QString()>& nextTarget, std::stop_token token);

} // namespace platform
