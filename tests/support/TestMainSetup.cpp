/*
 * Sets up a test process before anything else runs. PrepareTestProcess may re-execute the binary
 * under unshare to get a private mount namespace, then drops the capabilities that bypass
 * permission bits, fixes the time zone and locale, and points HOME and the XDG folders into a
 * TempDir. FreshStatePerTest is a gtest listener that gives each test a settings file of its own
 * and restores shared state after it.
 */
#include "TestMainSetup.h"

#include "platform/Path.h"
#include "platform/Timing.h"
#include "platform/UserDefaults.h"

#include <QLocale>
#include <cstdlib>
#include <ctime>
#include <linux/capability.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace testsupport {

// Set by RequestPrivateMountNamespace objects during static initialization, so its value is
// settled before main calls in here.
bool& PrivateMountsRequested();

namespace {

// Root ignores permission bits; without these two capabilities an unreadable folder is
// unreadable for the tests too. Done before any thread starts, so every thread inherits it.
void DropDacCapabilities() {
    if (::geteuid() != 0) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        // Each capability set is 64 bits over two 32-bit words: cap / 32 picks the word and cap %
        // 32 the bit.
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].permitted &= ~(1u << (cap % 32));
        data[cap / 32].inheritable &= ~(1u << (cap % 32));
    }
    ::syscall(SYS_capset, &header, data);
}

void MaybeEnterPrivateMountNamespace(char** argv) {
    // The variable marks a process that has already decided. The re-executed child inherits 1 and
    // so does not exec again.
    if (!PrivateMountsRequested() || std::getenv("CORVALUME_TEST_MOUNT_NS")) return;
    // Probe first: where unshare is not permitted the tests run here and skip with the reason.
    if (std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0) {
        ::setenv("CORVALUME_TEST_MOUNT_NS", "0", 1);
        return;
    }
    ::setenv("CORVALUME_TEST_MOUNT_NS", "1", 1);
    std::vector<char*> args{const_cast<char*>("unshare"), const_cast<char*>("-m"), const_cast<char*>("--propagation"),
                            const_cast<char*>("private"), const_cast<char*>("--")};
    char resolved[4096];
    // readlink does not terminate the string, hence the byte kept free for the NUL added below.
    // The resolved path replaces argv[0], and the other arguments follow it.
    const ssize_t n = ::readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (n <= 0) { ::setenv("CORVALUME_TEST_MOUNT_NS", "0", 1); return; }
    resolved[n] = 0;
    args.push_back(resolved);
    for (int i = 1; argv[i]; ++i) args.push_back(argv[i]);
    // execvp returns only on failure, and then the tests go on in this process marked 0.
    args.push_back(nullptr);
    ::execvp("unshare", args.data());
    ::setenv("CORVALUME_TEST_MOUNT_NS", "0", 1);
}

} // namespace

TestProcess PrepareTestProcess(char** argv) {
    // The namespace step comes first because a successful exec replaces the process. Capabilities
    // are dropped before any thread starts, so every thread inherits the result.
    MaybeEnterPrivateMountNamespace(argv);
    DropDacCapabilities();

    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    ::setenv("LC_ALL", "C.UTF-8", 1);

    TestProcess process;
    process.home = std::make_unique<TempDir>();
    const TempDir& home = *process.home;
    const std::string h = *platform::EncodePath(home.Path());
    ::setenv("HOME", h.c_str(), 1);
    for (auto [var, sub] : {std::pair{"XDG_CONFIG_HOME", "/.config"}, {"XDG_DATA_HOME", "/.local/share"},
                            {"XDG_CACHE_HOME", "/.cache"}, {"XDG_RUNTIME_DIR", "/.run"}}) {
        const std::string dir = h + sub;
        // MakeDir takes a path relative to home, so the home path and its slash are cut off:
        // .../.local/share becomes .local/share, parents included.
        home.MakeDir(platform::DecodePath(std::string_view(dir)).mid(home.Path().size() + 1));
        ::chmod(dir.c_str(), 0700);
        ::setenv(var, dir.c_str(), 1);
    }
    process.settingsFolder = home.MakeDir(QStringLiteral("settings"));
    return process;
}

FreshStatePerTest::FreshStatePerTest(QString folder, std::function<void()> reset)
    : folder_(std::move(folder)), reset_(std::move(reset)) {}

void FreshStatePerTest::OnTestStart(const testing::TestInfo&) {
    // Files are numbered per test (settings-1.conf, settings-2.conf, ...). An existing file of
    // that name is removed first, so each test starts without one.
    const QString file = folder_ + QStringLiteral("/settings-%1.conf").arg(++count_);
    ::unlink(platform::EncodePath(file)->c_str());
    platform::UserDefaults::UseFile(file);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void FreshStatePerTest::OnTestEnd(const testing::TestInfo&) {
    if (reset_) reset_();
    platform::SetLogSink(nullptr);
    platform::timing::SetScale(1.0);
}

} // namespace testsupport
