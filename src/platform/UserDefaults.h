#pragma once
// The application's key-value store: QSettings INI in the XDG config folder
// (Corvalume/Corvalume.conf). Every write is flushed before it returns; a value that did
// not change is not rewritten. Main thread only: background work gets a snapshot.
// Only a regular file (or none yet) is used: anything else at that path (a FIFO, a folder,
// an unreadable file) gives defaults kept in memory for the run, and that path is never
// written. The first save of a store that fails shows one warning; later ones only log.
#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace platform {

class UserDefaults {
public:
    static UserDefaults& Standard();
    // Points the standard store at another file (tests give each test a fresh one).
    static void UseFile(const QString& path);
    static QString DefaultFilePath();
    // Where a warning about the store goes beyond the log: the GUI shows it in an alert
    // (platform/SettingsAlert.h). Set once at start, before any store is used.
    using WarningPresenter = std::function<void(const QString& message, const QString& text)>;
    static void SetWarningPresenter(WarningPresenter presenter);

    QString FilePath() const;
    // Why the file at FilePath() cannot be used (the store then lives in memory); empty when usable.
    QString UnusableReason() const { return unusable_; }
    // Shows the one warning about an unusable file (posted to the main thread); nothing when
    // the file is usable. Called once launching has finished.
    void WarnIfUnusable() const;
    bool Contains(const QString& key) const;
    std::optional<QString> String(const QString& key) const;
    bool Bool(const QString& key, bool absent = false) const;
    int Int(const QString& key, int absent = 0) const;
    float Float(const QString& key, float absent = 0.0f) const;
    std::optional<QByteArray> Bytes(const QString& key) const;

    void SetString(const QString& key, const QString& value);
    void SetBool(const QString& key, bool value);
    void SetInt(const QString& key, int value);
    void SetFloat(const QString& key, float value);
    void SetBytes(const QString& key, const QByteArray& value);
    void Remove(const QString& key);
    void Sync();

    explicit UserDefaults(const QString& file);
    ~UserDefaults();

private:
    void Write(const QString& key, const class QVariant& value);
    QVariant Value(const QString& key) const;
    // Flushes a change and checks that it reached the file.
    void SyncChecked();
    std::unique_ptr<QSettings> settings_;  // null while the store lives in memory
    QVariantMap memory_;
    QString path_;
    QString unusable_;
    bool saveFailureShown_ = false;
};

} // namespace platform
