/*
 * Tests the settings store end to end. Each setter writes the file before it returns, and a value
 * that has not changed is not written again. Keys holding paths and values with non-UTF-8 bytes
 * round-trip through the file. A path that is not a regular file keeps values in memory and gives
 * one warning. Two tests hold the INI text to QSettings in both directions: QSettings reads what
 * IniText writes, and ParseIniText must agree with QSettings on the same bytes, whether QSettings
 * wrote them, they were edited by hand, or they are random. Every store in a test opens the same
 * path under its own TempDir, so a later store sees only what reached the disk.
 */
#include "platform/UserDefaults.h"
#include "platform/IniText.h"
#include "platform/Modal.h"
#include "platform/Path.h"

#include "TestSupport.h"

#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <random>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {
// Returns the same path on every call for one dir, so each store made in a test shares one file.
QString Fresh(const testsupport::TempDir& dir) { return dir(QStringLiteral("cfg/Corvalume.conf")); }
// Dereferences the Stat result unchecked, so callers only pass paths that exist.
platform::FileTime MTime(const QString& path) { return Stat(path)->mtime; }
}

TEST(UserDefaults, EveryWriteIsOnDiskBeforeTheSetterReturns) {
    testsupport::TempDir dir;
    UserDefaults store(Fresh(dir));
    store.SetString(QStringLiteral("LastFolder"), QStringLiteral("/home/me"));
    store.SetBool(QStringLiteral("DualPane"), true);
    store.SetInt(QStringLiteral("FilterDate"), 7);
    store.SetFloat(QStringLiteral("PaneSplitRatio"), 0.25f);
    // A second store reading the same file sees everything: nothing waits in memory.
    UserDefaults reader(Fresh(dir));
    EXPECT_EQ(reader.String(QStringLiteral("LastFolder")), QStringLiteral("/home/me"));
    EXPECT_TRUE(reader.Bool(QStringLiteral("DualPane")));
    EXPECT_EQ(reader.Int(QStringLiteral("FilterDate")), 7);
    EXPECT_FLOAT_EQ(reader.Float(QStringLiteral("PaneSplitRatio")), 0.25f);
    EXPECT_FALSE(reader.String(QStringLiteral("Missing")).has_value());
    EXPECT_FALSE(reader.Contains(QStringLiteral("Missing")));
    // A missing key gives the default passed in, here true.
    EXPECT_TRUE(reader.Bool(QStringLiteral("Missing"), true));
}

TEST(UserDefaults, PathKeysAndNonUtf8ValuesRoundTrip) {
    testsupport::TempDir dir;
    // The path mixes bytes that are not UTF-8 with the format's own separators, quotes and
    // backslash, so both the key and the value must be escaped on write and undone on read.
    const QString odd = DecodePath(std::string("/data/caf\xe9/\xff\\x,y=z;\"q\""));
    {
        UserDefaults store(Fresh(dir));
        store.SetString(QStringLiteral("ColumnLayout:") + odd, QStringLiteral("name=200"));
        store.SetString(QStringLiteral("ColumnLayout:/a/b"), QStringLiteral("size=80"));
        store.SetString(QStringLiteral("LastFolder"), odd);
        store.SetString(QStringLiteral("Bookmarks"), QStringLiteral("/a,b\n/c"));
    }
    // The first store is gone before this one opens, so every value read here came from the file.
    UserDefaults store(Fresh(dir));
    EXPECT_EQ(store.String(QStringLiteral("ColumnLayout:") + odd), QStringLiteral("name=200"));
    EXPECT_EQ(store.String(QStringLiteral("ColumnLayout:/a/b")), QStringLiteral("size=80"));
    EXPECT_FALSE(store.Contains(QStringLiteral("ColumnLayout:/a")));   // "/" made no groups
    EXPECT_EQ(store.String(QStringLiteral("LastFolder")), odd);
    EXPECT_EQ(store.String(QStringLiteral("Bookmarks")), QStringLiteral("/a,b\n/c"));
}

TEST(UserDefaults, UnchangedValuesAreNotRewritten) {
    testsupport::TempDir dir;
    UserDefaults store(Fresh(dir));
    store.SetString(QStringLiteral("FilterSearch"), QStringLiteral("abc"));
    store.SetBool(QStringLiteral("ShowHiddenFiles"), false);
    // Sets a known modification time, so any rewrite is seen as a change of time.
    testsupport::SetMTime(Fresh(dir), 1000);
    store.SetString(QStringLiteral("FilterSearch"), QStringLiteral("abc"));
    store.SetBool(QStringLiteral("ShowHiddenFiles"), false);
    EXPECT_EQ(MTime(Fresh(dir)), (platform::FileTime{1000, 0}));
    store.SetString(QStringLiteral("FilterSearch"), QStringLiteral("abcd"));
    // A different value must be written, so the time moves off 1000.
    EXPECT_NE(MTime(Fresh(dir)), (platform::FileTime{1000, 0}));
}

TEST(UserDefaults, StandardStoreLivesInTheXdgConfigFolder) {
    // Builds the expected path from XDG_CONFIG_HOME, which the test run must have set because
    // getenv's result goes straight into std::string.
    const QString expected = DecodePath(std::string(std::getenv("XDG_CONFIG_HOME"))) + QStringLiteral("/Corvalume/Corvalume.conf");
    EXPECT_EQ(UserDefaults::DefaultFilePath(), expected);
}

// Anything but a regular file at the settings path: defaults in memory for the run, that
// path never written, one warning naming it and why. A watchdog opens the FIFO's other end
// after a while, so a store that blocked on it would fail here instead of hanging.
TEST(UserDefaults, OnlyARegularFileIsUsed) {
    testsupport::TempDir dir;
    const QString fifo = dir(QStringLiteral("cfg/fifo.conf"));
    dir.MakeDir(QStringLiteral("cfg"));
    // A FIFO at the settings path would block a plain open for reading until a writer appears.
    ASSERT_EQ(::mkfifo(EncodePath(fifo)->c_str(), 0600), 0);
    const QString folder = dir.MakeDir(QStringLiteral("cfg/folder.conf"));
    struct Case { QString path; QString reason; };
    for (const Case& c : {Case{fifo, QStringLiteral("It is a named pipe (FIFO), not a regular file.")},
                          Case{folder, QStringLiteral("It is a folder, not a regular file.")}}) {
        SCOPED_TRACE(c.path.toStdString());
        // done says the constructor has returned, and watchdogFired records that the watchdog had
        // to free a blocked open.
        std::atomic<bool> done{false}, watchdogFired{false};
        std::thread watchdog([&] {
            // Waits up to 100 steps of 50 ms, about five seconds, and stops early once done is
            // set.
            for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (done) return;
            watchdogFired = true;
            // Opening the write end frees a reader stuck opening the FIFO, and the descriptor is
            // closed at once.
            const int fd = ::open(EncodePath(fifo)->c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        });
        {
            UserDefaults store(c.path);
            // Set before join, so the watchdog leaves its loop within one 50 ms step.
            done = true;
            watchdog.join();
            EXPECT_FALSE(watchdogFired) << "opening the store blocked";
            EXPECT_EQ(store.UnusableReason(), c.reason);
            EXPECT_FALSE(store.Contains(QStringLiteral("ShowSidebar")));
            // The values only go into memory, and the Stat after the block checks that the path
            // was not replaced by a file.
            store.SetBool(QStringLiteral("ShowSidebar"), false);
            store.SetString(QStringLiteral("LastFolder"), QStringLiteral("/srv"));
            EXPECT_TRUE(store.Contains(QStringLiteral("ShowSidebar")));
            EXPECT_FALSE(store.Bool(QStringLiteral("ShowSidebar"), true)) << "kept in memory for the run";
            EXPECT_EQ(store.String(QStringLiteral("LastFolder")), QStringLiteral("/srv"));

            QStringList alerts;
            // Answers each modal dialog in place of the user, recording the alert's message,
            // details, buttons and style as one line and pressing the first button.
            testsupport::ScopedModalResponder answer([&](QDialog& d) {
                auto& alert = dynamic_cast<ModalAlert&>(d);
                alerts << alert.MessageText() + QStringLiteral(" | ") + alert.InformativeText() + QStringLiteral(" | ") +
                              alert.ButtonTitles().join(u',') + QStringLiteral(" | ") + QString::number(alert.Style());
                return kFirstButtonReturn;
            });
            store.WarnIfUnusable();
            // The alert may be shown later than WarnIfUnusable returns, so the test waits for it.
            // The extra 20 ms lets a second alert arrive, which the exact comparison below would
            // then catch.
            ASSERT_TRUE(testsupport::WaitFor([&] { return !alerts.isEmpty(); }));
            QTest::qWait(20);
            // One alert is expected, with the path and the reason on separate lines, a single OK
            // button and style 0.
            EXPECT_EQ(alerts, QStringList({QStringLiteral("Corvalume can't use its settings file | ") + c.path + u'\n' + c.reason +
                                           QStringLiteral(" | OK | 0")}));
        }
        const auto st = Stat(c.path, false);
        ASSERT_TRUE(st);
        EXPECT_FALSE(st->isRegular) << "the path is left as it was";
    }
    EXPECT_TRUE(UserDefaults(Fresh(dir)).UnusableReason().isEmpty()) << "a file that does not exist yet is fine";
}

// The file we write is QSettings' INI: every kind of value the store holds reads back in
// QSettings as it was written, keys and values with every character that needs escaping.
TEST(UserDefaults, TheFileReadsBackInQSettings) {
    testsupport::TempDir dir;
    QVariantMap values;
    // The texts cover empty and space-padded values, separators, control characters, NUL, a
    // leading '@', non-ASCII characters and '%', which the format gives meanings of its own.
    const QStringList texts = {
        "", " lead", "trail ", "a,b", "x=y;z", "quote\"back\\slash", "line\nbreak\ttab\rcr", QString("nul") + QChar(0) + "1f",
        "bell\a\b\f\v", QString(QChar(0x1F)) + "9", "@at", "@@two", "caf\u00e9 \u65e5\u672c \U0001F600", "del\x7f",
        "100%", "ColumnLayout:%2Fa", "size:80,date:140",
    };
    int n = 0;
    // Names the keys text0, text1 and so on, in the list's order.
    for (const QString& t : texts) values.insert(QStringLiteral("text%1").arg(n++), t);
    values.insert("key with spaces/and slash:%=;", "v");
    values.insert("flag", true);
    values.insert("count", -42);
    values.insert("ratio", 0.15);
    // The length 12 also counts the literal's closing NUL, so the value both starts and ends with
    // a zero byte.
    values.insert("bytes", QByteArray("\x00\x01\xff\xe9(x),\"\\9", 12));
    values.insert("empty bytes", QByteArray(""));
    const QString path = dir.WriteFile("written.conf", platform::IniText(values));
    QSettings read(path, QSettings::IniFormat);
    // An equal key count shows that no value split into extra keys and none was lost.
    EXPECT_EQ(read.allKeys().size(), values.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QVariant back = read.value(it.key());
        // Byte arrays must come back typed, and everything else comes back as a string. Bool, int
        // and double are therefore compared through toString.
        if (it.value().typeId() == QMetaType::QByteArray) {
            EXPECT_EQ(back.typeId(), QMetaType::QByteArray);
            EXPECT_EQ(back.toByteArray(), it.value().toByteArray());
        } else {
            EXPECT_EQ(back.typeId(), QMetaType::QString);
            EXPECT_EQ(back.toString(), it.value().toString());
        }
    }
}

// We read the file ourselves (QSettings opens only UTF-8 paths): every text reads as QSettings
// reads it. Files QSettings wrote with every kind of value, hand-edited ones, and texts of
// the characters that matter to the format in random order.
TEST(UserDefaults, TheFileReadsAsQSettingsReadsIt) {
    testsupport::TempDir dir;
    std::vector<QByteArray> texts;
    {
        // QSettings writes this file itself, with lists, typed lists, geometry, a date-time, a
        // non-ASCII key inside a group and a real group named General.
        QSettings written(dir("qsettings.conf"), QSettings::IniFormat);
        written.setValue("plain", "text");
        written.setValue("spaces", "  both ends  ");
        written.setValue("list", QStringList{"a", "b c", "", "@at", "x,y"});
        written.setValue("one", QStringList{"only"});
        written.setValue("typed", QVariantList{1, "two", QByteArray("3")});
        written.setValue("flag", true);
        written.setValue("count", -42);
        written.setValue("ratio", 0.15);
        written.setValue("bytes", QByteArray("\x00\x01\xff(x),\"\\", 9));
        written.setValue("rect", QRect(1, 2, 3, 4));
        written.setValue("size", QSize(5, 6));
        written.setValue("point", QPoint(-7, 8));
        written.setValue("when", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC));
        written.setValue(QString::fromUtf8("caf\xc3\xa9 \xe6\x97\xa5/sub key"), QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"));
        written.setValue("General/inner", "a section named General");
        written.setValue("Group/deeper/key", "x=y;z");
        // Flushes to disk so that the raw bytes below include every value.
        written.sync();
    }
    // Reads at most 1 MiB and uses an empty text if the read fails.
    texts.push_back(ReadFileHead(dir("qsettings.conf"), 1 << 20).value_or(QByteArray()));
    QVariantMap ours;
    int n = 0;
    for (const QString& t : {QString(" lead"), QString("trail "), QString("a,b"), QString("quote\"back\\slash"), QString("line\nbreak\ttab"),
                             QString("nul") + QChar(0) + "1f", QString("@at"), QString::fromUtf8("caf\xc3\xa9")})
        ours.insert(QStringLiteral("text%1").arg(n++), t);
    ours.insert("bytes", QByteArray("\x00\xff\xe9(x),9", 8));
    // The store's own writer output must also parse the same way in both readers.
    texts.push_back(IniText(ours));
    // The hand-written texts cover a byte-order mark with CRLF lines, comments, section-name case
    // and escapes, an unclosed section, quoting, line continuation, backslash escapes, '@' forms
    // and lines without '='.
    for (const char* t : {
             "\xef\xbb\xbf[General]\r\nkey=value\r\n;comment=ignored\r\n  spaced key  =  spaced value  \r\n",
             "[general]\na=1\n[Other]\nb=2\n[%General]\nc=3\n[sect%20ion]\nd=4\n[unclosed\ne=5\n",
             "a=\"quoted ; and = and , inside\" ; a comment\nb=one\\\ntwo\nc=\"multi\nline\"\n",
             "a=\\x41\\x42z\\101\\x\\q\\\nb=@@twice\nc=@Invalid()\nd=@ByteArray(\\xff\\0)\ne=x,@@y, z \n",
             "no equals here\n=empty key\nk%U65E5ey=%41\nback\\\\slash\\key=v\nk=\\x20\n",
         })
        texts.push_back(t);
    // The format's own characters in random order, NUL among them.
    static const char kAlphabet[] = "=;,\"\\\n\r\t %[]@xU0aZ(\xc3\xa9\xff";
    // sizeof counts the closing NUL, so NUL is one of the bytes drawn.
    const QByteArray alphabet(kAlphabet, sizeof kAlphabet);
    // A fixed seed gives the same texts on every run, so a failure repeats.
    std::mt19937 random(20240229);
    for (int i = 0; i < 400; ++i) {
        QByteArray t;
        // Lengths run from 0 to 59 bytes.
        const int length = int(random() % 60);
        for (int k = 0; k < length; ++k) t += alphabet[int(random() % alphabet.size())];
        texts.push_back(t);
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        // Traces the text in hex, so a failing random case can be rebuilt byte for byte.
        SCOPED_TRACE(texts[i].toHex(' ').toStdString());
        // A path of its own each time: QSettings keeps what it read of a path.
        const QString path = dir.WriteFile(QStringLiteral("case%1.conf").arg(i), texts[i]);
        const QSettings settings(path, QSettings::IniFormat);
        // Keys QSettings cannot look up (empty, or with empty groups) are left out: the store
        // never asks for them.
        const auto askable = [](const QString& key) {
            return !key.isEmpty() && !key.contains(QLatin1String("//")) && !key.startsWith(u'/') && !key.endsWith(u'/');
        };
        QVariantMap expected, parsed;
        for (const QString& key : settings.allKeys())
            if (askable(key)) expected.insert(key, settings.value(key));
        // Parses the raw bytes, with no path involved, and filters with the same rule as
        // QSettings' keys.
        const QVariantMap all = ParseIniText(texts[i]);
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            if (askable(it.key())) parsed.insert(it.key(), it.value());
        EXPECT_EQ(parsed.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QVariant got = parsed.value(it.key());
            // Types must match as well as values, so a list or byte array cannot come back as
            // plain text.
            EXPECT_EQ(got.typeId(), it.value().typeId()) << it.key().toStdString();
            EXPECT_TRUE(got == it.value()) << it.key().toStdString() << ": " << got.toString().toStdString() << " | "
                                           << it.value().toString().toStdString();
        }
    }
}

// Two instances on one file (no runtime folder: each runs alone) keep each other's changes.
TEST(UserDefaults, StoresOnOneFileKeepEachOthersChanges) {
    testsupport::TempDir dir;
    // Both stores open before either one writes, so each save has to merge with the file rather
    // than write back its own stale view.
    UserDefaults first(Fresh(dir));
    UserDefaults second(Fresh(dir));
    first.SetString(QStringLiteral("LastFolder"), QStringLiteral("/a"));
    second.SetBool(QStringLiteral("DualPane"), true);
    first.SetInt(QStringLiteral("FilterDate"), 3);
    UserDefaults reader(Fresh(dir));
    EXPECT_EQ(reader.String(QStringLiteral("LastFolder")), QStringLiteral("/a"));
    EXPECT_TRUE(reader.Bool(QStringLiteral("DualPane")));
    EXPECT_EQ(reader.Int(QStringLiteral("FilterDate")), 3);
    EXPECT_TRUE(first.Bool(QStringLiteral("DualPane"))) << "the first saw the second's change when it saved";
}

// A settings path that is a link to a file elsewhere (kept with one's dotfiles) stays a
// link: saving replaces the file it points to.
TEST(UserDefaults, ALinkedFileStaysLinked) {
    testsupport::TempDir dir;
    const QString real = dir.WriteFile(QStringLiteral("dotfiles/corvalume.conf"));
    dir.MakeDir(QStringLiteral("cfg"));
    dir.Symlink(real, QStringLiteral("cfg/Corvalume.conf"));
    // The temporary store is destroyed at the end of this statement, after its write.
    UserDefaults(Fresh(dir)).SetString(QStringLiteral("LastFolder"), QStringLiteral("/linked"));
    const auto st = Stat(Fresh(dir), false);
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->isSymlink) << "still a link";
    // Reading the link's target directly shows the value went into the file it points to.
    EXPECT_EQ(UserDefaults(real).String(QStringLiteral("LastFolder")), QStringLiteral("/linked"));
    // Only the target remains, so the save removed or renamed any temporary file it wrote next to
    // it.
    EXPECT_EQ(testsupport::SortedEntryNames(dir(QStringLiteral("dotfiles"))), QStringList{"corvalume.conf"}) << "no temporary left";
}
