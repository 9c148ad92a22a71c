#include "platform/ArchiveTool.h"

#include "platform/ChildProcess.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/PendingFile.h"

#include <QMutex>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

namespace platform {

namespace {

// The wait is sliced so a cancel is seen within this long.
constexpr int kWaitSliceMs = 200;
// zip's complaints are short; a runaway stream is cut here.
constexpr qsizetype kMaxErrorOutput = 16 * 1024;
// Names taken by others while the archive was being written: ask for another this often.
constexpr int kPlaceAttempts = 100;

QMutex g_programLock;
QString g_program;

// Reads what the child has written to its standard error so far, keeping the first bytes;
// true at end of file.
bool DrainInto(int fd, QByteArray& out) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) return errno != EINTR && errno != EAGAIN;
        if (out.size() < kMaxErrorOutput) out.append(buf, qsizetype(std::min<ssize_t>(n, kMaxErrorOutput - out.size())));
    }
}

// Waits one slice for the child, reading its standard error meanwhile so it never blocks on
// a full pipe (errFd becomes -1 once closed); true with *status once the child has ended.
bool WaitSlice(pid_t pid, int pidfd, int& errFd, QByteArray& errorOutput, int* status) {
    const pid_t r = ::waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) { *status = -1; return true; }
    // poll skips negative descriptors; with none left it just sleeps the slice.
    pollfd p[2] = {{errFd, POLLIN, 0}, {pidfd, POLLIN, 0}};
    ::poll(p, 2, kWaitSliceMs);
    if (errFd >= 0 && p[0].revents && DrainInto(errFd, errorOutput)) errFd = -1;
    return false;
}

} // namespace

QString ZipProgram() {
    QMutexLocker lock(&g_programLock);
    return g_program.isEmpty() ? QStringLiteral("/usr/bin/zip") : g_program;
}

void SetZipProgramForTests(const QString& program) {
    QMutexLocker lock(&g_programLock);
    g_program = program;
}

ToolRun RunTool(const QString& program, const QStringList& arguments, const QString& workdir, std::stop_token token,
                int stdoutFd) {
    ToolRun run;
    ChildStart start;
    for (const QString& a : QStringList{program} + arguments) {
        auto bytes = EncodePath(a);
        if (!bytes) { run.error = EINVAL; return run; }
        start.argv.push_back(std::move(*bytes));
    }
    const auto dir = EncodePath(workdir);
    if (!dir) { run.error = EINVAL; return run; }
    start.workdir = *dir;
    start.stdoutFd = stdoutFd;
    start.endsWithStarter = true;
    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC | O_NONBLOCK) != 0) { run.error = errno; return run; }
    UniqueFd errRead(errPipe[0]);
    {
        UniqueFd errWrite(errPipe[1]);
        // The child's end must block like any standard error.
        ::fcntl(errWrite.get(), F_SETFL, 0);
        start.stderrFd = errWrite.get();
        const pid_t pid = StartChild(start, &run.error);
        if (pid < 0) return run;
        run.pid = pid;
    }

    UniqueFd pidfd(int(::syscall(SYS_pidfd_open, run.pid, 0)));
    int status = 0;
    int errFd = errRead.get();
    while (!WaitSlice(run.pid, pidfd.get(), errFd, run.errorOutput, &status)) {
        if (!token.stop_requested()) continue;
        ::kill(run.pid, SIGKILL);
        while (::waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {}
        run.outcome = ToolRun::Cancelled;
        return run;
    }
    if (errFd >= 0) DrainInto(errFd, run.errorOutput);
    run.outcome = ToolRun::Exited;
    run.exitCode = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ZipOutcome CreateZip(const QString& workdir, const QStringList& names, const QString& destinationFolder,
                     const std::function<QString()>& nextTarget, std::stop_token token) {
    ZipOutcome outcome;
    int err = 0;
    PendingFile file = PendingFile::Create(destinationFolder, "corvzip", &err);
    if (!file.Valid()) { outcome.error = ErrorText(err); return outcome; }

    // -y keeps links as links, -nw takes the names literally, "-" is standard output, "--"
    // ends the options; zip still reads a bare "-" operand as standard input, hence "./".
    QStringList args{QStringLiteral("-r"), QStringLiteral("-y"), QStringLiteral("-q"), QStringLiteral("-nw"),
                     QStringLiteral("-"), QStringLiteral("--")};
    for (const QString& name : names) args << (name.startsWith(u'-') ? QStringLiteral("./") + name : name);
    const ToolRun run = RunTool(ZipProgram(), args, workdir, token, file.Fd());
    if (run.outcome == ToolRun::Cancelled || token.stop_requested()) {
        outcome.cancelled = true;
    } else if (run.outcome == ToolRun::NotStarted) {
        outcome.error = ErrorText(run.error);
    } else if (run.exitCode != 0) {
        const QString said = QString::fromLocal8Bit(run.errorOutput).simplified();
        outcome.error = QStringLiteral("zip exited with status %1").arg(run.exitCode) + (said.isEmpty() ? QString() : QStringLiteral(": ") + said);
    } else {
        err = EEXIST;
        for (int attempt = 0; attempt < kPlaceAttempts && err == EEXIST; ++attempt) {
            const QString target = nextTarget();
            const auto to = EncodePath(FileName(target));   // nextTarget stays in the destination folder
            if (!to) { err = EINVAL; break; }
            err = file.LinkAs(*to);
            if (err == 0) outcome.archive = target;
        }
        outcome.ok = err == 0;
        if (err) outcome.error = ErrorText(err);
    }
    return outcome;
}

} // namespace platform
