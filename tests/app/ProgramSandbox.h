#pragma once
// A user of their own for the real program run as a process: a HOME with a Downloads folder,
// XDG folders, a private runtime folder for the open-request socket and the offscreen
// platform; what the program stored, and whether it quits on SIGTERM yet.
#include "platform/Path.h"
#include "platform/UserDefaults.h"
#include "TestSupport.h"

#include <QProcessEnvironment>
#include <csignal>
#include <optional>
#include <sys/stat.h>

struct ProgramSandbox {
    testsupport::TempDir root;
    QString home = root.MakeDir(QStringLiteral("home"));
    QString downloads = root.MakeDir(QStringLiteral("home/Downloads"));
    QString config = root.MakeDir(QStringLiteral("config"));
    QString run = root.MakeDir(QStringLiteral("run"));
    ProgramSandbox() { ::chmod(platform::EncodePath(run)->c_str(), 0700); }

    QProcessEnvironment Env() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.MakeDir(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root.MakeDir(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    bool Listening() const { return platform::Exists(run + QStringLiteral("/corvalume.sock")); }
    QString SettingsFile() const { return config + QStringLiteral("/Corvalume/Corvalume.conf"); }
    std::optional<QString> Stored(const QString& key) const { return platform::UserDefaults(SettingsFile()).String(key); }
    // True once the process catches SIGTERM (its handler is the first thing it installs).
    static bool CatchesSigterm(qint64 pid) {
        const auto status = platform::ReadFileHead(QStringLiteral("/proc/%1/status").arg(pid), 8192);
        if (!status) return false;
        for (const QByteArray& line : status->split('\n'))
            if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
        return false;
    }
};
