/*
 * Tests the Pasteboard wrapper on the shared system clipboard. Its file lists are written in the
 * GNOME, uri-list, KDE cut-flag and plain-text formats, and lists written by other programs are
 * read back. There are two writers: WriteFileUrls builds the list at once, while
 * WriteFileUrlsLater takes a function that builds it along with the count and the first path. Only
 * lists built that second way can tell a paste that no item repeats or holds another. Each test
 * uses the one General board, so every write replaces what the last one left.
 */
#include "platform/Pasteboard.h"

#include "TestSupport.h"
#include "platform/Path.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <functional>
#include <gtest/gtest.h>

using platform::Pasteboard;

namespace {
// A path whose bytes are not UTF-8 and which holds a space and a "%", so it must come back byte
// for byte through URLs that escape all three.
const QString kWeird = platform::DecodePath(std::string_view("/tmp/caf\xe9 \xff%.txt"));

// Reads the system clipboard directly, bypassing Pasteboard, so the raw formats it wrote can be
// checked.
const QMimeData* Data() { return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard); }

// Puts formats on the clipboard the way another program would; QClipboard takes ownership of the
// QMimeData.
void SetForeign(const std::map<QString, QByteArray>& formats) {
    auto* data = new QMimeData();
    for (const auto& [type, bytes] : formats) data->setData(type, bytes);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}
} // namespace

// Both writers: the list built at once, and the one built on its own thread and served when read.
TEST(Pasteboard, OurCopyAndCutInTheFormatsGnomeAndKdeRead) {
    auto& board = Pasteboard::General();
    using Write = std::function<void(const QStringList&, bool)>;
    // Both writers run through the same checks, and SCOPED_TRACE names the one that failed.
    const std::pair<const char*, Write> writers[] = {
        {"at once", [&](const QStringList& p, bool cut) { board.WriteFileUrls(p, cut); }},
        {"later", [&](const QStringList& p, bool cut) { board.WriteFileUrlsLater([p] { return p; }, cut, p.size(), p.value(0)); }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        // Every write must raise ChangeCount.
        const int64_t before = board.ChangeCount();
        write({"/home/u/a b.txt", kWeird}, false);
        EXPECT_GT(board.ChangeCount(), before);
        // The space becomes %20; the odd path's URL comes from FileUrlBytesFromPath, so the
        // expected bytes follow the path codec.
        const QByteArray a = "file:///home/u/a%20b.txt", w = platform::FileUrlBytesFromPath(kWeird);
        // In the GNOME format, "copy" or "cut" comes first and the URLs follow one per line with
        // no final line break; uri-list ends each URL with CRLF; the KDE flag is "0" or "1"; and
        // the plain text joins the paths with "\n".
        EXPECT_EQ(Data()->data("x-special/gnome-copied-files"), "copy\n" + a + "\n" + w);
        EXPECT_EQ(Data()->data("text/uri-list"), a + "\r\n" + w + "\r\n");
        EXPECT_EQ(Data()->data("application/x-kde-cutselection"), "0");
        EXPECT_EQ(Data()->text(), "/home/u/a b.txt\n" + kWeird);
        ASSERT_TRUE(Data()->hasUrls());
        EXPECT_EQ(Data()->urls().size(), 2);
        auto files = board.ReadFileUrls();
        EXPECT_EQ(files.paths, QStringList({"/home/u/a b.txt", kWeird})) << "names that are not UTF-8 keep their bytes";
        EXPECT_FALSE(files.cut);

        write({"/x/y"}, true);
        EXPECT_EQ(Data()->data("x-special/gnome-copied-files"), "cut\nfile:///x/y");
        EXPECT_EQ(Data()->data("application/x-kde-cutselection"), "1");
        EXPECT_TRUE(board.ReadFileUrls().cut);
    }
}

// Our own list read back by our paste gives the paths another program reading its URLs gets:
// normal, with every byte, without what no URL can carry.
TEST(Pasteboard, OurListReadsBackAsItsUrlsDo) {
    auto& board = Pasteboard::General();
    // "relative" and "" are dropped. "." and ".." are resolved, doubled and trailing slashes go,
    // and "#", "?" and "%" stay as part of the name.
    const QStringList written = {"/t/./a//b/", "/t/x/../h#1?%.txt", kWeird, "relative", "", "/", "/t/a b", platform::DecodePath(std::string_view("/t/\xc3"))};
    const QStringList read = {"/t/a/b", "/t/h#1?%.txt", kWeird, "/", "/t/a b", platform::DecodePath(std::string_view("/t/\xc3"))};
    board.WriteFileUrls(written, false);
    EXPECT_EQ(board.ReadFileUrls().paths, read) << "the list built at once";
    // The same list written later, as a cut, must read back the same and keep its cut flag.
    board.WriteFileUrlsLater([written] { return written; }, true, written.size(), written.first());
    const Pasteboard::Files later = board.ReadFileUrls();
    EXPECT_EQ(later.paths, read) << "the list built on its thread";
    EXPECT_TRUE(later.cut);
}

// A paste skips looking for items held or repeated by others only where the list was built
// knowing there are none.
TEST(Pasteboard, OurListSaysWhenNoItemHoldsOrRepeatsAnother) {
    auto& board = Pasteboard::General();
    // outermost: the list was built knowing that no path repeats another or lies inside another.
    const struct {
        QStringList paths;
        bool outermost;
    } cases[] = {
        {{"/t/a", "/t/b", "/t/c d"}, true},
        {{"/a", "/b"}, true},
        {{"/t/a", "/t/b", "/t/a"}, false},
        {{"/t/a", "/t/a/b"}, false},
        {{"/t/a/b", "/t/a"}, false},
        {{"/t/a", "/u/b"}, false},
        {{"/t/a", "/txa"}, false},
        {{"/t/a", "/t/./a"}, false},
        {{"/t/a", "/t/.."}, false},
        {{"/", "/a"}, false},
    };
    // From the cases, only the later writer sets outermost, and only when every path is normal, in
    // one folder and listed once; "/t/a" with "/txa" fails because they are in different folders.
    for (const auto& c : cases) {
        board.WriteFileUrlsLater([p = c.paths] { return p; }, false, c.paths.size(), c.paths.first());
        EXPECT_EQ(board.ReadFileUrls().outermost, c.outermost) << c.paths.join(u' ').toStdString();
        board.WriteFileUrls(c.paths, false);
        // A list built at once never claims outermost, whatever it holds.
        EXPECT_FALSE(board.ReadFileUrls().outermost) << "built at once";
    }
    // A list written by another program never claims it either.
    SetForeign({{"x-special/gnome-copied-files", "copy\nfile:///t/a\nfile:///t/b"}});
    EXPECT_FALSE(board.ReadFileUrls().outermost);
}

TEST(Pasteboard, ReadsWhatOtherFileManagersWrite) {
    auto& board = Pasteboard::General();
    struct Case { std::map<QString, QByteArray> formats; QStringList paths; bool cut; };
    // Among these: a trailing line break is ignored, uri-list comment lines and non-file URLs are
    // skipped, "localhost" is taken as this machine, the KDE flag "1" marks a cut, and a
    // text/plain list headed by the nautilus marker is read as files.
    const std::vector<Case> cases = {
        {{{"x-special/gnome-copied-files", "cut\nfile:///a/one\nfile:///a/t%C3%A9"}}, {"/a/one", u"/a/té"_qs}, true},
        {{{"x-special/gnome-copied-files", "copy\nfile:///a/one\n"}}, {"/a/one"}, false},
        {{{"text/uri-list", "# comment\r\nfile:///k/one\r\nfile://localhost/k/two\r\nhttp://x/y\r\n"}, {"application/x-kde-cutselection", "1"}},
         {"/k/one", "/k/two"}, true},
        {{{"text/uri-list", "file:///k/one\r\n"}}, {"/k/one"}, false},
        {{{"text/plain", "x-special/nautilus-clipboard\ncut\nfile:///n/one\n"}}, {"/n/one"}, true},
        {{{"text/plain", "just text"}}, {}, false},
    };
    for (const auto& c : cases) {
        // Each case replaces the whole clipboard before it is read.
        SetForeign(c.formats);
        const auto files = board.ReadFileUrls();
        EXPECT_EQ(files.paths, c.paths);
        EXPECT_EQ(files.cut, c.cut);
    }
}

TEST(Pasteboard, TextAndClear) {
    auto& board = Pasteboard::General();
    board.WriteText("/a\n/b");
    EXPECT_EQ(board.Text(), "/a\n/b");
    // Text that merely looks like paths is not read as files.
    EXPECT_TRUE(board.ReadFileUrls().paths.isEmpty());
    const int64_t before = board.ChangeCount();
    board.WriteFileUrls({"/a"}, true);
    // Clear counts as a change and leaves no files to read.
    board.Clear();
    EXPECT_GT(board.ChangeCount(), before);
    EXPECT_TRUE(board.ReadFileUrls().paths.isEmpty());
}
