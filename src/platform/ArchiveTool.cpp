#include "platform/ArchiveTool.h"

#include "platform/Log.h"
#include "platform/Path.h"

#include <QMutex>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// The wait is sliced so a cancel is seen within this long.
constexpr int kWaitSliceMs = 200;
// Names taken by others while the archive was being written: ask for another this often.
constexpr int kPlaceAttempts = 100;

QMutex g_programLock;
QString g_program;

// Waits one slice for the child; true with *status once it has ended.
bool WaitSlice(pid_t pid, int pidfd, int* status) {
    const pid_t r = ::waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) { *status = -1; return true; }
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        ::poll(&p, 1, kWaitSliceMs);
    } else {
        ::usleep(kWaitSliceMs * 1000);
    }
    return false;
}

// The temporary folder holds only what zip wrote (its archive and its own scratch files).
void RemoveTempFolder(const std::string& dir) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid()) {
        std::vector<DirEntry> entries;
        ReadDirectoryAt(fd.get(), entries);
        for (const DirEntry& e : entries) ::unlinkat(fd.get(), e.name.c_str(), 0);
    }
    if (::rmdir(dir.c_str()) != 0) Log(QStringLiteral("Zip: could not remove ") + DecodePath(dir) + QStringLiteral(": ") + ErrorText(errno));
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

ToolRun RunTool(const QString& program, const QStringList& arguments, const QString& workdir, std::stop_token token) {
    ToolRun run;
    std::vector<std::string> args;
    for (const QString& a : QStringList{program} + arguments) {
        auto bytes = EncodePath(a);
        if (!bytes) { run.error = EINVAL; return run; }
        args.push_back(std::move(*bytes));
    }
    const auto dir = EncodePath(workdir);
    if (!dir) { run.error = EINVAL; return run; }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (!dir->empty()) posix_spawn_file_actions_addchdir_np(&actions, dir->c_str());
    // Pool threads may block signals; the tool starts with none blocked and SIGPIPE at default.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int err = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) { run.error = err; return run; }

    UniqueFd pidfd(int(::syscall(SYS_pidfd_open, pid, 0)));
    int status = 0;
    while (!WaitSlice(pid, pidfd.get(), &status)) {
        if (!token.stop_requested()) continue;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        run.outcome = ToolRun::Cancelled;
        return run;
    }
    run.outcome = ToolRun::Exited;
    run.exitCode = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ZipOutcome CreateZip(const QString& workdir, const QStringList& names, const QString& destinationFolder,
                     const std::function<QString()>& nextTarget, std::stop_token token) {
    ZipOutcome outcome;
    const auto dest = EncodePath(JoinPath(destinationFolder, QStringLiteral(".corvzip-XXXXXX")));
    if (!dest) { outcome.error = ErrorText(EINVAL); return outcome; }
    std::string tempDir = *dest;
    if (!::mkdtemp(tempDir.data())) { outcome.error = ErrorText(errno); return outcome; }
    const std::string tempArchive = tempDir + "/archive.zip";

    // -y keeps links as links, -nw takes the names literally, "--" ends the options.
    QStringList args{QStringLiteral("-r"), QStringLiteral("-y"), QStringLiteral("-nw"), DecodePath(tempArchive), QStringLiteral("--")};
    args += names;
    const ToolRun run = RunTool(ZipProgram(), args, workdir, token);
    if (run.outcome == ToolRun::Cancelled || token.stop_requested()) {
        outcome.cancelled = true;
    } else if (run.outcome == ToolRun::NotStarted) {
        outcome.error = ErrorText(run.error);
    } else if (run.exitCode != 0) {
        outcome.error = QStringLiteral("zip exited with status %1").arg(run.exitCode);
    } else {
        int err = EEXIST;
        for (int attempt = 0; attempt < kPlaceAttempts && err == EEXIST; ++attempt) {
            const QString target = nextTarget();
            const auto to = EncodePath(target);
            if (!to) { err = EINVAL; break; }
            err = RenameNoReplace(tempArchive, *to, false);
            if (err == 0) outcome.archive = target;
        }
        outcome.ok = err == 0;
        if (err) outcome.error = ErrorText(err);
    }
    RemoveTempFolder(tempDir);
    return outcome;
}

} // namespace platform
