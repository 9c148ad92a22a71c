#include "app/MainClass.h"
#include "app/OpenRequests.h"
#include "platform/Path.h"
#include "LaunchedApp.h"
#include "TestSupport.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QtEndian>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

QList<QByteArray> FromArgs(std::vector<std::string> args, const std::string& cwd) {
    std::vector<char*> argv{const_cast<char*>("corvalume")};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return openrequests::UrlsFromArguments(int(argv.size() - 1), argv.data(), cwd);
}

int ConnectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, platform::EncodePath(path)->c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True once the other side has closed the connection.
bool ClosedByPeer(int fd) {
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// A first instance listening on a socket in a folder of its own.
struct Listener {
    TempDir run;
    QString socket = run("corvalume.sock");
    OpenRequestChannel channel{socket};
    QSignalSpy received{&channel, &OpenRequestChannel::Received};
    Listener() { EXPECT_EQ(channel.Start({}), OpenRequestChannel::Role::Primary); }
};

// Sends one whole request on a connection of its own; true when it was answered, false
// when the connection was closed without an answer.
bool Served(const QString& socket, const QByteArray& url) {
    const int fd = ConnectTo(socket);
    if (fd < 0) return false;
    const QByteArray request = OpenRequestChannel::Encode({url});
    char ack = 0;
    const bool answered = ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size() &&
                          WaitFor([&] { return ::recv(fd, &ack, 1, MSG_DONTWAIT | MSG_PEEK) == 1 || ClosedByPeer(fd); }) &&
                          ack == 'K';
    ::close(fd);
    return answered;
}

// Paths become absolute file URLs from their bytes; file URLs in any spelling become plain
// normal ones; other URLs pass unchanged.
TEST(OpenRequests, ArgumentsBecomeUrls) {
    struct Case { std::string arg; QByteArray url; };
    const std::vector<Case> cases = {
        {"/srv/data", "file:///srv/data"},
        {"docs/a b.txt", "file:///home/u/docs/a%20b.txt"},
        {"../shared/./x", "file:///home/shared/x"},
        {".", "file:///home/u"},
        {"//srv//data/", "file:///srv/data"},
        {"/..", "file:///"},
        {"notes:2024", "file:///home/u/notes%3A2024"},
        {"file:///tmp/x%20y", "file:///tmp/x%20y"},
        {"FILE:/tmp/x", "file:///tmp/x"},
        {"File:///tmp/top/sub/../x/./y", "file:///tmp/top/x/y"},
        {"https://example.org/a", "https://example.org/a"},
    };
    for (const auto& c : cases) {
        const auto urls = FromArgs({c.arg}, "/home/u");
        ASSERT_EQ(urls.size(), 1) << c.arg;
        EXPECT_EQ(urls[0], c.url) << c.arg;
    }
    EXPECT_TRUE(FromArgs({""}, "/").isEmpty());
}

TEST(OpenRequests, NonUtf8ArgumentSurvives) {
    const auto urls = FromArgs({"/data/caf\xe9"}, "/");
    ASSERT_EQ(urls.size(), 1);
    const auto path = platform::PathFromFileUrl(urls[0]);
    ASSERT_TRUE(path);
    EXPECT_EQ(*platform::EncodePath(*path), std::string("/data/caf\xe9"));
}

TEST(OpenRequests, MessageRoundTripInPieces) {
    const QList<QByteArray> urls{"file:///a", QByteArray(), "file:///%E9"};
    const QByteArray wire = OpenRequestChannel::Encode(urls);
    bool broken = true;
    for (qsizetype n = 0; n < wire.size(); ++n) {
        EXPECT_FALSE(OpenRequestChannel::Decode(wire.left(n), &broken)) << n;
        EXPECT_FALSE(broken) << n;
    }
    const auto decoded = OpenRequestChannel::Decode(wire, &broken);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, urls);
    // One byte at a time, as a slow socket may deliver it.
    OpenRequestChannel::Decoder decoder;
    for (qsizetype n = 0; n + 1 < wire.size(); ++n)
        EXPECT_EQ(decoder.Feed(wire.mid(n, 1)), OpenRequestChannel::Decoder::State::NeedMore) << n;
    EXPECT_EQ(decoder.Feed(wire.right(1) + "trailing"), OpenRequestChannel::Decoder::State::Done);
    EXPECT_EQ(decoder.TakeUrls(), urls);

    EXPECT_FALSE(OpenRequestChannel::Decode("HTTP/1.1 200", &broken));
    EXPECT_TRUE(broken);
    QByteArray huge = OpenRequestChannel::Encode({});
    huge[7] = char(0xff); // a count no launcher sends
    huge[4] = char(0x7f);
    EXPECT_FALSE(OpenRequestChannel::Decode(huge, &broken));
    EXPECT_TRUE(broken);
    // A whole request is at most 64 MiB: a URL that would take it beyond is refused as
    // soon as its length is read.
    constexpr quint32 kLargestUrl = 64 * 1024 * 1024 - 12;
    for (const quint32 length : {kLargestUrl, kLargestUrl + 1}) {
        QByteArray head = OpenRequestChannel::Encode({QByteArray(1, 'x')}).left(12);
        qToBigEndian(length, head.data() + 8);
        EXPECT_FALSE(OpenRequestChannel::Decode(head, &broken));
        EXPECT_EQ(broken, length > kLargestUrl) << length;
    }
}

// A second launch hands its requests to the first and is told to exit; the first keeps
// listening for more.
TEST(OpenRequests, SecondLaunchForwardsToTheFirst) {
    Listener first;

    for (const QList<QByteArray>& urls : {QList<QByteArray>{"file:///srv/a", "file:///srv/b"}, QList<QByteArray>{}}) {
        // The second launch blocks while it waits for the answer, as a real one does.
        std::atomic<int> role{-1};
        std::thread second([&] {
            OpenRequestChannel channel(first.socket);
            role = int(channel.Start(urls));
        });
        const bool done = WaitFor([&] { return role >= 0; });
        second.join();
        ASSERT_TRUE(done);
        EXPECT_EQ(role, int(OpenRequestChannel::Role::Forwarded));
        ASSERT_TRUE(WaitFor([&] { return !first.received.isEmpty(); }));
        EXPECT_EQ(first.received.takeFirst().at(0).value<QList<QByteArray>>(), urls);
    }
}

// Peers that connect and never finish a request do not pile up: beyond 16 at once a
// connection is closed at once, and the slots come free when they go.
TEST(OpenRequests, IdleAndSurplusConnectionsAreClosed) {
    Listener first;
    std::vector<int> idle;
    {
        testsupport::ScopedTimingScale slow(1000);  // nothing times out in this part
        for (int i = 0; i < 16; ++i) {
            idle.push_back(ConnectTo(first.socket));
            ASSERT_GE(idle.back(), 0);
            ASSERT_EQ(::send(idle.back(), "CRV", 3, MSG_NOSIGNAL), 3);  // a request's first bytes only
        }
        const int surplus = ConnectTo(first.socket);
        ASSERT_GE(surplus, 0);
        EXPECT_TRUE(WaitFor([&] { return ClosedByPeer(surplus); }, 5000)) << "the 17th is closed at once";
        ::close(surplus);
        for (int fd : idle) EXPECT_FALSE(ClosedByPeer(fd));
        for (int fd : idle) ::close(fd);
    }
    // The slots come free as the server sees the peers go, and a whole request is served again.
    EXPECT_TRUE(WaitFor([&] { return Served(first.socket, "file:///srv/a"); }));
    ASSERT_EQ(first.received.size(), 1);
    EXPECT_EQ(first.received.takeFirst().at(0).value<QList<QByteArray>>(), QList<QByteArray>{"file:///srv/a"});
}

// A peer that starts a request and stops is kept while its time runs and closed when it is
// up. A whole request served after it shows it was taken in, not turned away.
TEST(OpenRequests, UnfinishedRequestIsClosedWhenItsTimeIsUp) {
    Listener first;
    testsupport::ScopedTimingScale scaled(0.4);
    ASSERT_TRUE(Served(first.socket, "file:///srv/a"));
    const int slowPeer = ConnectTo(first.socket);
    ASSERT_GE(slowPeer, 0);
    ASSERT_EQ(::send(slowPeer, "CRV", 3, MSG_NOSIGNAL), 3);
    ASSERT_TRUE(Served(first.socket, "file:///srv/b"));
    EXPECT_FALSE(ClosedByPeer(slowPeer)) << "open while its time runs";
    EXPECT_TRUE(WaitFor([&] { return ClosedByPeer(slowPeer); }, 30000)) << "closed when its time is up";
    ::close(slowPeer);
    EXPECT_EQ(first.received.size(), 2);
}

// The longest list a request may hold is served whole, one more URL is refused, and
// decoding looks at each byte about once however the request is split into reads.
TEST(OpenRequests, LongRequestIsDecodedOnce) {
    Listener first;
    QList<QByteArray> urls;
    for (int i = 0; i < 100000; ++i)
        urls << "file:///home/u/Pictures/2024/Summer%20holiday/IMG_" + QByteArray::number(i).rightJustified(6, '0') + ".jpeg";
    for (const bool oneTooMany : {false, true}) {
        if (oneTooMany) urls << "file:///srv/one-more";
        const QByteArray request = OpenRequestChannel::Encode(urls);
        const qint64 decodedBefore = OpenRequestChannel::DecodedBytes();
        const int fd = ConnectTo(first.socket);
        ASSERT_GE(fd, 0);
        // A launch writes as fast as the socket takes it, while this thread serves it.
        std::atomic<bool> sent{false};
        std::thread writer([&] {
            for (qsizetype off = 0; off < request.size();) {
                const ssize_t n = ::send(fd, request.constData() + off, size_t(request.size() - off), MSG_NOSIGNAL);
                if (n <= 0) break;
                off += n;
            }
            sent = true;
        });
        const bool done = WaitFor([&] { return sent && (!first.received.isEmpty() || ClosedByPeer(fd)); }, 60000);
        writer.join();
        ::close(fd);
        ASSERT_TRUE(done) << oneTooMany;
        if (oneTooMany) {
            EXPECT_TRUE(first.received.isEmpty());
            continue;
        }
        ASSERT_EQ(first.received.size(), 1);
        EXPECT_EQ(first.received.takeFirst().at(0).value<QList<QByteArray>>(), urls);
        EXPECT_LE(OpenRequestChannel::DecodedBytes() - decodedBefore, 2 * request.size());
    }
}

// A request may grow to 64 MiB in all, however its URLs are sized: three of about 30 MiB
// each, written one after the other, are read until the third's length takes the whole
// past the bound, and the connection is then closed with nothing received.
TEST(OpenRequests, ARequestPastTheBoundInAllIsClosedUnread) {
    Listener first;
    constexpr qsizetype kUrlBytes = 30 * 1024 * 1024;
    const QByteArray url = "file:///" + QByteArray(kUrlBytes - 8, 'x');
    const qint64 decodedBefore = OpenRequestChannel::DecodedBytes();
    const int fd = ConnectTo(first.socket);
    ASSERT_GE(fd, 0);
    std::atomic<bool> done{false};
    std::atomic<qint64> urlsWritten{0};
    std::thread writer([&] {
        QByteArray head(8, '\0');
        std::memcpy(head.data(), "CRV1", 4);
        qToBigEndian(quint32(3), head.data() + 4);
        auto sendAll = [fd](const char* p, qsizetype n) {
            while (n > 0) {
                const ssize_t sent = ::send(fd, p, size_t(n), MSG_NOSIGNAL);
                if (sent <= 0) return false;
                p += sent;
                n -= sent;
            }
            return true;
        };
        bool ok = sendAll(head.constData(), head.size());
        for (int i = 0; ok && i < 3; ++i) {
            char length[4];
            qToBigEndian(quint32(url.size()), length);
            ok = sendAll(length, 4) && sendAll(url.constData(), url.size());
            if (ok) ++urlsWritten;
        }
        done = true;
    });
    // Closed, or (were the bound not kept) answered.
    const bool ended = WaitFor([&] {
        char c;
        return done && (ClosedByPeer(fd) || ::recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) == 1);
    }, 120000);
    writer.join();
    char answer = 0;
    EXPECT_LE(::recv(fd, &answer, 1, MSG_DONTWAIT), 0) << "no answer";
    ::close(fd);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(first.received.isEmpty());
    EXPECT_EQ(urlsWritten, 2) << "the first two URLs were taken in, the third was not";
    const qint64 decoded = OpenRequestChannel::DecodedBytes() - decodedBefore;
    EXPECT_GE(decoded, 2 * kUrlBytes);
    EXPECT_LE(decoded, 64 * 1024 * 1024);
}

// One request per connection: a second request and junk written with the first in one
// piece are never read as another request; the peer gets one answer and is let go.
TEST(OpenRequests, BytesAfterAWholeRequestStartNoOther) {
    Listener first;
    const int fd = ConnectTo(first.socket);
    ASSERT_GE(fd, 0);
    const QByteArray piece = OpenRequestChannel::Encode({"file:///srv/a"}) + OpenRequestChannel::Encode({"file:///srv/b"}) +
                             QByteArray("junk\0\xff", 6);
    ASSERT_EQ(::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL), piece.size());
    char answer = 0;
    ASSERT_TRUE(WaitFor([&] { return ::recv(fd, &answer, 1, MSG_DONTWAIT) == 1; }));
    EXPECT_EQ(answer, 'K');
    EXPECT_TRUE(WaitFor([&] { return ClosedByPeer(fd); })) << "one answer, then the connection ends";
    ::close(fd);
    // A request served on a new connection afterwards is the second and last one seen.
    ASSERT_TRUE(Served(first.socket, "file:///srv/c"));
    ASSERT_EQ(first.received.size(), 2);
    EXPECT_EQ(first.received.at(0).at(0).value<QList<QByteArray>>(), QList<QByteArray>{"file:///srv/a"});
    EXPECT_EQ(first.received.at(1).at(0).value<QList<QByteArray>>(), QList<QByteArray>{"file:///srv/c"});
}

// Every byte of the magic counts: one that differs at any place after the first is refused
// at once, without an answer, and nothing is received.
TEST(OpenRequests, AMagicThatDiffersAfterItsFirstByteIsRefused) {
    Listener first;
    for (int at = 1; at < 4; ++at) {
        SCOPED_TRACE(at);
        QByteArray request = OpenRequestChannel::Encode({"file:///srv/a"});
        request[at] = 'X';
        const int fd = ConnectTo(first.socket);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
        EXPECT_TRUE(WaitFor([&] { return ClosedByPeer(fd); }));
        char answer = 0;
        EXPECT_LE(::recv(fd, &answer, 1, MSG_DONTWAIT), 0) << "no answer";
        ::close(fd);
    }
    ASSERT_TRUE(Served(first.socket, "file:///srv/b"));
    ASSERT_EQ(first.received.size(), 1);
    EXPECT_EQ(first.received.at(0).at(0).value<QList<QByteArray>>(), QList<QByteArray>{"file:///srv/b"});
}

// A folder named with "." and ".." in a request from another launch opens as its plain
// path: the pane's folder and its path bar show no dots.
TEST(OpenRequests, ARequestedFolderOpensNormalised) {
    TempDir dir;
    dir.MakeDir("start");
    const QString tree = dir.MakeDir("a/tree");
    launched::Launched l(dir("start"));
    Listener first;
    MainClass::FollowOpenRequests(first.channel, l.app);
    const QByteArray url = "file://" + QUrl::toPercentEncoding(dir("a/../a/./tree"), "/");
    ASSERT_TRUE(Served(first.socket, url));
    ASSERT_TRUE(WaitFor([&] { return l.View().LeftFolder() != dir("start"); }));
    EXPECT_EQ(l.View().LeftFolder(), tree);
    QList<QPushButton*> crumbs;
    for (QPushButton* b : l.View().PathBar->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        if (b->isVisible()) crumbs << b;
    std::sort(crumbs.begin(), crumbs.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    QStringList texts;
    for (QPushButton* b : crumbs) texts << b->text();
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts.mid(texts.size() - 2), (QStringList{"a", "tree"})) << texts.join(" / ").toStdString();
    EXPECT_FALSE(texts.contains(".") || texts.contains("..")) << texts.join(" / ").toStdString();
}

// A socket file left behind by a crashed instance does not stop the next one.
TEST(OpenRequests, StaleSocketIsReplaced) {
    TempDir run;
    const QString socket = run("corvalume.sock");
    const std::string bytes = *platform::EncodePath(socket);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, bytes.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(platform::Exists(socket));
    OpenRequestChannel channel(socket);
    EXPECT_EQ(channel.Start({}), OpenRequestChannel::Role::Primary);
}

// Only the user may connect: the socket is made with user-only access before it can be
// found under its name, and the listener takes it and its open connections away when it
// stops.
TEST(OpenRequests, TheSocketIsTheUsersOnlyAndGoesWithTheListener) {
    testsupport::ScopedTimingScale slow(1000);  // no connection times out here
    std::optional<Listener> first(std::in_place);
    const QString socket = first->socket;
    const auto st = platform::Stat(socket, false);
    ASSERT_TRUE(st);
    EXPECT_TRUE(S_ISSOCK(st->mode));
    EXPECT_EQ(st->mode & 077, 0u) << std::oct << st->mode;
    EXPECT_EQ(testsupport::SortedEntryNames(first->run.Path()), (QStringList{"corvalume.sock", "corvalume.sock.lock"})) << "nothing else left in the folder";
    const int idle = ConnectTo(socket);
    ASSERT_GE(idle, 0);
    ASSERT_EQ(::send(idle, "CRV", 3, MSG_NOSIGNAL), 3);
    // Taken in: the listener watches the connection as well as its socket.
    ASSERT_TRUE(WaitFor([&] { return first->channel.findChildren<QSocketNotifier*>().size() == 2; }));
    first->channel.Stop();
    EXPECT_FALSE(platform::Exists(socket));
    EXPECT_TRUE(WaitFor([&] { return ClosedByPeer(idle); })) << "open connections end with the listener";
    ::close(idle);
    OpenRequestChannel second(socket);
    EXPECT_EQ(second.Start({}), OpenRequestChannel::Role::Primary);
}

TEST(OpenRequests, WithoutRuntimeFolderEachLaunchRunsAlone) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(OpenRequestChannel::DefaultSocketPath().isEmpty());
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(OpenRequestChannel::DefaultSocketPath().isEmpty());
    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    EXPECT_TRUE(OpenRequestChannel::DefaultSocketPath().isEmpty());
    OpenRequestChannel channel(OpenRequestChannel::DefaultSocketPath());
    EXPECT_EQ(channel.Start({"file:///x"}), OpenRequestChannel::Role::Alone);
    ::setenv("XDG_RUNTIME_DIR", saved.constData(), 1);
}

} // namespace
