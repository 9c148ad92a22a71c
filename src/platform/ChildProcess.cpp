#include "platform/ChildProcess.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <mutex>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

std::mutex g_limitLock;
bool g_limitKnown = false;
rlimit g_childLimit{};

// Closes every descriptor from `from` up, except keep. Only system calls: this runs
// between fork and exec.
void CloseDescriptorsFrom(int from, int keep) {
    if (keep > from && ::syscall(SYS_close_range, unsigned(from), unsigned(keep - 1), 0u) != 0) {
        for (int fd = from; fd < keep; ++fd) ::close(fd);
    }
    const int start = keep >= from ? keep + 1 : from;
    if (::syscall(SYS_close_range, unsigned(start), ~0u, 0u) == 0) return;
    rlimit now{};
    const rlim_t end = ::getrlimit(RLIMIT_NOFILE, &now) == 0 && now.rlim_cur != RLIM_INFINITY ? now.rlim_cur : 65536;
    for (rlim_t fd = rlim_t(start); fd < end; ++fd) ::close(int(fd));
}

// No blocked signal and no ignored SIGPIPE survive into the program (both pass through exec).
void ResetSignals() {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
}

// The child's side, after fork: only async-signal-safe calls until exec.
[[noreturn]] void RunChild(const ChildStart& start, char* const* argv, int devNull, int stdoutFd, int stderrFd,
                           int errorPipe, const rlimit& limit, pid_t starter) {
    int err = 0;
    if (start.endsWithStarter) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != starter) ::_exit(127);
    }
    ResetSignals();
    // Every source descriptor is above 2 (the parent made sure), so no dup2 undoes another.
    if (::dup2(devNull, 0) < 0) err = errno;
    if (!err && stdoutFd >= 0 && ::dup2(stdoutFd, 1) < 0) err = errno;
    if (!err && stderrFd >= 0 && ::dup2(stderrFd, 2) < 0) err = errno;
    if (!err && !start.workdir.empty() && ::chdir(start.workdir.c_str()) != 0) err = errno;
    if (!err) {
        ::setrlimit(RLIMIT_NOFILE, &limit);
        // The error pipe closes itself at exec.
        CloseDescriptorsFrom(3, errorPipe);
        ::execve(argv[0], argv, environ);
        err = errno;
    }
    [[maybe_unused]] const ssize_t n = ::write(errorPipe, &err, sizeof err);
    ::_exit(127);
}

// A copy of fd numbered 3 or above (close-on-exec), so the child's dup2 onto 0-2 is safe.
int AboveStandard(int fd) { return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

void CloseIfOpen(int fd) {
    if (fd >= 0) ::close(fd);
}

} // namespace

void CleanChildBeforeExec(const rlimit& limit) {
    ResetSignals();
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::syscall(SYS_close_range, 3u, ~0u, unsigned(CLOSE_RANGE_CLOEXEC));
}

void RaiseOpenFileLimit() {
    std::lock_guard lock(g_limitLock);
    rlimit now{};
    if (::getrlimit(RLIMIT_NOFILE, &now) != 0) return;
    if (!g_limitKnown) {
        g_childLimit = now;
        g_limitKnown = true;
    }
    if (now.rlim_cur == now.rlim_max) return;
    now.rlim_cur = now.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &now);
}

rlimit ChildOpenFileLimit() {
    std::lock_guard lock(g_limitLock);
    if (g_limitKnown) return g_childLimit;
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    return now;
}

pid_t StartChild(const ChildStart& start, int* error) {
    *error = 0;
    if (start.argv.empty()) { *error = EINVAL; return -1; }
    std::vector<std::string> args = start.argv;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const rlimit limit = ChildOpenFileLimit();

    const int devNull = AboveStandard(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int stdoutFd = AboveStandard(start.stdoutFd);
    const int stderrFd = AboveStandard(start.stderrFd);
    int errorPipe[2] = {-1, -1};
    pid_t pid = -1;
    auto cleanup = [&] {
        for (int fd : {devNull, stdoutFd, stderrFd, errorPipe[0], errorPipe[1]}) CloseIfOpen(fd);
    };
    if (devNull < 0 || (start.stdoutFd >= 0 && stdoutFd < 0) || (start.stderrFd >= 0 && stderrFd < 0) ||
        ::pipe2(errorPipe, O_CLOEXEC) != 0) {
        *error = errno ? errno : EMFILE;
        cleanup();
        return -1;
    }
    const pid_t starter = ::getpid();
    pid = ::fork();
    if (pid == 0) {
        if (start.detached) {
            ::setsid();
            const pid_t grandchild = ::fork();
            if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        }
        RunChild(start, argv.data(), devNull, stdoutFd, stderrFd, errorPipe[1], limit, starter);
    }
    const int forkError = errno;
    ::close(errorPipe[1]);
    errorPipe[1] = -1;
    if (pid < 0) {
        *error = forkError;
        cleanup();
        return -1;
    }
    int childError = 0;
    ssize_t n;
    while ((n = ::read(errorPipe[0], &childError, sizeof childError)) < 0 && errno == EINTR) {}
    cleanup();
    int status = 0;
    if (start.detached) {
        // The intermediate child has ended (or is about to); the program is now init's.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        pid = 0;
        // Its second fork failed: nothing was started and nothing wrote to the pipe.
        if (n == 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            *error = EAGAIN;
            return -1;
        }
    }
    if (n == ssize_t(sizeof childError)) {
        if (!start.detached) while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        *error = childError;
        return -1;
    }
    return pid;
}

} // namespace platform
