/*
 * Tests the path codec and the file helpers built on it. DecodePath and EncodePath round-trip any
 * bytes, turning each byte outside valid UTF-8 into an escape character. Further tests cover file
 * URLs in both directions, the normalising of outside URLs, name and parent helpers, the
 * one-folder check on long lists and the POSIX wrappers for listing, stat and reading. Opening
 * that never blocks, paths past PATH_MAX, fitting names to a byte limit, and pending files that
 * stay out of sight until named are tested too.
 */
#include "platform/Path.h"

#include "TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <climits>
#include <set>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

// Each sequence, whether valid UTF-8 or not, must encode back to exactly the bytes it came from.
TEST(PathCodec, RoundTripsEveryByteSequence) {
    const std::vector<std::string> cases = {
        "/plain/ascii.txt",
        "/caf\xc3\xa9/na\xc3\xafve",                 // valid two-byte UTF-8
        "/emoji/\xf0\x9f\x98\x80.png",                // four-byte sequence becomes a surrogate pair
        "/latin1/caf\xe9",                            // lone high byte
        "/overlong/\xc0\xaf",                         // overlong "/" stays bytes
        "/surrogate/\xed\xa0\x80",                    // encoded UTF-16 surrogate is not valid UTF-8
        "/too-big/\xf4\x90\x80\x80",                  // above U+10FFFF
        "/truncated/\xe2\x82",                        // cut-off sequence
        std::string("/all-high/") + "\x80\x81\xfe\xff",
    };
    for (const auto& bytes : cases) {
        const QString decoded = DecodePath(bytes);
        const auto encoded = EncodePath(decoded);
        ASSERT_TRUE(encoded.has_value()) << bytes;
        EXPECT_EQ(*encoded, bytes);
    }
    EXPECT_EQ(DecodePath(std::string("/caf\xc3\xa9")), QStringLiteral("/caf\u00e9"));
    // A stray byte 0xE9 decodes to 0xDCE9, that is 0xDC00 plus the byte.
    EXPECT_EQ(DecodePath(std::string("/a\xe9")).at(2).unicode(), 0xDCE9);
}

TEST(PathCodec, RefusesTextNoFileNameCanHold) {
    // An ASCII byte is never escaped when decoded, so its escape form has no bytes to encode to;
    // the same goes for a lone surrogate and a NUL.
    EXPECT_FALSE(EncodePath(QString(QChar(0xDC41))).has_value());      // escape for an ASCII byte
    EXPECT_FALSE(EncodePath(QString(QChar(0xD800))).has_value());      // lone high surrogate
    EXPECT_FALSE(EncodePath(QStringLiteral("a") + QChar(0) + u'b').has_value());
}

TEST(PathCodec, FileUrlsCarryRawBytes) {
    const QString path = DecodePath(std::string("/tmp/a b/caf\xe9#1?%.txt"));
    const QByteArray url = FileUrlBytesFromPath(path);
    // A space becomes %20 and the byte 0xE9 becomes %E9, while "#", "?" and "%" are escaped as
    // %23, %3F and %25, so they read back as path characters.
    EXPECT_EQ(url, QByteArray("file:///tmp/a%20b/caf%E9%231%3F%25.txt"));
    EXPECT_EQ(PathFromFileUrl(url), path);
    EXPECT_EQ(PathFromFileUrl(FileUrlFromPath(path)), path);
    // Host "localhost" is taken as no host; any other host, another scheme or an encoded NUL gives
    // no path.
    EXPECT_EQ(PathFromFileUrl(QByteArray("file://localhost/x/y")), QStringLiteral("/x/y"));
    EXPECT_FALSE(PathFromFileUrl(QByteArray("file://otherhost/x")).has_value());
    EXPECT_FALSE(PathFromFileUrl(QByteArray("https://example.org/x")).has_value());
    EXPECT_FALSE(PathFromFileUrl(QByteArray("file:///a%00b")).has_value());
}

// URLs from outside as a pasted list or an open request gives them: each is taken or refused,
// and its path made normal after it is decoded.
TEST(PathCodec, UrlsFromOutsideGiveNormalPathsOrNone) {
    // Among these: the scheme ignores case but "localhost" must be lower case, a single slash
    // after "file:" is taken, and surrounding whitespace is trimmed. An encoded slash counts as a
    // real one before ".." is resolved, "%4" and a final "%" stay literal, ".." never climbs above
    // "/", and "..." is a plain name.
    const struct {
        const char* url;
        std::optional<std::string> path;   // the bytes of the path
    } cases[] = {
        {"file:///a/b", "/a/b"},
        {"FILE:///a", "/a"},
        {"File://localhost/x/../y", "/y"},
        {"file://LOCALHOST/x", std::nullopt},
        {"file://host/x", std::nullopt},
        {"file:/x//y/", "/x/y"},
        {"file:x", std::nullopt},
        {"file:", std::nullopt},
        {"file://", std::nullopt},
        {"fil", std::nullopt},
        {"http://x/y", std::nullopt},
        {"  file:///sp ace \t", "/sp ace"},
        {"file:///a%2Fb/%2e%2e/c", "/a/c"},
        {"file:///a%2F..%2Fb", "/b"},
        {"file:///a%00b", std::nullopt},
        {"file:///x%00/../y", std::nullopt},
        {"file:///a#frag", "/a"},
        {"file:///a?q#f", "/a?q"},
        {"file:///a?q", "/a"},
        {"file:///a%23b%3Fc%25", "/a#b?c%"},
        {"file:///a%4", "/a%4"},
        {"file:///a%", "/a%"},
        {"file:///a%zz", "/a\xfa"},
        {"file:///caf%E9/t%C3%A9", "/caf\xe9/t\xc3\xa9"},
        {"file:///%FF%2F%FE", "/\xff/\xfe"},
        {"file:///.", "/"},
        {"file:///..", "/"},
        {"file:///a/b/../../..", "/"},
        {"file:////a//b/./c/", "/a/b/c"},
        {"file:///...", "/..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // A case with no path must give nullopt, and any other must give its bytes decoded.
        EXPECT_EQ(NormalPathFromFileUrl(QByteArray(c.url)), c.path ? std::optional(DecodePath(*c.path)) : std::nullopt);
    }
    // Odd digits after "%" give what Qt's own decoding makes of them.
    EXPECT_EQ(NormalPathFromFileUrl(QByteArray("file:///a%zz")), DecodePath(QByteArray::fromPercentEncoding("/a%zz")));
    EXPECT_EQ(PathFromFileUrl(QByteArray("file:///a/./%zz%")), DecodePath(QByteArray::fromPercentEncoding("/a/./%zz%")));
}

TEST(PathCodec, NonUtf8PathSurvivesTheClipboardUrlList) {
    const QString path = DecodePath(std::string("/tmp/\xff\xfe-name"));
    auto* mime = new QMimeData();
    mime->setData(QStringLiteral("text/uri-list"), FileUrlBytesFromPath(path) + "\r\n");
    QGuiApplication::clipboard()->setMimeData(mime);
    const QByteArray back = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/uri-list"));
    // split('\r').first() takes the first URL from the CRLF list read back from the clipboard.
    EXPECT_EQ(PathFromFileUrl(back.split('\r').first()), path);
}

TEST(PathNames, FileNameAndParent) {
    // A trailing slash is ignored, the name of "/" is "/" with an empty parent, and a relative
    // name has an empty parent.
    struct { const char* path; const char* name; const char* parent; } cases[] = {
        {"/a/b/c.txt", "c.txt", "/a/b"}, {"/a/b/", "b", "/a"}, {"/a", "a", "/"}, {"/", "/", ""}, {"rel", "rel", ""},
    };
    for (auto& c : cases) {
        EXPECT_EQ(FileName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
        EXPECT_EQ(ParentPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.parent)) << c.path;
    }
    // Joining onto "/" adds no second slash.
    EXPECT_EQ(JoinPath(QStringLiteral("/"), QStringLiteral("x")), QStringLiteral("/x"));
    EXPECT_EQ(JoinPath(QStringLiteral("/a"), QStringLiteral("x")), QStringLiteral("/a/x"));
}

// A path needs no rewriting only when it is absolute and no segment is empty, "." or "..".
TEST(PathNames, NormalPathsAreTold) {
    const struct { const char* path; bool normal; } cases[] = {
        {"/", true}, {"/a", true}, {"/a/b.txt", true}, {"/.hidden/..x/...", true}, {"/a/.b/c..", true},
        {"", false}, {"a/b", false}, {"/a/", false}, {"//a", false}, {"/a//b", false},
        {"/.", false}, {"/..", false}, {"/a/.", false}, {"/a/..", false}, {"/a/./b", false}, {"/a/../b", false}, {"/./a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsLexicallyNormal(QString::fromUtf8(c.path)), c.normal) << c.path;
}

// A long list is looked at in slices side by side: a path out of line or a name again is
// found wherever it falls, also when its first listing lies in another slice.
TEST(PathNames, ALongListInOneFolderIsToldWhereverItsFaultLies) {
    // 20000 paths, so the list is split into slices; each case puts one path at `at` in an
    // otherwise clean list.
    constexpr int kPaths = 20000;
    const struct {
        int at;
        const char* path;   // put at `at`; empty: the list as made
        OneFolder expected;
    } cases[] = {
        {0, "", OneFolder::EachOnce},
        {kPaths - 1, "/t/f5", OneFolder::Repeats},
        {3, "/t/f19998", OneFolder::Repeats},
        {17000, "/t/./f", OneFolder::No},
        {kPaths - 1, "/u/f", OneFolder::No},
        {12000, "/t/f/g", OneFolder::No},
        {kPaths - 2, "/t/..", OneFolder::No},
    };
    for (const auto& c : cases) {
        std::vector<QString> paths;
        for (int i = 0; i < kPaths; ++i) paths.push_back(QStringLiteral("/t/f%1").arg(i));
        if (*c.path) paths[size_t(c.at)] = QString::fromUtf8(c.path);
        EXPECT_EQ(InOneFolder(paths.size(), [&](size_t i) -> const QString& { return paths[i]; }), c.expected) << c.at << " " << c.path;
    }
    // All paths here are equal and would give Repeats, but a token already stopped makes
    // InOneFolder give No instead.
    std::vector<QString> paths(kPaths, QStringLiteral("/t/a"));
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(InOneFolder(paths.size(), [&](size_t i) -> const QString& { return paths[i]; }, stopped.get_token()), OneFolder::No);
}

TEST(PosixWrappers, ListAndStatRealFilesWithAnyName) {
    testsupport::TempDir dir;
    // The name holds a byte that is not UTF-8; the listing gives raw byte names and still lists
    // the broken link.
    const QString odd = dir.WriteFileBytes("odd-\xe9.bin", "12345");
    dir.MakeDir(QStringLiteral("sub"));
    dir.Symlink(QStringLiteral("missing-target"), QStringLiteral("broken"));
    std::vector<DirEntry> entries;
    ASSERT_TRUE(ReadDirectory(dir.Path(), entries));
    std::set<std::string> names;
    for (auto& e : entries) names.insert(e.name);
    EXPECT_EQ(names, (std::set<std::string>{"odd-\xe9.bin", "sub", "broken"}));

    const auto st = Stat(odd);
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->isRegular);
    EXPECT_EQ(st->size, 5);
    EXPECT_GT(st->mtime.sec, 0);
    EXPECT_TRUE(IsDirectory(dir(QStringLiteral("sub"))));
    // Stat follows links by default, so a broken link gives nothing; passing false stats the link
    // itself.
    EXPECT_FALSE(Stat(dir(QStringLiteral("broken"))).has_value());
    const auto link = Stat(dir(QStringLiteral("broken")), false);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isSymlink);
    int err = 0;
    std::vector<DirEntry> none;
    // A failed listing reports its errno through err.
    EXPECT_FALSE(ReadDirectory(dir(QStringLiteral("nope")), none, &err));
    EXPECT_EQ(err, ENOENT);
}

TEST(PosixWrappers, OpenRegularFileNeverBlocksOnAFifoAndRefusesFolders) {
    testsupport::TempDir dir;
    const QString fifo = dir(QStringLiteral("x.jpg"));
    ASSERT_EQ(::mkfifo(EncodePath(fifo)->c_str(), 0644), 0);
    int err = 0;
    // Opening a FIFO returns at once with EINVAL instead of waiting for a writer; a folder gives
    // EISDIR.
    EXPECT_FALSE(OpenRegularFile(fifo, &err).valid());   // returns at once instead of waiting for a writer
    EXPECT_EQ(err, EINVAL);
    EXPECT_FALSE(OpenRegularFile(dir.Path(), &err).valid());
    EXPECT_EQ(err, EISDIR);

    const QString file = dir.WriteFile(QStringLiteral("a.txt"), "hello world");
    UniqueFd fd = OpenRegularFile(file);
    ASSERT_TRUE(fd.valid());
    // The descriptor is opened with FD_CLOEXEC set.
    EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(ReadFileHead(file, 5), QByteArray("hello"));
    EXPECT_EQ(ReadFileHead(file, 100), QByteArray("hello world"));
}

TEST(PosixWrappers, ReadFileHeadReadsWhatIsThereUpToTheLimit) {
    testsupport::TempDir dir;
    QByteArray big(200000, Qt::Uninitialized);
    // Each byte is i*7 cut to a char, so a read from the wrong offset would not match.
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    const QString file = dir.WriteFile(QStringLiteral("big.bin"), big);
    const QString empty = dir.WriteFile(QStringLiteral("empty.txt"), QByteArray());
    const struct {
        QString path;
        qint64 limit;
        QByteArray expected;
    } cases[] = {
        {file, 1LL << 30, big},
        {file, 70000, big.left(70000)},
        {file, 200000, big},
        {empty, 1LL << 30, QByteArray()},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadFileHead(c.path, c.limit), c.expected) << c.limit;
    // Files that say they are empty yet have content are read past what they say.
    const auto status = ReadFileHead(QStringLiteral("/proc/self/status"), 1 << 20);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->startsWith("Name:"));
    EXPECT_TRUE(status->contains("VmRSS:"));
    // One of those longer than a first guess: read whole, to its last line.
    const auto maps = ReadFileHead(QStringLiteral("/proc/self/smaps"), 1 << 24);
    ASSERT_TRUE(maps);
    // Over 64 KiB and ending in a line break, so the read grew past any first buffer and reached
    // the end.
    EXPECT_GT(maps->size(), 65536);
    EXPECT_TRUE(maps->endsWith('\n'));
    EXPECT_TRUE(maps->contains("[stack]"));
}

TEST(PosixWrappers, UnreadableFolderIsReportedEvenForRoot) {
    // Only with root's override rights dropped does mode 0 make the folder unreadable, so the test
    // stops here without them.
    ASSERT_TRUE(testsupport::PermissionsEnforced());   // the test main dropped root's override rights
    testsupport::TempDir dir;
    const QString locked = dir.MakeDir(QStringLiteral("locked"));
    dir.WriteFile(QStringLiteral("locked/inside.txt"));
    testsupport::Chmod(locked, 0);
    std::vector<DirEntry> entries;
    int err = 0;
    EXPECT_FALSE(ReadDirectory(locked, entries, &err));
    EXPECT_EQ(err, EACCES);
}

TEST(PathNames, FittingANameCutsTheBaseBetweenCharactersAndKeepsTheTail) {
    struct Case { std::string base, tail; size_t limit; std::string expected; };
    // The limit counts the bytes of base plus tail, and only the base is cut, at character edges;
    // for example "abcdef" with " copy.txt" (9 bytes) at 12 keeps 3 base bytes, "abc". A stray
    // byte counts as one character. A tail longer than the limit is cut itself and the base is
    // dropped.
    const std::vector<Case> cases = {
        {"short", " copy.txt", 255, "short copy.txt"},
        {"abcdef", " copy.txt", 12, "abc copy.txt"},
        {"ab\xc3\xa9", " copy", 8, "ab copy"},          // never half of "é"
        {"ab\xc3\xa9", " copy", 9, "ab\xc3\xa9 copy"},
        {"a\xff\xfe", ".x", 4, "a\xff.x"},               // stray bytes are characters of their own
        {"a\xf0\x9f\x98\x80", ".x", 5, "a.x"},           // nor a four-byte sequence
        {"base", "0123456789", 6, "012345"},             // a tail too long for the limit is cut itself
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::FitNameBytes(c.base, c.tail, c.limit), c.expected) << c.base << "|" << c.tail;
        // FitName on the decoded strings must give the same bytes as FitNameBytes on the raw ones.
        const QString fitted = platform::FitName(platform::DecodePath(c.base), platform::DecodePath(c.tail), c.limit);
        EXPECT_EQ(*platform::EncodePath(fitted), c.expected);
    }
}

TEST(PosixWrappers, PathsLongerThanPathMaxAreOpenedAndStatted) {
    testsupport::TempDir dir;
    // 400 levels of 11-byte names: about 4 800 bytes, past PATH_MAX.
    const QString deep = dir.MakeDeep("top", 400, "level-01234");
    // WriteFile takes a path relative to the temp dir, so the dir's own prefix and slash are cut
    // off.
    dir.WriteFile(deep.mid(dir.Path().size() + 1) + "/bottom.txt");
    ASSERT_GT(EncodePath(deep)->size(), size_t(PATH_MAX));
    std::vector<platform::DirEntry> entries;
    ASSERT_TRUE(platform::ReadDirectory(deep, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "bottom.txt");
    const auto st = platform::Stat(deep + "/bottom.txt");
    ASSERT_TRUE(st.has_value());
    EXPECT_TRUE(st->isRegular);
    // Listing, stat and opening all work on a path longer than PATH_MAX.
    EXPECT_TRUE(platform::OpenRegularFile(deep + "/bottom.txt").valid());
}

// A new file stays out of sight until it is named: unnamed where the file system has those,
// else under a hidden name (the way taken where unnamed files are refused); naming it never
// replaces what has the name already, and a refused naming can be tried again.
TEST(PendingFiles, UnnamedOrHiddenUntilNamedAndNeverReplacing) {
    testsupport::TempDir dir;
    dir.WriteFile("d/taken.txt", "old");
    // The directory descriptor is used for the listing and for every pending-file call.
    const UniqueFd d = OpenDirectory(dir("d"));
    auto listing = [&] {
        std::vector<DirEntry> entries;
        ReadDirectoryAt(d.get(), entries);
        std::set<std::string> names;
        for (const auto& e : entries) names.insert(e.name);
        return names;
    };
    // The file is made unnamed where possible in the first pass, and forced hidden in the second.
    for (const bool hiddenOnly : {false, true}) {
        // "stale" checks that an unnamed file clears the hidden name instead of leaving old
        // contents there.
        std::string hidden = "stale";
        const UniqueFd fd(OpenPendingFile(d.get(), O_RDWR, 0644, "corvtest", hiddenOnly, &hidden));
        ASSERT_TRUE(fd.valid()) << ErrorText(errno).toStdString();
        ASSERT_EQ(::write(fd.get(), "new", 3), 3);
        const std::string name = hiddenOnly ? "b.txt" : "a.txt";
        std::set<std::string> before = listing();
        // The first pass's "a.txt" is left out so both passes compare the same set.
        before.erase("a.txt");
        if (hiddenOnly) {
            // A hidden file's name starts with "." and ends with "." plus the given suffix.
            EXPECT_EQ(hidden.front(), '.');
            EXPECT_TRUE(hidden.ends_with(".corvtest")) << hidden;
            EXPECT_EQ(before, (std::set<std::string>{hidden, "taken.txt"}));
        } else {
            EXPECT_TRUE(hidden.empty());
            EXPECT_EQ(before, (std::set<std::string>{"taken.txt"}));
        }
        // Naming onto an existing name fails with EEXIST and leaves the old file untouched; the
        // next naming then works with the same descriptor.
        EXPECT_EQ(NamePending(fd.get(), d.get(), hidden, "taken.txt"), EEXIST);
        EXPECT_EQ(testsupport::ReadAll(dir("d/taken.txt")), "old");
        EXPECT_EQ(NamePending(fd.get(), d.get(), hidden, name), 0);
        EXPECT_EQ(testsupport::ReadAll(dir(QString::fromStdString("d/" + name))), "new");
    }
    // No hidden name is left behind once both files are named.
    EXPECT_EQ(listing(), (std::set<std::string>{"a.txt", "b.txt", "taken.txt"}));
}
