// Corvalume as `cmake --install` lays it out in a staging folder (DESTDIR): its desktop entry
// is one the desktop takes for folders, the installed program loads its modules from beside
// itself, and a folder the desktop hands over as a URL opens, whether Corvalume already runs
// or not. Everything runs in temporary folders: the stage, HOME and the XDG folders.
#include "platform/Path.h"
#include "GuiTestSupport.h"
#include "ProgramSandbox.h"
#include "TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

const QString kEntryName = QStringLiteral(CORVALUME_DESKTOP_ID ".desktop");
// A proxy port nothing listens on: a web request fails at once.
constexpr quint16 kDeadProxy = 9;

struct Ran {
    int code = -1;
    QByteArray output;  // standard output and error together
};

// Its output goes to a file, not a pipe: a program it starts keeps writing there after it
// has gone.
Ran RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    const TempDir dir;
    const QString output = dir(QStringLiteral("output"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardOutputFile(output);
    p.start(program, args);
    const bool finished = p.waitForFinished(120000);
    if (!finished) {
        p.kill();
        p.waitForFinished();
    }
    return {finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, testsupport::ReadAll(output)};
}

// The build installed once per test process, with /usr as its prefix, as a package would.
struct Stage {
    TempDir dir;
    QString prefix = dir(QStringLiteral("stage/usr"));
    QString program = prefix + QStringLiteral("/bin/corvalume");
    QString applications = prefix + QStringLiteral("/share/applications");
    QString entry = applications + u'/' + kEntryName;
    Ran install;

    Stage() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DESTDIR"), dir(QStringLiteral("stage")));
        // The component every rule is in: cmake then writes its list of installed files
        // under a name of its own, not over the one of an install someone made by hand.
        install = RunProgram(QStringLiteral(CORVALUME_CMAKE),
                             {QStringLiteral("--install"), QStringLiteral(CORVALUME_BUILD_DIR), QStringLiteral("--prefix"),
                              QStringLiteral("/usr"), QStringLiteral("--component"), QStringLiteral("Unspecified")},
                             env);
        ::unlink(CORVALUME_BUILD_DIR "/install_manifest_Unspecified.txt");
    }
};

// Gone, or a zombie no one has reaped yet.
bool Gone(pid_t pid) {
    const auto status = platform::ReadFileHead(QStringLiteral("/proc/%1/status").arg(pid), 8192);
    if (!status) return true;
    for (const QByteArray& line : status->split('\n'))
        if (line.startsWith("State:")) return line.mid(6).trimmed().startsWith('Z');
    return true;
}

// A user of the staged install, with the stage's programs and data first in their paths and
// every web request sent to a loopback proxy.
struct User : ProgramSandbox {
    const Stage& stage;

    User(const Stage& s, const QByteArray& settings) : stage(s) {
        root.MakeDir(QStringLiteral("config/Corvalume"));
        root.WriteFile(QStringLiteral("config/Corvalume/Corvalume.conf"), settings);
    }
    // The desktop's launches are not this process's children: none outlives its user.
    ~User() {
        for (const pid_t pid : Running()) ::kill(pid, SIGKILL);
        WaitFor([&] { return Running().isEmpty(); }, 30000);
    }
    QProcessEnvironment Env(quint16 proxyPort) const {
        QProcessEnvironment env = ProgramSandbox::Env();
        env.insert(QStringLiteral("XDG_DATA_DIRS"), stage.prefix + QStringLiteral("/share:/usr/local/share:/usr/share"));
        env.insert(QStringLiteral("PATH"), stage.prefix + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
        const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(proxyPort);
        for (const char* name : {"https_proxy", "http_proxy", "HTTPS_PROXY", "HTTP_PROXY"}) env.insert(QLatin1String(name), proxy);
        for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) env.remove(QLatin1String(name));
        return env;
    }
    // The processes whose environment holds entry ("NAME=value"), whatever they run by now:
    // a launcher's helper as well as the program it goes on to start.
    QList<pid_t> Carrying(const QByteArray& entry) const {
        QList<pid_t> pids;
        for (const QString& name : testsupport::SortedEntryNames(QStringLiteral("/proc"))) {
            bool number = false;
            const pid_t pid = pid_t(name.toInt(&number));
            if (!number || Gone(pid)) continue;
            const auto env = platform::ReadFileHead(QStringLiteral("/proc/%1/environ").arg(pid), 1 << 20);
            if (env && env->split('\0').contains(entry)) pids << pid;
        }
        return pids;
    }
    // The processes running the staged program, found by their executable.
    QList<pid_t> Running() const {
        QList<pid_t> pids;
        const std::string program = *platform::EncodePath(stage.program);
        for (const QString& name : testsupport::SortedEntryNames(QStringLiteral("/proc"))) {
            bool number = false;
            const pid_t pid = pid_t(name.toInt(&number));
            if (!number) continue;
            char exe[4096];
            const ssize_t n = ::readlink(("/proc/" + name.toStdString() + "/exe").c_str(), exe, sizeof exe);
            if (n > 0 && std::string(exe, size_t(n)) == program) pids << pid;
        }
        return pids;
    }
};

// SIGTERM quits as the Quit command does, storing the left pane's folder.
bool Quit(pid_t pid) {
    if (!WaitFor([&] { return ProgramSandbox::CatchesSigterm(pid) || Gone(pid); }, 30000) || Gone(pid)) return false;
    ::kill(pid, SIGTERM);
    return WaitFor([&] { return Gone(pid); }, 30000);
}

class Install : public testing::Test {
protected:
    static void SetUpTestSuite() { stage_ = new Stage; }
    static void TearDownTestSuite() {
        delete stage_;
        stage_ = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(stage_->install.code, 0) << stage_->install.output.toStdString();
        ASSERT_TRUE(platform::Exists(stage_->program)) << stage_->install.output.toStdString();
    }
    static Stage* stage_;
};
Stage* Install::stage_ = nullptr;

// The entry passes the desktop's own check, names what the desktop needs to start Corvalume
// on folders, and once indexed the desktop lists it among the programs for folders ("Open
// With").
TEST_F(Install, TheDesktopOffersTheProgramForFolders) {
    const Stage& stage = *stage_;
    ASSERT_TRUE(platform::Exists(stage.entry)) << stage.install.output.toStdString();
    const Ran valid = RunProgram(QStringLiteral("desktop-file-validate"), {stage.entry});
    EXPECT_EQ(valid.code, 0) << valid.output.toStdString();
    EXPECT_EQ(valid.output, QByteArray()) << "no warnings or hints";

    QMap<QString, QString> keys;
    for (const QString& line : QString::fromUtf8(testsupport::ReadAll(stage.entry)).split(u'\n'))
        if (const qsizetype eq = line.indexOf(u'='); eq > 0) keys.insert(line.left(eq), line.mid(eq + 1));
    const struct { const char* key; const char* value; } wanted[] = {
        {"Type", "Application"},
        {"Name", "Corvalume"},
        {"Exec", "corvalume %U"},  // URLs, as xdg-open and "Open With" hand them over
        {"MimeType", "inode/directory;"},
        {"Categories", "System;FileTools;FileManager;"},
        {"Terminal", "false"},
        {"StartupNotify", "true"},
        {"StartupWMClass", "Corvalume"},
    };
    for (const auto& w : wanted) EXPECT_EQ(keys.value(QLatin1String(w.key)), QLatin1String(w.value)) << w.key;
    EXPECT_FALSE(keys.value(QStringLiteral("GenericName")).isEmpty());
    EXPECT_FALSE(keys.value(QStringLiteral("Comment")).isEmpty());
    // A name from the icon theme, which the installed theme has.
    const QString icon = keys.value(QStringLiteral("Icon"));
    ASSERT_FALSE(icon.isEmpty());
    EXPECT_FALSE(icon.contains(u'/') || icon.contains(u'.')) << icon.toStdString();
    const Ran found = RunProgram(QStringLiteral("find"), {QStringLiteral("/usr/share/icons/Adwaita"),
                                                          QStringLiteral("/usr/share/icons/hicolor"), QStringLiteral("-name"),
                                                          icon + QStringLiteral(".*")});
    EXPECT_FALSE(found.output.trimmed().isEmpty()) << icon.toStdString() << " is in no installed icon theme";

    // What `make install` runs on a live system (and a package's trigger on its own): the
    // index of which entries take which types, which GLib reads instead of the entries'
    // MimeType keys.
    const Ran indexed = RunProgram(QStringLiteral("update-desktop-database"), {stage.applications});
    EXPECT_EQ(indexed.code, 0) << indexed.output.toStdString();
    EXPECT_TRUE(testsupport::ReadAll(stage.applications + QStringLiteral("/mimeinfo.cache")).contains("inode/directory=" + kEntryName.toUtf8()));
    User user(stage, "[General]\nUpdate.NoNotifications=true\n");
    const Ran offered = RunProgram(QStringLiteral("gio"), {QStringLiteral("mime"), QStringLiteral("inode/directory")}, user.Env(kDeadProxy));
    EXPECT_EQ(offered.code, 0) << offered.output.toStdString();
    EXPECT_TRUE(offered.output.contains("Registered applications:\n\t" + kEntryName.toUtf8() + "\n")) << offered.output.toStdString();
}

// The staged program finds both modules where it was installed: a PDF's first page as its
// row's picture, and the first update check (sent to a loopback proxy, so nothing leaves
// the machine).
TEST_F(Install, TheInstalledProgramLoadsItsModules) {
    const Stage& stage = *stage_;
    User user(stage, "[General]\nPreviewImages=true\n");
    user.root.WriteFile(QStringLiteral("home/Downloads/page.pdf"), testsupport::PdfBytes());
    QTcpServer proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
    QByteArray asked;
    QObject::connect(&proxy, &QTcpServer::newConnection, &proxy, [&] {
        while (QTcpSocket* peer = proxy.nextPendingConnection())
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [&asked, peer] { asked += peer->readAll(); });
    });

    QProcess app;
    app.setProcessEnvironment(user.Env(proxy.serverPort()));
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(stage.program, {});
    ASSERT_TRUE(app.waitForStarted(30000));
    const auto modules = [&] {
        QStringList from;
        const auto maps = platform::ReadFileHead(QStringLiteral("/proc/%1/maps").arg(app.processId()), 16 << 20);
        for (const QByteArray& line : maps.value_or(QByteArray()).split('\n'))
            if (line.contains("/libcorvalume-")) from << QString::fromUtf8(line.mid(line.indexOf('/')));
        from.removeDuplicates();
        return from;
    };
    const auto loaded = [&](const char* module) {
        for (const QString& file : modules())
            if (file.startsWith(stage.prefix + u'/') && file.endsWith(QLatin1String(module))) return true;
        return false;
    };
    EXPECT_TRUE(WaitFor([&] { return loaded("/libcorvalume-pdf.so") || app.state() != QProcess::Running; }, 30000));
    EXPECT_TRUE(WaitFor([&] { return asked.contains("\r\n\r\n") || app.state() != QProcess::Running; }, 30000));
    EXPECT_TRUE(asked.startsWith("CONNECT corvalume.app:443 ")) << asked.toStdString();
    EXPECT_TRUE(loaded("/libcorvalume-http.so"));
    EXPECT_TRUE(loaded("/libcorvalume-pdf.so"));
    for (const QString& file : modules()) EXPECT_TRUE(file.startsWith(stage.prefix + u'/')) << file.toStdString();
    ASSERT_EQ(app.state(), QProcess::Running);
    ASSERT_TRUE(Quit(pid_t(app.processId())));
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(app.exitCode(), 0);
}

// What a desktop hands over through the entry opens in the window: in a new Corvalume, or in
// the running one, which the new launch hands it to before it exits. GNOME's launcher
// (`gio launch`, as "Open With" starts it) puts local paths in place of %U, even for the
// file:// URLs it is given; KDE's and xdg-open's put the URLs themselves. A file opens its
// folder; a URL of a scheme the program cannot open leaves the window where it was.
TEST_F(Install, WhatTheDesktopHandsOverOpens) {
    const Stage& stage = *stage_;
    struct Case {
        const char* what;
        std::string handed;  // bytes of a path relative to the user's root, or a URL
        std::string opens;   // the folder shown, relative to the user's root; empty: Downloads
    };
    const Case cases[] = {
        {"a folder", "Holiday #1 at 100%", "Holiday #1 at 100%"},
        {"a file", "Holiday #1 at 100%/notes.txt", "Holiday #1 at 100%"},
        {"a folder whose name is not UTF-8", "caf\xe9", "caf\xe9"},
        {"another scheme", "sftp://example.org/srv", ""},
    };
    QStringList exec;
    for (const QString& line : QString::fromUtf8(testsupport::ReadAll(stage.entry)).split(u'\n'))
        if (line.startsWith(QLatin1String("Exec="))) exec = line.mid(5).split(u' ', Qt::SkipEmptyParts);
    ASSERT_FALSE(exec.isEmpty());

    for (const bool gio : {true, false}) {
        for (const bool running : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (gio ? ", gio launch" : ", Exec with URLs") +
                             (running ? ", Corvalume running" : ", Corvalume not running"));
                User user(stage, "[General]\nUpdate.NoNotifications=true\n");
                const std::string root = *platform::EncodePath(user.root.Path());
                user.root.MakeDir(QStringLiteral("Holiday #1 at 100%"));
                user.root.WriteFile(QStringLiteral("Holiday #1 at 100%/notes.txt"));
                ASSERT_EQ(::mkdir((root + "/caf\xe9").c_str(), 0755), 0);
                const QProcessEnvironment env = user.Env(kDeadProxy);
                // What the launch of the handed-over request carries in its environment: gio
                // returns once its helper has started, before the helper starts the program.
                QProcessEnvironment handingEnv = env;
                handingEnv.insert(QStringLiteral("CORVALUME_TEST_LAUNCH"), user.root(QStringLiteral("handing-over")));
                const QByteArray handing = "CORVALUME_TEST_LAUNCH=" + user.root(QStringLiteral("handing-over")).toUtf8();
                // Starts the entry's program with the URLs in place of %U.
                const auto launch = [&](const QStringList& handed, const QProcessEnvironment& with) {
                    if (gio) {
                        const Ran ran = RunProgram(QStringLiteral("gio"), QStringList{QStringLiteral("launch"), stage.entry} + handed, with);
                        EXPECT_EQ(ran.code, 0) << ran.output.toStdString();
                        return;
                    }
                    QStringList args;
                    for (const QString& word : exec.mid(1)) args << (word == QLatin1String("%U") ? handed : QStringList{word});
                    QProcess p;
                    p.setProgram(QStandardPaths::findExecutable(exec[0], with.value(QStringLiteral("PATH")).split(u':')));
                    p.setArguments(args);
                    p.setProcessEnvironment(with);
                    p.setStandardOutputFile(QProcess::nullDevice());
                    p.setStandardErrorFile(QProcess::nullDevice());
                    EXPECT_TRUE(p.startDetached()) << p.program().toStdString();
                };
                pid_t first = 0;
                if (running) {
                    // Started from the menu: nothing handed over.
                    launch({}, env);
                    ASSERT_TRUE(WaitFor([&] { return user.Listening() && user.Running().size() == 1; }, 60000));
                    first = user.Running().value(0);
                }
                const bool url = c.handed.find("://") != std::string::npos;
                const QByteArray path = QByteArray::fromStdString(root + "/" + c.handed);
                launch({url ? QString::fromStdString(c.handed) : QString::fromLatin1("file://" + path.toPercentEncoding("/"))}, handingEnv);
                if (running) {
                    // The new launch hands the request over and exits once the first has taken it.
                    ASSERT_TRUE(WaitFor([&] { return user.Carrying(handing).isEmpty() && user.Running() == QList<pid_t>{first}; }, 60000))
                        << user.Running().size();
                } else {
                    ASSERT_TRUE(WaitFor([&] { return user.Listening() && user.Running().size() == 1; }, 60000));
                    first = user.Running().value(0);
                }
                ASSERT_TRUE(Quit(first));
                const QString opens = c.opens.empty() ? user.downloads : platform::DecodePath(root + "/" + c.opens);
                EXPECT_EQ(user.Stored(QStringLiteral("LastFolder")), opens);
            }
        }
    }
}

} // namespace
