// Compress to zip on real folders: archive names, what goes into the archive, the prompt,
// the progress panel's Cancel, and that nothing but the temporary archive is ever removed.
#include <gtest/gtest.h>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QtEndian>

#include "FileOpsFixture.h"
#include "WindowHost.h"
#include "platform/ArchiveTool.h"
#include "platform/ChildProcess.h"
#include "platform/Modal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using fileopstest::Names;
using fileopstest::Settle;
using panetest::ShownView;
using testsupport::ReadAll;
using testsupport::TempDir;

namespace {

// Tests build nodes straight from paths rather than from outline rows, so a case can name any
// file, including one in an unexpanded subfolder.
FileFinderView::NodeList Nodes(const QStringList& paths) { return FileFinderView::NodesForPaths(paths); }

// Entry names (raw bytes) of a zip archive with their Unix mode, read from its central directory.
std::map<std::string, uint32_t> ZipEntries(const QString& archive) {
    // Scans the whole archive for each central-directory header signature in turn; a match with
    // fewer than 46 bytes after it ends the loop, since 46 is the fixed part of such a header.
    const QByteArray data = ReadAll(archive);
    std::map<std::string, uint32_t> entries;
    const QByteArray signature("PK\x01\x02", 4);
    // Each following search starts just past the fixed 46 bytes of the header just read.
    for (qsizetype at = data.indexOf(signature); at >= 0 && at + 46 <= data.size(); at = data.indexOf(signature, at + 46)) {
        const auto* p = reinterpret_cast<const uchar*>(data.constData() + at);
        // The name length is the little-endian 16-bit field at offset 28, and the name bytes
        // follow right after the 46 fixed bytes.
        const uint16_t nameLength = qFromLittleEndian<uint16_t>(p + 28);
        // The external attributes at offset 38 hold the Unix mode in their high 16 bits, so a
        // stored symlink gives a mode that S_ISLNK accepts.
        const uint32_t external = qFromLittleEndian<uint32_t>(p + 38);
        // Keyed by raw name bytes, so keys come out in byte order: "*.txt" (0x2A) sorts before
        // "-r.txt" (0x2D), which is the order the expected vectors use.
        entries[std::string(data.constData() + at + 46, nameLength)] = external >> 16;
    }
    return entries;
}

// Drops the modes and keeps the map's byte order, for comparing against expected name lists.
std::vector<std::string> Keys(const std::map<std::string, uint32_t>& entries) {
    std::vector<std::string> keys;
    for (const auto& [name, mode] : entries) keys.push_back(name);
    return keys;
}

// unzip -p writes the entry's bytes to standard output, so tests compare real content; it waits up
// to 20 seconds, and output is empty if unzip never ran.
QByteArray Unzipped(const QString& archive, const QString& entry) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, entry});
    unzip.waitForFinished(20000);
    return unzip.readAllStandardOutput();
}

// Puts a script with zip's arguments in place of the zip tool.
struct FakeZip {
    // The script gets a shebang and the given body; the destructor clears the override so later
    // tests use the real tool again.
    explicit FakeZip(const TempDir& dir, const QByteArray& body) {
        const QString script = dir.WriteFile(QStringLiteral("fake-zip.sh"), "#!/bin/sh\n# the archive goes to standard output\n" + body + "\n");
        testsupport::Chmod(script, 0755);
        platform::SetZipProgramForTests(script);
    }
    ~FakeZip() { platform::SetZipProgramForTests({}); }
};

// Holds the tool, once started, until the test has looked at the destination: the script's
// first lines mark the start and wait on a FIFO the test then writes to.
struct HeldTool {
    QString started, fifo;
    // started is a marker file the script creates; fifo is a named pipe, and reading from it
    // blocks the script until the test writes.
    explicit HeldTool(const TempDir& dir) : started(dir("started")), fifo(dir("go")) {
        EXPECT_EQ(::mkfifo(platform::EncodePath(fifo)->c_str(), 0600), 0);
    }
    // ": >" creates the empty marker, then "read go <" blocks on opening the FIFO until the test
    // opens it for writing.
    QByteArray Lines() const { return ": > '" + started.toUtf8() + "'\nread go < '" + fifo.toUtf8() + "'\n"; }
    // Order matters: wait for the marker so the tool is surely running, look at the folder while
    // it is held, then release it; opening the FIFO for writing blocks until the script has opened
    // its end.
    void LookThenRelease(testsupport::ScopedNamingRoute& route, const QString& folder) const {
        ASSERT_TRUE(testsupport::WaitFor([&] { return platform::Exists(started); }));
        // The route looks at the destination with "corvzip" while the tool still cannot finish, so
        // whatever it checks is in place at that moment.
        route.Look(folder, "corvzip");
        const int fd = ::open(platform::EncodePath(fifo)->c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "go\n", 3), 3);
        ::close(fd);
    }
};

// A leftover is any entry starting with a dot and ending in ".corvzip"; tests use this to show
// nothing stays behind after success.
bool HasTemporaryFolder(const QString& folder) {
    for (const QString& name : Names(folder))
        if (name.startsWith(u'.') && name.endsWith(u".corvzip")) return true;
    return false;
}

// Matches the name shown in the row, not the path; the first match wins and -1 means no row has
// it.
int RowOf(ShownView& v, const QString& name) {
    for (int r = 0; r < v.Outline()->NumberOfRows(); ++r)
        if (v.RowName(r) == name) return r;
    return -1;
}

// Selects the named rows and right-clicks the first; returns the menu that brings up.
QMenu* RightClickRows(ShownView& v, const QStringList& names) {
    auto* outline = v.Outline();
    std::vector<int> rows;
    for (const QString& name : names) rows.push_back(RowOf(v, name));
    // Any missing name gives null, so Choose fails its assertion instead of acting on the wrong
    // rows.
    if (rows.empty() || std::count(rows.begin(), rows.end(), -1)) return nullptr;
    outline->SelectRows(rows);
    // Column 1 is the name column; the centre of its cell on the first row is where the
    // right-click lands.
    const QPoint point = outline->visualRect(outline->model()->index(rows.front(), 1)).center();
    // The event is sent synchronously to the viewport, with the global position mapped from it, as
    // a real right-click would arrive.
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, outline->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(outline->viewport(), &event);
    // The outline keeps the menu it built; it is hidden and returned so the test triggers actions
    // directly instead of clicking.
    QMenu* menu = outline->RetainedMenu();
    if (menu) menu->hide();
    return menu;
}

// Titles must match exactly, count included, e.g. "Compress 2 Items"; FAIL here only returns from
// this helper, so the caller's test keeps running.
void Choose(QMenu* menu, const QString& title) {
    ASSERT_TRUE(menu);
    for (QAction* a : menu->actions()) {
        if (a->text() == title) return a->trigger();
    }
    FAIL() << "no menu item " << title.toStdString();
}

// Standard input of this process replaced by a pipe holding text, as a terminal or a
// launcher's pipe may hold it; put back afterwards.
struct StdinHolding {
    // Standard input is duplicated before the constructor body replaces descriptor 0, so the
    // destructor can put it back even if pipe fails.
    int saved = ::dup(0);
    explicit StdinHolding(const char* text) {
        int p[2];
        // Closing the write end after writing means a reader gets the text and then end of file
        // rather than blocking.
        if (::pipe(p) != 0) return;
        [[maybe_unused]] const ssize_t n = ::write(p[1], text, std::strlen(text));
        ::close(p[1]);
        ::dup2(p[0], 0);
        ::close(p[0]);
    }
    ~StdinHolding() { ::dup2(saved, 0); ::close(saved); }
};

// Empty unless exactly one row is selected; tests wait for the new archive's name here to know the
// whole operation has finished.
QString SelectedName(ShownView& v) {
    const auto rows = v.Selected();
    return rows.size() == 1 ? v.RowName(rows[0]) : QString();
}

} // namespace

// A single file loses its extension, a folder does too ("Photos.old" becomes "Photos.zip"), a dot
// file keeps its whole name, several items get "Archive.zip", and a given name is used as is.
TEST(ZipNames, DefaultNamesAndFreePaths) {
    TempDir dir;
    dir.WriteFile("notes.txt");
    dir.MakeDir("Photos.old");
    dir.WriteFile(".profile");
    struct Case { QStringList items; QString given, expected; };
    for (const Case& c : {Case{{"notes.txt"}, {}, "notes.zip"}, Case{{"Photos.old"}, {}, "Photos.zip"}, Case{{".profile"}, {}, ".profile.zip"},
                          Case{{"notes.txt", "Photos.old"}, {}, "Archive.zip"}, Case{{"notes.txt"}, "given.zip", "given.zip"}}) {
        QStringList paths;
        for (const QString& item : c.items) paths << dir(item);
        EXPECT_EQ(FileFinderView::ZipArchiveName(Nodes(paths), c.given), c.expected);
    }

    // With notes.zip and "notes 2.zip" taken the next free is "notes 3.zip"; a folder named
    // Archive.zip blocks that name; a numbered name ends in lowercase ".zip" even when given
    // "report.ZIP".
    dir.WriteFile("notes.zip");
    dir.WriteFile("notes 2.zip");
    dir.MakeDir("Archive.zip");
    dir.WriteFile("report.ZIP");
    EXPECT_EQ(FileFinderView::UniqueZipPath(dir.Path(), "notes.zip"), dir("notes 3.zip"));
    EXPECT_EQ(FileFinderView::UniqueZipPath(dir.Path(), "Archive.zip"), dir("Archive 2.zip")) << "a folder takes the name too";
    EXPECT_EQ(FileFinderView::UniqueZipPath(dir.Path(), "report.ZIP"), dir("report 2.zip"));
    EXPECT_EQ(FileFinderView::UniqueZipPath(dir.Path(), "free.zip"), dir("free.zip"));
}

// The archive names the program makes fit in 255 bytes, cut between characters with ".zip"
// and the number kept; a typed name that cannot fit is refused before zip runs.
TEST(ZipNames, MadeNamesFitAndATypedNameTooLongIsRefused) {
    // Each of a255, accented (127 two-byte characters plus "x") and b251 plus ".txt" is exactly
    // 255 bytes. Adding ".zip" needs 4 bytes, so 251 bytes stay: 251 'a', or 125 'é' (250 bytes,
    // since 126 would be 252).
    const QString a255(255, u'a'), accented = QString(127, u'\u00e9') + u'x', b251(251, u'b'), c251(251, u'c');
    struct Case {
        const char* what;
        QStringList items;
        QString taken;                 // an archive already there
        std::optional<QString> typed;  // what the name prompt is given (several items)
        QString expected;              // empty: refused
    };
    // Beside its own 255-byte archive, " 2.zip" takes 6 bytes, so the stem is cut to 249; a typed
    // 252-byte name becomes 256 bytes with ".zip" and is refused.
    const Case cases[] = {
        {"a 255-byte name without an extension", {a255}, {}, {}, QString(251, u'a') + ".zip"},
        {"two-byte characters are not split", {accented}, {}, {}, QString(125, u'\u00e9') + ".zip"},
        {"beside its own archive", {b251 + ".txt"}, b251 + ".zip", {}, QString(249, u'b') + " 2.zip"},
        {"a typed name beside its archive", {"one.txt", "two.txt"}, c251 + ".zip", c251, QString(249, u'c') + " 2.zip"},
        {"a typed name over 255 bytes", {"one.txt", "two.txt"}, {}, QString(252, u'd'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<std::string> entries;
        for (const QString& item : c.items) {
            // Each item's content is its own name; item lists are already in byte order, so they
            // match the sorted entry keys.
            dir.WriteFile("f/" + item, item.toUtf8());
            entries.push_back(item.toStdString());
        }
        if (!c.taken.isEmpty()) dir.WriteFile("f/" + c.taken, "taken");
        const QStringList before = Names(dir("f"));
        ShownView v;
        ASSERT_TRUE(v.Load(dir("f")));
        QStringList alerts;
        // A dialog with a line edit is the name prompt and gets the typed text, or nothing when
        // none is given; any other dialog is an alert and is recorded. Both are answered with the
        // first button.
        testsupport::ScopedModalResponder answer([&](QDialog& d) {
            auto& alert = dynamic_cast<platform::ModalAlert&>(d);
            if (auto* edit = qobject_cast<QLineEdit*>(alert.AccessoryView())) edit->setText(c.typed.value_or(QString()));
            else alerts << alert.MessageText() + " | " + alert.InformativeText();
            return platform::kFirstButtonReturn;
        });
        Choose(RightClickRows(v, c.items), c.items.size() == 1 ? "Compress Item" : "Compress 2 Items");
        Settle();
        if (c.expected.isEmpty()) {
            // A refused name gives exactly one alert with the ENAMETOOLONG text and leaves the
            // folder as it was.
            EXPECT_EQ(alerts, QStringList({"Compress Failed | " + platform::ErrorText(ENAMETOOLONG)}));
            EXPECT_EQ(Names(dir("f")), before) << "zip never ran";
            continue;
        }
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'|').toStdString();
        EXPECT_LE(c.expected.toUtf8().size(), 255);
        EXPECT_EQ(Keys(ZipEntries(dir("f/" + c.expected))), entries);
        EXPECT_EQ(SelectedName(v), c.expected);
        if (!c.taken.isEmpty()) {
            EXPECT_EQ(ReadAll(dir("f/" + c.taken)), "taken");
        }
    }
}

// notes.zip and "notes 2.zip" already exist, so the archive must become "notes 3.zip" and both old
// files keep their bytes.
TEST(Zip, OneFileGetsTheNextFreeNameAndIsSelected) {
    TempDir dir;
    dir.WriteFile("f/notes.txt", "hello notes");
    dir.WriteFile("f/notes.zip", "old 1");
    dir.WriteFile("f/notes 2.zip", "old 2");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    v.view.CompressToZip(Nodes({dir("f/notes.txt")}), false);
    ASSERT_TRUE(testsupport::WaitFor([&] { return SelectedName(v) == "notes 3.zip"; }));
    EXPECT_EQ(Keys(ZipEntries(dir("f/notes 3.zip"))), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(Unzipped(dir("f/notes 3.zip"), "notes.txt"), "hello notes");
    EXPECT_EQ(ReadAll(dir("f/notes.zip")), "old 1");
    EXPECT_EQ(ReadAll(dir("f/notes 2.zip")), "old 2");
    EXPECT_FALSE(HasTemporaryFolder(dir("f")));
}

// The link points outside the archived folder; it must be stored as a link, not as its target's
// bytes.
TEST(Zip, OneFolderIsTheTopEntryAndLinksStayLinks) {
    TempDir dir;
    dir.WriteFile("f/Photos/a.jpg", "jpeg");
    dir.WriteFile("outside.txt", "not to be archived");
    dir.Symlink(dir("outside.txt"), "f/Photos/link");
    dir.WriteFile("f/sub/deeper/file.txt");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    v.view.CompressToZip(Nodes({dir("f/Photos")}), false);
    ASSERT_TRUE(testsupport::WaitFor([&] { return SelectedName(v) == "Photos.zip"; }));
    const auto entries = ZipEntries(dir("f/Photos.zip"));
    EXPECT_EQ(Keys(entries), (std::vector<std::string>{"Photos/", "Photos/a.jpg", "Photos/link"}));
    EXPECT_TRUE(S_ISLNK(entries.at("Photos/link")));

    // A row of an expanded subfolder is archived from its own folder, into the pane's folder.
    v.view.CompressToZip(Nodes({dir("f/sub/deeper")}), false);
    // The entries start with "deeper/", relative to the item's own parent, yet the archive lands
    // in f, not in f/sub.
    ASSERT_TRUE(testsupport::WaitFor([&] { return SelectedName(v) == "deeper.zip"; }));
    EXPECT_EQ(Keys(ZipEntries(dir("f/deeper.zip"))), (std::vector<std::string>{"deeper/", "deeper/file.txt"}));
}

// Names starting with a dash, holding a wildcard, or holding a raw byte check that each name
// reaches zip literally.
TEST(Zip, SeveralItemsKeepTheirSubfoldersAndTheirNamesLiterally) {
    TempDir dir;
    dir.WriteFile("f/-r.txt", "dash");
    dir.WriteFile("f/*.txt", "star");
    dir.WriteFile("f/plain.txt", "plain");
    dir.WriteFile("f/sub/b.txt", "b");
    dir.WriteFileBytes("f/caf\xe9.txt", "raw");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    QStringList items{dir("f/-r.txt"), dir("f/*.txt"), dir("f/sub/b.txt")};
    // The raw-byte name is taken from the listing, so the path carries it as the program itself
    // reads it.
    for (const QString& name : Names(dir("f")))
        if (name.startsWith("caf")) items << dir("f/" + name);
    ASSERT_EQ(items.size(), 4);
    v.view.CompressToZip(Nodes(items), false);
    // "sub/b.txt" keeps its subfolder because several items are archived relative to the pane's
    // folder.
    ASSERT_TRUE(testsupport::WaitFor([&] { return SelectedName(v) == "Archive.zip"; }));
    EXPECT_EQ(Keys(ZipEntries(dir("f/Archive.zip"))), (std::vector<std::string>{"*.txt", "-r.txt", "caf\xe9.txt", "sub/b.txt"}))
        << "no wildcard expansion, no option taken from a name";
    EXPECT_EQ(Unzipped(dir("f/Archive.zip"), "sub/b.txt"), "b");

    v.view.CompressToZip(Nodes({dir("f/plain.txt"), dir("f/sub")}), false);
    // Archive.zip now exists, so the next archive is "Archive 2.zip"; the sub folder brings its
    // own entry and its contents.
    ASSERT_TRUE(testsupport::WaitFor([&] { return SelectedName(v) == "Archive 2.zip"; }));
    EXPECT_EQ(Keys(ZipEntries(dir("f/Archive 2.zip"))), (std::vector<std::string>{"plain.txt", "sub/", "sub/b.txt"}));
}

TEST(Zip, PromptNamesTheArchive) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    dir.WriteFile("f/b.txt", "b");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    const auto nodes = Nodes({dir("f/a.txt"), dir("f/b.txt")});
    struct Case { QString typed; int code; QString expected; };
    // "report" gets ".zip" added; " report.ZIP " is trimmed and keeps its extension's case; empty
    // text keeps the default; the second button cancels.
    for (const Case& c : {Case{"report", platform::kFirstButtonReturn, "report.zip"}, Case{" report.ZIP ", platform::kFirstButtonReturn, "report.ZIP"},
                          Case{"", platform::kFirstButtonReturn, "Archive.zip"}, Case{"cancelled", platform::kFirstButtonReturn + 1, ""}}) {
        const QStringList before = Names(dir("f"));
        QString message, selected;
        QStringList buttons;
        int width = 0;
        {
            // The responder lives only inside this block, so it is gone before Settle; the prompt
            // runs during the call and fills the captured values.
            testsupport::ScopedModalResponder responder([&](QDialog& d) {
                auto& alert = dynamic_cast<platform::ModalAlert&>(d);
                message = alert.MessageText();
                buttons = alert.ButtonTitles();
                auto* edit = qobject_cast<QLineEdit*>(alert.AccessoryView());
                selected = edit->selectedText();
                width = edit->width();
                edit->setText(c.typed);
                return c.code;
            });
            v.view.PromptZipNameAndCompress(nodes, false);
        }
        Settle();
        EXPECT_EQ(message, "Name the Compressed File");
        EXPECT_EQ(buttons, QStringList({"Compress", "Cancel"}));
        EXPECT_EQ(selected, "Archive") << ".zip stays outside the selection";
        EXPECT_EQ(width, 280);
        if (c.expected.isEmpty()) {
            EXPECT_EQ(Names(dir("f")), before) << "Cancel compresses nothing";
        } else {
            EXPECT_EQ(Keys(ZipEntries(dir("f/" + c.expected))), (std::vector<std::string>{"a.txt", "b.txt"})) << c.expected.toStdString();
        }
    }
    // Both report.ZIP and report.zip exist side by side, so a name differing only in case is not
    // taken as the same name.
    EXPECT_EQ(Names(dir("f")), QStringList({"Archive.zip", "a.txt", "b.txt", "report.ZIP", "report.zip"}));
}

TEST(Zip, ANameTakenMeanwhileIsNeverReplaced) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    dir.WriteFile("f/b.txt", "b");
    // Someone else writes Archive.zip while the tool runs.
    FakeZip fake(dir, "printf taken > '" + dir("f/Archive.zip").toUtf8() + "'\nprintf zipdata");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    v.view.CompressToZip(Nodes({dir("f/a.txt"), dir("f/b.txt")}), false);
    ASSERT_TRUE(testsupport::WaitFor([&] { return SelectedName(v) == "Archive 2.zip"; }));
    EXPECT_EQ(ReadAll(dir("f/Archive.zip")), "taken");
    EXPECT_EQ(ReadAll(dir("f/Archive 2.zip")), "zipdata");
    EXPECT_FALSE(HasTemporaryFolder(dir("f")));
}

TEST(Zip, FailureLeavesNoArchiveAndSaysWhy) {
    for (const auto& route : testsupport::kNamingRoutes) {
        SCOPED_TRACE(route.name);
        testsupport::ScopedNamingRoute scoped(route);
        TempDir dir;
        dir.WriteFile("f/a.txt", "a");
        const HeldTool held(dir);
        // The held script prints partial output and a warning on standard error, then exits 18;
        // the partial archive must go, and the error text must reach the alert.
        FakeZip fake(dir, held.Lines() + "printf partial\necho 'zip warning: No such device or address' >&2\nexit 18");
        ShownView v;
        ASSERT_TRUE(v.Load(dir("f")));
        // The reload count taken now must be unchanged after the failure.
        const int before = v.reloads[0];
        QStringList alerts;
        testsupport::ScopedModalResponder answer([&](QDialog& d) {
            auto& alert = dynamic_cast<platform::ModalAlert&>(d);
            alerts << alert.MessageText() + " | " + alert.InformativeText() + " | " + alert.ButtonTitles().join(",");
            EXPECT_EQ(alert.Style(), platform::Warning);
            return platform::kFirstButtonReturn;
        });
        v.view.CompressToZip(Nodes({dir("f/a.txt")}), false);
        held.LookThenRelease(scoped, dir("f"));
        Settle();
        EXPECT_TRUE(scoped.TookPlace());
        EXPECT_EQ(Names(dir("f")), QStringList({"a.txt"}));
        EXPECT_EQ(v.reloads[0], before) << "no rescan after a failure";
        // One warning alert joins the archive name, the exit status and the tool's standard-error
        // line, with a single OK button.
        EXPECT_EQ(alerts, QStringList({"Some items couldn't be compressed. | a.zip: zip exited with status 18: "
                                       "zip warning: No such device or address | OK"}));
    }
}

// The real tool on a folder holding a socket: zip refuses it, so there is no archive.
TEST(Zip, RealZipRefusingASocketGivesOneAlert) {
    for (const auto& route : testsupport::kNamingRoutes) {
        SCOPED_TRACE(route.name);
        testsupport::ScopedNamingRoute scoped(route);
        TempDir dir;
        dir.WriteFile("f/box/a.txt", "a");
        const QString socketPath = dir("f/box/sock");
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, platform::EncodePath(socketPath)->c_str(), sizeof addr.sun_path - 1);
        // Binding creates the socket's file inside box, which zip then meets while archiving the
        // folder.
        ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        const HeldTool held(dir);
        FakeZip realZip(dir, held.Lines() + "exec /usr/bin/zip \"$@\"");
        ShownView v;
        ASSERT_TRUE(v.Load(dir("f")));
        QStringList texts;
        testsupport::ScopedModalResponder answer([&](QDialog& d) {
            auto& alert = dynamic_cast<platform::ModalAlert&>(d);
            texts << alert.MessageText() << alert.InformativeText();
            return platform::kFirstButtonReturn;
        });
        v.view.CompressToZip(Nodes({dir("f/box")}), false);
        held.LookThenRelease(scoped, dir("f"));
        Settle();
        EXPECT_TRUE(scoped.TookPlace());
        ::close(sock);
        EXPECT_EQ(Names(dir("f")), QStringList({"box"}));
        // Only one alert is expected: its message and its informative text, nothing more.
        ASSERT_EQ(texts.size(), 2);
        EXPECT_EQ(texts[0], "Some items couldn't be compressed.");
        EXPECT_TRUE(texts[1].startsWith("box.zip: zip exited with status 18")) << texts[1].toStdString();
    }
}

TEST(Zip, CancelKillsTheToolAndRemovesOnlyItsArchive) {
    for (const auto& route : testsupport::kNamingRoutes) {
        SCOPED_TRACE(route.name);
        testsupport::ScopedNamingRoute scoped(route);
        // The timing scale is shrunk to 0.05 so the progress panel appears quickly.
        testsupport::ScopedTimingScale fast(0.05);
        TempDir dir;
        dir.WriteFile("f/a.txt", "a");
        dir.WriteFile("f/keep.zip", "keep");
        const QString started = dir("started");
        // exec makes the process the view started the one that sleeps, so killing it ends the
        // sleep rather than only its shell.
        FakeZip fake(dir, "printf partial\n: > '" + started.toUtf8() + "'\nexec sleep 60");
        WindowHost h;
        ASSERT_TRUE(h.Load(dir("f"), 3));
        const int rowsBefore = h.view->LeftOutline()->NumberOfRows();
        h.view->CompressToZip(Nodes({dir("f/a.txt")}), false);
        // Cancel is pressed only once the panel is visible and the tool has printed partial
        // output.
        ASSERT_TRUE(testsupport::WaitFor([&] { return h.Panels("FileOpProgressPanel").size() == 1 && platform::Exists(started); }));
        scoped.Look(dir("f"), "corvzip");
        EXPECT_TRUE(scoped.TookPlace());
        QWidget* panel = h.Panels("FileOpProgressPanel").front();
        EXPECT_EQ(panel->findChild<QLabel*>("MessageLabel")->text(), "Compressing to \"a.zip\"…");
        auto* cancel = panel->findChild<QPushButton*>("CancelButton");
        ASSERT_TRUE(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        ASSERT_TRUE(testsupport::WaitFor([&] { return h.Panels("FileOpProgressPanel").isEmpty(); }));
        Settle();
        // Only the unfinished archive goes; keep.zip and its bytes stay, and the row count is
        // unchanged.
        EXPECT_EQ(Names(dir("f")), QStringList({"a.txt", "keep.zip"}));
        EXPECT_EQ(ReadAll(dir("f/keep.zip")), "keep");
        EXPECT_EQ(h.view->LeftOutline()->NumberOfRows(), rowsBefore);
    }
}

TEST(Zip, AFileNamedDashIsArchivedWithItsOwnBytes) {
    TempDir dir;
    dir.WriteFile("f/-", "the dash file");
    dir.WriteFile("f/other.txt", "other");
    // zip may read a file named "-" from standard input; holding other text there shows the
    // archive got the file's own bytes instead.
    StdinHolding stdinText("what standard input held");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    Choose(RightClickRows(v, {"-"}), "Compress Item");
    ASSERT_TRUE(testsupport::WaitFor([&] { return SelectedName(v) == "-.zip"; }));
    EXPECT_EQ(Keys(ZipEntries(dir("f/-.zip"))), std::vector<std::string>{"-"});
    EXPECT_EQ(Unzipped(dir("f/-.zip"), "-"), "the dash file");

    // Several items, the dash file among them, from the pane's folder.
    testsupport::ScopedModalResponder keepTheDefaultName([](QDialog&) { return platform::kFirstButtonReturn; });
    Choose(RightClickRows(v, {"-", "other.txt"}), "Compress 2 Items");
    ASSERT_TRUE(testsupport::WaitFor([&] { return SelectedName(v) == "Archive.zip"; }));
    EXPECT_EQ(Keys(ZipEntries(dir("f/Archive.zip"))), (std::vector<std::string>{"-", "other.txt"}));
    EXPECT_EQ(Unzipped(dir("f/Archive.zip"), "-"), "the dash file");
}

// What the tool is given besides its arguments: standard input from /dev/null, no stray
// descriptor of ours, the open-file limit the process started with, and its standard
// output (the archive) kept away from the terminal.
TEST(Zip, TheToolStartsClean) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    testsupport::ScopedUncleanParent unclean;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The test process itself runs at its hard limit here, so the tool must not simply inherit the
    // current limit.
    EXPECT_EQ(limit.rlim_cur, limit.rlim_max) << "raised to the hard limit";
    const QString report = dir("report.txt");
    // The script writes its report of descriptors and limits to report.txt before printing the
    // archive bytes that ExpectClean and the later check read.
    FakeZip fake(dir, testsupport::ScopedUncleanParent::ReportLines("'" + report.toUtf8() + "'") + "printf archive-bytes");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    Choose(RightClickRows(v, {"a.txt"}), "Compress Item");
    ASSERT_TRUE(testsupport::WaitFor([&] { return SelectedName(v) == "a.zip"; }));
    unclean.ExpectClean(report);
    EXPECT_EQ(ReadAll(dir("f/a.zip")), "archive-bytes");
    EXPECT_FALSE(HasTemporaryFolder(dir("f")));
}

TEST(ArchiveTool, RunReportsExitStartFailureAndCancel) {
    TempDir dir;
    std::stop_source source;
    // exit 7 gives Exited with code 7; a missing program gives NotStarted with ENOENT; a missing
    // working folder also gives NotStarted.
    auto run = platform::RunTool("/bin/sh", {"-c", "exit 7"}, dir.Path(), source.get_token());
    EXPECT_EQ(run.outcome, platform::ToolRun::Exited);
    EXPECT_EQ(run.exitCode, 7);
    run = platform::RunTool(dir("missing-tool"), {}, dir.Path(), source.get_token());
    EXPECT_EQ(run.outcome, platform::ToolRun::NotStarted);
    EXPECT_EQ(run.error, ENOENT);
    run = platform::RunTool("/bin/sh", {"-c", "exit 0"}, dir("no-such-folder"), source.get_token());
    EXPECT_EQ(run.outcome, platform::ToolRun::NotStarted);
    // Stop is requested before the call, so the 60-second sleep ends as Cancelled.
    source.request_stop();
    run = platform::RunTool("/bin/sleep", {"60"}, dir.Path(), source.get_token());
    EXPECT_EQ(run.outcome, platform::ToolRun::Cancelled);
}
