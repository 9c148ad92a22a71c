#pragma once
// Shared fixtures: real temporary trees, log capture, timing, naming routes, private mounts.
// Tests that link the GUI also get its fixtures (GuiTestSupport.h: prompts, launches,
// pictures, screens).
#include "platform/Log.h"
#include "platform/Dispatch.h"
#include "platform/FileTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>
#include <sys/inotify.h>
#include <unistd.h>

// Readable strings in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']'; }
namespace platform {
inline void PrintTo(const FileTime& t, std::ostream* os) { *os << t.sec << "s+" << t.nsec << "ns"; }
}

namespace testsupport {

// Lets every started file operation and scan finish, their completions run and the rescans
// they started land.
inline void Settle() {
    for (int i = 0; i < 4; ++i) {
        platform::WorkPool().WaitForDone(std::chrono::seconds(20));
        platform::ScanPool().WaitForDone(std::chrono::seconds(20));
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
}

// Removes a folder (or file) with everything below it, never following a link. What cannot
// be removed (a file system still mounted inside, a read-only one) is given up on rather
// than tried again: one "path: reason" line each, the folders holding it aside.
QStringList RemoveTree(const QString& path);

// A temporary folder removed with everything below it when the object goes away; what
// cannot be removed is named on standard error.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const QString& Path() const { return root_; }
    QString operator()(const QString& relative) const { return relative.isEmpty() ? root_ : root_ + u'/' + relative; }
    // Creates parent folders as needed. Returns the full path.
    QString MakeDir(const QString& relative) const;
    QString WriteFile(const QString& relative, const QByteArray& content = {}) const;
    // Raw byte names, for names that are not UTF-8.
    QString WriteFileBytes(const std::string& relativeBytes, const QByteArray& content = {}) const;
    QString Symlink(const QString& target, const QString& relative) const;
    // relative (made as needed) with levels nested folders named component below it, made
    // descriptor by descriptor so the tree may go past PATH_MAX. Returns the deepest folder.
    QString MakeDeep(const QString& relative, int levels, const std::string& component) const;
private:
    QString root_;
};

QByteArray ReadAll(const QString& path);
// A file of size bytes that holds data only at the given offsets; the rest is holes.
void WriteSparseFile(const QString& path, qint64 size, const std::vector<std::pair<qint64, QByteArray>>& data);
// The 512-byte blocks a file takes on its disk.
qint64 AllocatedBlocks(const QString& path);
// True when both files hold the same bytes (holes read as zeros), compared piece by piece.
bool SameBytes(const QString& a, const QString& b);
// Every entry of a folder, hidden ones included, sorted.
QStringList SortedEntryNames(const QString& folder);
// Sets a file's modification time (seconds since the epoch, optional nanoseconds).
void SetMTime(const QString& path, qint64 secondsSinceEpoch, long nanoseconds = 0);
bool Chmod(const QString& path, unsigned mode);

// True while the test process runs without the capabilities that let root ignore
// permission bits (the test main drops them), so unreadable folders are unreadable.
bool PermissionsEnforced();

// Collects log messages for the lifetime of the object.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<QString> Messages() const;
    bool Contains(const QString& fragment) const;
private:
    mutable std::mutex mutex_;
    std::vector<QString> messages_;
};

// Scales every delay of the program for the lifetime of the object.
class ScopedTimingScale {
public:
    explicit ScopedTimingScale(double scale);
    ~ScopedTimingScale();
private:
    double old_;
};

// How new files get their names: unnamed until whole, or (as where a file system refuses
// unnamed files) hidden names renamed into place. Cancel and failure tables run both.
struct NamingRoute {
    bool hiddenNames;
    const char* name;
};
inline constexpr NamingRoute kNamingRoutes[] = {{false, "unnamed files"}, {true, "hidden names"}};
// Puts a route in force for the lifetime of the object, and sees it taking place: Look()
// during a run (from any thread: a progress report) searches the folder for a file of the
// hidden-name route (".<16 hex digits>.<tag>"); TookPlace() then holds when such a file was
// seen on that route and none on the other, so a switch that stopped working cannot run
// one route twice unseen.
class ScopedNamingRoute {
public:
    explicit ScopedNamingRoute(const NamingRoute& route);
    ~ScopedNamingRoute();
    void Look(const QString& folder, const char* tag = "corvcopy");
    testing::AssertionResult TookPlace() const;
private:
    bool hiddenNames_;
    std::atomic<int> looks_{0};
    std::atomic<bool> seen_{false};
};

// Lowers the soft open-file limit for the object's lifetime (Active() is false where the
// hard limit leaves no room), so a test can tell the starting limit from a raised one.
class ScopedSoftFileLimit {
public:
    explicit ScopedSoftFileLimit(unsigned long soft);
    ~ScopedSoftFileLimit();
    bool Active() const { return active_; }
private:
    unsigned long oldSoft_ = 0, oldHard_ = 0;
    bool active_ = false;
};

// A parent in the state no program it starts may inherit, for the object's lifetime: a
// descriptor without close-on-exec numbered above a shell's own, a pipe as standard input,
// SIGPIPE ignored, and a soft open-file limit of 300 raised to the hard one as the program
// raises it at start.
class ScopedUncleanParent {
public:
    ScopedUncleanParent();
    ~ScopedUncleanParent();
    ScopedUncleanParent(const ScopedUncleanParent&) = delete;
    ScopedUncleanParent& operator=(const ScopedUncleanParent&) = delete;
    // Shell lines that write what the shell running them was given to the report (a shell
    // word: '/path' or "$1.report"): each open descriptor as "N target" (the script the
    // shell reads left out), the ignored signals, `ulimit -n`. The report appears whole.
    static QByteArray ReportLines(const QByteArray& reportWord);
    // The report shows only descriptors 0-2, /dev/null as standard input, the ignored signals
    // this process was started with (SIGPIPE not among them) and the limit it started with.
    void ExpectClean(const QString& reportPath) const;
private:
    ScopedSoftFileLimit limit_{300};
    int stray_ = -1, savedStdin_ = -1, held_[2] = {-1, -1};
    void (*oldPipe_)(int) = nullptr;
    quint64 startIgnored_ = 0;
};

// Waits (running the event loop) until pred holds; false after timeoutMs.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 10000);

// A test file that needs a private mount namespace (tmpfs for a full disk, a second
// volume, a top-level Trash) declares one of these at namespace scope; the test main then
// re-executes the binary under `unshare -m` before any thread starts.
struct RequestPrivateMountNamespace { RequestPrivateMountNamespace(); };
// True inside that namespace with the right to mount; otherwise tests skip with the reason.
bool InPrivateMountNamespace();
// Mounts a tmpfs of the given size at an existing folder; false with *why on failure.
bool MountTmpfs(const QString& folder, qint64 bytes, QString* why = nullptr);

// A volume of its own: a tmpfs mounted at dir(name) (made as needed), taken away when the
// object goes, before dir removes the folder. ok is false, with why, where none could be had.
struct Tmpfs {
    Tmpfs(const TempDir& dir, const QString& name, qint64 bytes = 8 << 20);
    ~Tmpfs();
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    bool MakeReadOnly() const;
    QString path, why;
    bool ok = false;
};

// Tells whether anyone opened a file since the object was made.
class OpenWatch {
public:
    explicit OpenWatch(const QString& path) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) ::inotify_add_watch(fd_, path.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() { if (fd_ >= 0) ::close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool Opened() {
        char buffer[4096];
        while (fd_ >= 0 && ::read(fd_, buffer, sizeof buffer) > 0) opened_ = true;
        return opened_;
    }

private:
    int fd_ = -1;
    bool opened_ = false;
};

} // namespace testsupport

#ifdef QT_WIDGETS_LIB
#include "GuiTestSupport.h"
#endif
