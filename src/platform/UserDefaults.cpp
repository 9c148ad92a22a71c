#include "platform/UserDefaults.h"

#include "platform/Path.h"

#include <QSettings>
#include <QVariant>
#include <cstdlib>
#include <sys/stat.h>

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

void UserDefaults::UseFile(const QString& path) { StandardSlot() = std::make_unique<UserDefaults>(path); }

UserDefaults::UserDefaults(const QString& file) {
    // The folder must exist for QSettings to write; created owner-only like other config.
    const QString dir = ParentPath(file);
    if (auto bytes = EncodePath(dir)) {
        std::string path;
        for (size_t i = 1; i <= bytes->size(); ++i) {
            if (i == bytes->size() || (*bytes)[i] == '/') ::mkdir(bytes->substr(0, i).c_str(), 0700);
        }
    }
    settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::FilePath() const { return settings_->fileName(); }

bool UserDefaults::Contains(const QString& key) const { return settings_->contains(EscapeKey(key)); }

std::optional<QString> UserDefaults::String(const QString& key) const {
    const QVariant v = settings_->value(EscapeKey(key));
    if (!v.isValid()) return std::nullopt;
    if (v.typeId() == QMetaType::QByteArray) return DecodePath(v.toByteArray());
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(u',');
    return v.toString();
}

bool UserDefaults::Bool(const QString& key, bool absent) const {
    const QVariant v = settings_->value(EscapeKey(key));
    if (!v.isValid()) return absent;
    const QString s = v.toString();
    if (s == u"true") return true;
    if (s == u"false") return false;
    bool ok = false;
    const int n = s.toInt(&ok);
    return ok ? n != 0 : absent;
}

int UserDefaults::Int(const QString& key, int absent) const {
    const QVariant v = settings_->value(EscapeKey(key));
    if (!v.isValid()) return absent;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : absent;
}

float UserDefaults::Float(const QString& key, float absent) const {
    const QVariant v = settings_->value(EscapeKey(key));
    if (!v.isValid()) return absent;
    bool ok = false;
    const float f = v.toString().trimmed().toFloat(&ok);
    return ok ? f : absent;
}

std::optional<QByteArray> UserDefaults::Bytes(const QString& key) const {
    const QVariant v = settings_->value(EscapeKey(key));
    if (!v.isValid()) return std::nullopt;
    return v.toByteArray();
}

void UserDefaults::Write(const QString& key, const QVariant& value) {
    const QString k = EscapeKey(key);
    const QVariant old = settings_->value(k);
    if (old.isValid() && old.typeId() == value.typeId() && old == value) return;
    // INI reads values back as text, so compare the stored text too.
    if (old.isValid() && value.typeId() != QMetaType::QByteArray && old.typeId() != QMetaType::QByteArray &&
        old.toString() == value.toString())
        return;
    settings_->setValue(k, value);
    settings_->sync();
}

void UserDefaults::SetString(const QString& key, const QString& value) { Write(key, StoredString(value)); }
void UserDefaults::SetBool(const QString& key, bool value) { Write(key, QVariant(value)); }
void UserDefaults::SetInt(const QString& key, int value) { Write(key, QVariant(value)); }
void UserDefaults::SetFloat(const QString& key, float value) { Write(key, QVariant(double(value))); }
void UserDefaults::SetBytes(const QString& key, const QByteArray& value) { Write(key, QVariant(value)); }

void UserDefaults::Remove(const QString& key) {
    const QString k = EscapeKey(key);
    if (!settings_->contains(k)) return;
    settings_->remove(k);
    settings_->sync();
}

void UserDefaults::Sync() { settings_->sync(); }

} // namespace platform
