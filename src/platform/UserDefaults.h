#pragma once
// The application's key-value store: QSettings INI in the XDG config folder
// (Corvalume/Corvalume.conf), read and written through its byte path, so a folder whose
// name is not UTF-8 serves as well. Every change is in the file before the setter returns,
// so a crash of the program right after it keeps it; the flush to the disk (fsync) runs on
// a thread of its own and no setter waits for it. A value that did not change is not
// rewritten; a folder removed meanwhile is made again. Main thread only: background work
// gets a snapshot.
// Only a regular file (or none yet) is used, at start and at every read after another
// program changed it: anything else at that path (a FIFO, a folder, an unreadable file)
// leaves the store in memory for the run (with defaults, or with what it held), and that
// path is never written. The first save of a store that fails shows one warning; later
// ones only log.
#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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
    // Waits until every change so far is on the disk; quitting calls it last.
    void Flush();
    // Tests: called on the flushing thread before each flush to the disk.
    static void SetFlushObserver(std::function<void()> observer);

    explicit UserDefaults(const QString& file);
    ~UserDefaults();

private:
    class Flusher;
    void Write(const QString& key, const class QVariant& value);
    QVariant Value(const QString& key) const;
    // Sets (or with nullopt removes) a value and saves the store.
    void Change(const QString& key, const std::optional<QVariant>& value);
    struct FileRead;
    static FileRead ReadFile(const std::string& path);
    // Takes the values of a regular file just read.
    void Take(const FileRead& read);
    // Reads the file again after someone else changed it.
    void Reload();
    void Save();
    void ReportSaveFailure();
    QVariantMap values_;  // escaped keys; all of the store (in memory only when the file is unusable)
    QString path_;
    std::string target_;  // the file saves replace (a link at path_ is followed)
    // What was at target_ when the store last read or saved it: another instance's save puts
    // a new file there.
    struct FileStamp {
        quint64 dev = 0, ino = 0;
        qint64 size = 0, mtimeSec = 0, mtimeNsec = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static std::optional<FileStamp> Stamp(const std::string& path);
    std::optional<FileStamp> seen_;
    QString unusable_;
    bool saveFailureShown_ = false;
    std::unique_ptr<Flusher> flusher_;
};

} // namespace platform
