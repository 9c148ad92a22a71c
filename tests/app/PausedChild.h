#pragma once
// The launched window in a child process (this test binary again, running one disabled
// test), paused at a known point of a file operation by the progress seam
// (CORVALUME_TEST_PAUSE), then signalled or asked to act: kill and quit tests.
#include "TestSupport.h"
#include "platform/Path.h"

#include <QString>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pausedchild {

// The child's ends of the two pipes: the seam writes its byte to the first; the child reads
// what the parent asks of it from the second.
constexpr int kPauseFd = 200;
constexpr int kControlFd = 201;
// The parent's guard against a child that never pauses or never ends; no case waits for it.
constexpr int kGuardMs = 60000;

inline std::string SelfPath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// The seam's setting: pause at the first progress report past both counts.
inline std::string PauseAt(int64_t bytes, int files) {
    return "CORVALUME_TEST_PAUSE=" + std::to_string(kPauseFd) + ':' + std::to_string(bytes) + ':' + std::to_string(files);
}

class Child {
public:
    // Runs the disabled test named (Suite.DISABLED_Name) with env added; its HOME and
    // temporary files go below tmp, so a killed child leaves nothing elsewhere.
    Child(const std::string& test, const std::vector<std::string>& extraEnv, const QString& tmp) {
        int pause[2], control[2];
        if (::pipe2(pause, O_CLOEXEC) != 0 || ::pipe2(control, O_CLOEXEC) != 0) return;
        pause_ = pause[0];
        control_ = control[1];
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            // Not the parent's TMPDIR, nor its gtest settings (an output file would be written twice).
            if (!std::string_view(*e).starts_with("TMPDIR=") && !std::string_view(*e).starts_with("GTEST_")) env.emplace_back(*e);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        env.push_back("TMPDIR=" + *platform::EncodePath(tmp));
        std::vector<std::string> args{SelfPath(), "--gtest_filter=" + test, "--gtest_also_run_disabled_tests"};
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pause[1], kPauseFd);
        posix_spawn_file_actions_adddup2(&actions, control[0], kControlFd);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pause[1]);
        ::close(control[0]);
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {pause_, control_})
            if (fd >= 0) ::close(fd);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // True once the operation has paused; false when the child ended (or hung) before.
    bool Paused() {
        if (pid_ <= 0) return false;
        pollfd p{pause_, POLLIN, 0};
        char byte;
        return ::poll(&p, 1, kGuardMs) == 1 && ::read(pause_, &byte, 1) == 1;
    }
    void Signal(int sig) { ::kill(pid_, sig); }
    void Ask(char what) { ASSERT_EQ(::write(control_, &what, 1), 1); }
    // The wait status, or -1 when the child did not end in time.
    int Wait() {
        const int pidfd = int(::syscall(SYS_pidfd_open, pid_, 0));
        pollfd p{pidfd, POLLIN, 0};
        const bool ended = pidfd < 0 || ::poll(&p, 1, kGuardMs) == 1;
        if (pidfd >= 0) ::close(pidfd);
        if (!ended) return -1;
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int pause_ = -1, control_ = -1;
};

// How a case stops the paused child: a signal, or a byte on the control pipe that asks the
// child to press Ctrl+Q ('q') or the progress panel's Cancel ('c').
enum class Stop { Kill, Term, CtrlQ, CancelButton };

// Stops the child so and waits for it to end: killed by the signal, or with status 0.
inline void StopAndWait(Child& child, Stop stop) {
    switch (stop) {
    case Stop::Kill: child.Signal(SIGKILL); break;
    case Stop::Term: child.Signal(SIGTERM); break;
    case Stop::CtrlQ: child.Ask('q'); break;
    case Stop::CancelButton: child.Ask('c'); break;
    }
    const int status = child.Wait();
    ASSERT_NE(status, -1) << "the child did not end";
    if (stop == Stop::Kill) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

} // namespace pausedchild
