#include "platform/UserDefaults.h"

#include "platform/IniText.h"
#include "platform/Log.h"
#include "platform/Path.h"

#include <QRandomGenerator>
#include <QVariant>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <mutex>
#include <optional>
#include <thread>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {
std::unique_ptr<UserDefaults>& StandardSlot() { static std::unique_ptr<UserDefaults> s; return s; }

// QSettings splits keys at "/" and "\" into groups and cannot hold every byte of a path,
// so keys go in as ASCII with those characters and all non-ASCII bytes percent-encoded.
QString EscapeKey(const QString& key) {
    const auto bytes = EncodePath(key);
    QString out;
    if (!bytes) return key;
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : *bytes) {
        if (c == '%' || c == '/' || c == '\\' || c < 0x20 || c >= 0x7F) {
            out.append(u'%'); out.append(QChar(hex[c >> 4])); out.append(QChar(hex[c & 15]));
        } else {
            out.append(QChar(c));
        }
    }
    return out;
}

bool NeedsBytes(const QString& s) {
    for (QChar c : s) if (c.isSurrogate()) return true;
    return false;
}

// Strings holding bytes that are not UTF-8 are stored as raw bytes so they survive exactly.
QVariant StoredString(const QString& s) {
    if (NeedsBytes(s)) {
        if (auto bytes = EncodePath(s)) return QVariant(QByteArray(bytes->data(), qsizetype(bytes->size())));
    }
    return QVariant(s);
}

// Makes the folder and its parents as needed, owner-only like other configuration.
void MakeFolders(const std::string& folder) {
    for (size_t i = 1; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '/') ::mkdir(folder.substr(0, i).c_str(), 0700);
}

std::mutex& ObserverMutex() { static std::mutex m; return m; }
std::function<void()>& Observer() { static std::function<void()> f; return f; }

bool WriteAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

// The file itself when the settings path is a link to it, so saving keeps the link.
std::string SaveTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The likely reason a save did not reach the file, found without touching it.
QString SaveFailureReason(const std::string& path) {
    const std::string dir = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    const std::string folder = dir.empty() ? std::string("/") : dir;
    if (::access(folder.c_str(), W_OK) != 0) return ErrorText(errno);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    unsigned flags = 0;
    if (fd.valid() && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)))
        return ErrorText(EPERM) + QStringLiteral(" (the file is immutable)");
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) == 0) {
        if (vfs.f_flag & ST_RDONLY) return ErrorText(EROFS);
        if (vfs.f_bavail == 0) return ErrorText(ENOSPC);
    }
    return QStringLiteral("The file could not be written.");
}

UserDefaults::WarningPresenter& Presenter() { static UserDefaults::WarningPresenter p; return p; }

void ShowWarning(const QString& message, const QString& path, const QString& reason) {
    Log(message + QStringLiteral(": ") + path + QStringLiteral(": ") + reason);
    if (Presenter()) Presenter()(message, path + u'\n' + reason);
}

QString ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return DecodePath(std::string_view(xdg));
    const char* home = std::getenv("HOME");
    return JoinPath(home && home[0] ? DecodePath(std::string_view(home)) : QStringLiteral("/tmp"), QStringLiteral(".config"));
}
} // namespace

// Takes saved files to the disk (fsync) on a thread of its own, so no caller waits for the
// disk; requests that pile up while it works are served by one flush.
class UserDefaults::Flusher {
public:
    explicit Flusher(std::string file) : file_(std::move(file)), folder_(FolderOf(file_)), thread_([this] { Run(); }) {}
    ~Flusher() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void Request() {
        {
            std::lock_guard lock(mutex_);
            ++requested_;
        }
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        const quint64 target = requested_;
        changed_.wait(lock, [&] { return done_ >= target; });
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return requested_ > done_ || stop_; });
            if (requested_ == done_) return;  // stopping with nothing left
            const quint64 serving = requested_;
            lock.unlock();
            std::function<void()> observer;
            {
                std::lock_guard hold(ObserverMutex());
                observer = Observer();
            }
            if (observer) observer();
            // The file holds every save made before this request; the folder holds its name.
            for (const std::string& path : {file_, folder_}) {
                UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
                if (fd.valid()) ::fsync(fd.get());
            }
            lock.lock();
            done_ = serving;
            changed_.notify_all();
        }
    }

    const std::string file_, folder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    quint64 requested_ = 0, done_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

void UserDefaults::SetFlushObserver(std::function<void()> observer) {
    std::lock_guard lock(ObserverMutex());
    Observer() = std::move(observer);
}

std::optional<UserDefaults::FileStamp> UserDefaults::Stamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                     qint64(st.st_mtim.tv_nsec)};
}

QString UserDefaults::DefaultFilePath() {
    return ConfigHome() + QStringLiteral("/Corvalume/Corvalume.conf");
}

UserDefaults& UserDefaults::Standard() {
    auto& s = StandardSlot();
    if (!s) s = std::make_unique<UserDefaults>(DefaultFilePath());
    return *s;
}

void UserDefaults::SetWarningPresenter(WarningPresenter presenter) { Presenter() = std::move(presenter); }

void UserDefaults::UseFile(const QString& path) { StandardSlot() = std::make_unique<UserDefaults>(path); }

// What the settings path holds: nothing yet (the first write makes the file), a regular
// file's text, or something that cannot serve as the store and why. Opened without blocking
// and checked on the descriptor it is read from, so a FIFO put in its place at any moment
// never stalls a read.
struct UserDefaults::FileRead {
    enum Kind { Missing, Regular, Unusable } kind = Missing;
    QByteArray text;
    QString reason;
    struct stat st {};
};
UserDefaults::FileRead UserDefaults::ReadFile(const std::string& path) {
    FileRead r;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno != ENOENT) r = {FileRead::Unusable, {}, ErrorText(errno)};
        return r;
    }
    r.kind = FileRead::Unusable;
    if (::fstat(fd.get(), &r.st) != 0) r.reason = ErrorText(errno);
    else if (S_ISFIFO(r.st.st_mode)) r.reason = QStringLiteral("It is a named pipe (FIFO), not a regular file.");
    else if (S_ISDIR(r.st.st_mode)) r.reason = QStringLiteral("It is a folder, not a regular file.");
    else if (S_ISSOCK(r.st.st_mode)) r.reason = QStringLiteral("It is a socket, not a regular file.");
    else if (!S_ISREG(r.st.st_mode)) r.reason = QStringLiteral("It is a device, not a regular file.");
    if (!r.reason.isEmpty()) return r;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            r.reason = ErrorText(errno);
            return r;
        }
        if (n == 0) break;
        r.text.append(buffer, n);
    }
    r.kind = FileRead::Regular;
    return r;
}

UserDefaults::UserDefaults(const QString& file) : path_(file) {
    const auto bytes = EncodePath(file);
    if (!bytes) {
        unusable_ = ErrorText(EINVAL);
        Log(QStringLiteral("Settings kept in memory: ") + file + QStringLiteral(": ") + unusable_);
        return;
    }
    MakeFolders(FolderOf(*bytes));
    const FileRead read = ReadFile(*bytes);
    if (read.kind == FileRead::Unusable) {
        unusable_ = read.reason;
        Log(QStringLiteral("Settings kept in memory: ") + file + QStringLiteral(": ") + unusable_);
        return;
    }
    target_ = SaveTarget(*bytes);
    Take(read);
}

void UserDefaults::Take(const FileRead& read) {
    if (read.kind != FileRead::Regular) return;
    // Files written before, by QSettings too, read as QSettings reads them.
    values_ = ParseIniText(read.text);
    seen_ = FileStamp{quint64(read.st.st_dev), quint64(read.st.st_ino), qint64(read.st.st_size), qint64(read.st.st_mtim.tv_sec),
                      qint64(read.st.st_mtim.tv_nsec)};
}

void UserDefaults::Reload() {
    const FileRead read = ReadFile(target_);
    switch (read.kind) {
    case FileRead::Regular: Take(read); return;
    // The file was removed: what the store was told stays, and the next save writes it whole.
    case FileRead::Missing: seen_.reset(); return;
    // Something else took its place: it is never written over, nor read; the store goes on
    // in memory with what it holds.
    case FileRead::Unusable:
        unusable_ = read.reason;
        ShowWarning(QStringLiteral("Corvalume can't use its settings file"), path_, unusable_);
        return;
    }
}

void UserDefaults::Save() {
    const QByteArray text = IniText(values_);
    const std::string folder = FolderOf(target_);
    struct stat old {};
    const bool replacing = ::stat(target_.c_str(), &old) == 0;
    // Written whole under a hidden name and renamed over the file: a kill at any moment
    // leaves the old file or the new one. Not synced here: the flusher does that.
    std::string temp;
    UniqueFd fd;
    bool folderMade = false;
    for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
        temp = folder + "/.corvalume-settings-" + QByteArray::number(QRandomGenerator::global()->generate(), 16).toStdString();
        fd = UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        // The folder was removed while the program ran: made again, as at start.
        if (!fd.valid() && errno == ENOENT && !folderMade) {
            MakeFolders(folder);
            folderMade = true;
            continue;
        }
        if (!fd.valid() && errno != EEXIST) break;
    }
    const bool created = fd.valid();
    bool ok = created && WriteAll(fd.get(), text) && (!replacing || ::fchmod(fd.get(), old.st_mode & 07777) == 0);
    if (created) ok = ::close(fd.release()) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target_.c_str()) == 0;
    if (!ok) {
        // Only a file this save made: the name may be another save's.
        if (created) ::unlink(temp.c_str());
        ReportSaveFailure();
        return;
    }
    seen_ = Stamp(target_);
    if (!flusher_) flusher_ = std::make_unique<Flusher>(target_);
    flusher_->Request();
}

void UserDefaults::WarnIfUnusable() const {
    if (!unusable_.isEmpty()) ShowWarning(QStringLiteral("Corvalume can't use its settings file"), path_, unusable_);
}

QVariant UserDefaults::Value(const QString& key) const { return values_.value(key); }

void UserDefaults::ReportSaveFailure() {
    const QString reason = SaveFailureReason(target_);
    if (saveFailureShown_) {
        Log(QStringLiteral("Corvalume can't save its settings: ") + path_ + QStringLiteral(": ") + reason);
        return;
    }
    saveFailureShown_ = true;
    ShowWarning(QStringLiteral("Corvalume can't save its settings"), path_, reason);
}

void UserDefaults::Change(const QString& key, const std::optional<QVariant>& value) {
    // Another instance saved since we last looked: take its values, ours go on top.
    if (unusable_.isEmpty() && Stamp(target_) != seen_) Reload();
    if (value) values_.insert(key, *value);
    else values_.remove(key);
    if (unusable_.isEmpty()) Save();
}

UserDefaults::~UserDefaults() { flusher_.reset(); }

QString UserDefaults::FilePath() const { return path_; }

bool UserDefaults::Contains(const QString& key) const { return Value(EscapeKey(key)).isValid(); }

std::optional<QString> UserDefaults::String(const QString& key) const {
    const QVariant v = Value(EscapeKey(key));
    if (!v.isValid()) return std::nullopt;
    if (v.typeId() == QMetaType::QByteArray) return DecodePath(v.toByteArray());
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(u',');
    return v.toString();
}

bool UserDefaults::Bool(const QString& key, bool absent) const {
    const QVariant v = Value(EscapeKey(key));
    if (!v.isValid()) return absent;
    const QString s = v.toString();
    if (s == u"true") return true;
    if (s == u"false") return false;
    bool ok = false;
    const int n = s.toInt(&ok);
    return ok ? n != 0 : absent;
}

int UserDefaults::Int(const QString& key, int absent) const {
    const QVariant v = Value(EscapeKey(key));
    if (!v.isValid()) return absent;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : absent;
}

float UserDefaults::Float(const QString& key, float absent) const {
    const QVariant v = Value(EscapeKey(key));
    if (!v.isValid()) return absent;
    bool ok = false;
    const float f = v.toString().trimmed().toFloat(&ok);
    return ok ? f : absent;
}

std::optional<QByteArray> UserDefaults::Bytes(const QString& key) const {
    const QVariant v = Value(EscapeKey(key));
    if (!v.isValid()) return std::nullopt;
    return v.toByteArray();
}

void UserDefaults::Write(const QString& key, const QVariant& value) {
    const QString k = EscapeKey(key);
    const QVariant old = Value(k);
    if (old.isValid() && old.typeId() == value.typeId() && old == value) return;
    // INI reads values back as text, so compare the stored text too.
    if (old.isValid() && value.typeId() != QMetaType::QByteArray && old.typeId() != QMetaType::QByteArray &&
        old.toString() == value.toString())
        return;
    Change(k, value);
}

void UserDefaults::SetString(const QString& key, const QString& value) { Write(key, StoredString(value)); }
void UserDefaults::SetBool(const QString& key, bool value) { Write(key, QVariant(value)); }
void UserDefaults::SetInt(const QString& key, int value) { Write(key, QVariant(value)); }
void UserDefaults::SetFloat(const QString& key, float value) { Write(key, QVariant(double(value))); }
void UserDefaults::SetBytes(const QString& key, const QByteArray& value) { Write(key, QVariant(value)); }

void UserDefaults::Remove(const QString& key) {
    const QString k = EscapeKey(key);
    if (!Value(k).isValid()) return;
    Change(k, std::nullopt);
}

void UserDefaults::Flush() {
    if (flusher_) flusher_->Wait();
}

} // namespace platform
