#include "platform/UserDefaults.h"

#include "platform/Log.h"
#include "platform/Path.h"

#include <QSettings>
#include <QVariant>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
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

// Why the file at path cannot serve as the store, or empty. A missing file is fine (it is
// created on the first write). Opened without blocking, so a FIFO cannot stall the start.
QString ReasonUnusable(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return errno == ENOENT ? QString() : ErrorText(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return ErrorText(errno);
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISFIFO(st.st_mode)) return QStringLiteral("It is a named pipe (FIFO), not a regular file.");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("It is a folder, not a regular file.");
    if (S_ISSOCK(st.st_mode)) return QStringLiteral("It is a socket, not a regular file.");
    return QStringLiteral("It is a device, not a regular file.");
}

// Identity of the file now at path: a successful save replaces it with a new file.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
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

UserDefaults::UserDefaults(const QString& file) : path_(file) {
    // The folder must exist for QSettings to write; created owner-only like other config.
    const QString dir = ParentPath(file);
    if (auto bytes = EncodePath(dir)) {
        std::string path;
        for (size_t i = 1; i <= bytes->size(); ++i) {
            if (i == bytes->size() || (*bytes)[i] == '/') ::mkdir(bytes->substr(0, i).c_str(), 0700);
        }
    }
    const auto bytes = EncodePath(file);
    unusable_ = bytes ? ReasonUnusable(*bytes) : ErrorText(EINVAL);
    if (unusable_.isEmpty()) settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
    else Log(QStringLiteral("Settings kept in memory: ") + file + QStringLiteral(": ") + unusable_);
}

void UserDefaults::WarnIfUnusable() const {
    if (!unusable_.isEmpty()) ShowWarning(QStringLiteral("Corvalume can't use its settings file"), path_, unusable_);
}

QVariant UserDefaults::Value(const QString& key) const {
    return settings_ ? settings_->value(key) : memory_.value(key);
}

void UserDefaults::SyncChecked() {
    const auto bytes = EncodePath(path_);
    if (!settings_ || !bytes) return;
    const auto before = FileIdentity(*bytes);
    settings_->sync();
    // QSettings writes a new file and renames it into place, so a save that worked leaves a
    // different file there; its status() stays set after one error, so it cannot tell.
    const auto after = FileIdentity(*bytes);
    if (after && after != before) return;
    const QString reason = SaveFailureReason(*bytes);
    if (saveFailureShown_) {
        Log(QStringLiteral("Corvalume can't save its settings: ") + path_ + QStringLiteral(": ") + reason);
        return;
    }
    saveFailureShown_ = true;
    ShowWarning(QStringLiteral("Corvalume can't save its settings"), path_, reason);
}

UserDefaults::~UserDefaults() = default;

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
    if (!settings_) {
        memory_.insert(k, value);
        return;
    }
    settings_->setValue(k, value);
    SyncChecked();
}

void UserDefaults::SetString(const QString& key, const QString& value) { Write(key, StoredString(value)); }
void UserDefaults::SetBool(const QString& key, bool value) { Write(key, QVariant(value)); }
void UserDefaults::SetInt(const QString& key, int value) { Write(key, QVariant(value)); }
void UserDefaults::SetFloat(const QString& key, float value) { Write(key, QVariant(double(value))); }
void UserDefaults::SetBytes(const QString& key, const QByteArray& value) { Write(key, QVariant(value)); }

void UserDefaults::Remove(const QString& key) {
    const QString k = EscapeKey(key);
    if (!Value(k).isValid()) return;
    if (!settings_) {
        memory_.remove(k);
        return;
    }
    settings_->remove(k);
    SyncChecked();
}

void UserDefaults::Sync() {
    if (settings_) settings_->sync();
}

} // namespace platform
