#include "app/OpenRequests.h"

#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Timing.h"

#include <QDataStream>
#include <QIODevice>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// A running instance answers at once; these only bound a hung one.
constexpr int kConnectTimeoutMs = 2000;
constexpr int kAnswerTimeoutMs = 5000;
// Bounds on what a peer may send: enough for any file list a launcher passes.
constexpr quint32 kMaxUrls = 100000;
constexpr qsizetype kMaxMessageBytes = 64 * 1024 * 1024;
constexpr char kMagic[4] = {'C', 'R', 'V', '1'};
constexpr char kAck = 'K';
// Launches hand over at once; more at the same time than this are not launches.
constexpr int kMaxConnections = 16;
qint64 g_decodedBytes = 0;

bool IsUrlArgument(std::string_view a) {
    // scheme ":" ... where the scheme is letters, digits, "+", "-", "." after a letter.
    const size_t colon = a.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(a[0]))) return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = a[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    const std::string_view scheme = a.substr(0, colon);
    const bool isFile = scheme.size() == 4 && std::tolower(static_cast<unsigned char>(scheme[0])) == 'f' &&
                        std::tolower(static_cast<unsigned char>(scheme[1])) == 'i' &&
                        std::tolower(static_cast<unsigned char>(scheme[2])) == 'l' &&
                        std::tolower(static_cast<unsigned char>(scheme[3])) == 'e';
    // "notes:2024" is a file name; "https://..." and "file:/..." are URLs.
    return isFile || a.substr(colon, 3) == "://";
}

bool PeerIsUs(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

std::optional<sockaddr_un> SocketAddress(const std::string& path) {
    sockaddr_un addr{};
    if (path.empty() || path.size() >= sizeof addr.sun_path) return std::nullopt;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

void SetTimeout(int fd, int option, int ms) {
    const timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// A connection to a listening instance; invalid when nobody answers within the time-out
// (a connect to a full backlog waits up to the send time-out).
platform::UniqueFd ConnectTo(const sockaddr_un& addr) {
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return {};
    SetTimeout(fd.get(), SO_SNDTIMEO, kConnectTimeoutMs);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return {};
    return fd;
}

// Writes the request and waits for the acknowledgement; each step gives up after the answer
// time-out without progress.
bool Handover(int fd, const QByteArray& request) {
    SetTimeout(fd, SO_SNDTIMEO, kAnswerTimeoutMs);
    SetTimeout(fd, SO_RCVTIMEO, kAnswerTimeoutMs);
    for (qsizetype off = 0; off < request.size();) {
        const ssize_t n = ::send(fd, request.constData() + off, size_t(request.size() - off), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += n;
    }
    char answer = 0;
    ssize_t n;
    while ((n = ::recv(fd, &answer, 1, 0)) < 0 && errno == EINTR) {}
    return n == 1 && answer == kAck;
}

// One accepted peer: reads its request as it arrives, answers it once and is gone.
class Connection : public QObject {
public:
    using Done = std::function<void(QList<QByteArray>)>;
    Connection(int fd, Done done, QObject* parent) : QObject(parent), fd_(fd), done_(std::move(done)) {
        readable_ = new QSocketNotifier(fd_.get(), QSocketNotifier::Read, this);
        connect(readable_, &QSocketNotifier::activated, this, &Connection::Read);
        // A peer that never finishes its request would hold a descriptor for ever.
        auto* deadline = new QTimer(this);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this, [this] {
            platform::Log(QStringLiteral("Open request not completed in time; connection closed"));
            Close();
        });
        deadline->start(platform::timing::Ms(platform::timing::kOpenRequestTimeout));
        deadline_ = deadline;
    }

    // Closed at once, gone on the next turn of the event loop.
    void Close() {
        if (!fd_.valid()) return;
        readable_->setEnabled(false);
        fd_.reset();
        deleteLater();
    }

private:
    void Read() {
        // Level-triggered: what is left after this much is read on the next turn of the loop,
        // so a long request never holds the main thread for long.
        constexpr qsizetype kPerTurn = 1024 * 1024;
        char buf[64 * 1024];
        for (qsizetype taken = 0; fd_.valid() && taken < kPerTurn;) {
            const ssize_t n = ::recv(fd_.get(), buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) return Close();  // gone before its request was whole
            taken += n;
            const Decoder::State state = decoder_.Feed(QByteArrayView(buf, n));
            if (state == Decoder::State::Broken) return Close();
            if (state == Decoder::State::Done) return Answer();
        }
    }
    // Anything after a whole request is not read: the request is answered once.
    void Answer() {
        deadline_->stop();
        ::send(fd_.get(), &kAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        // Whatever the receiver does (stop the listener too), nothing here is touched after it.
        Done done = std::move(done_);
        QList<QByteArray> urls = decoder_.TakeUrls();
        Close();
        done(std::move(urls));
    }

    using Decoder = OpenRequestChannel::Decoder;
    platform::UniqueFd fd_;
    Done done_;
    QSocketNotifier* readable_ = nullptr;
    QTimer* deadline_ = nullptr;
    Decoder decoder_;
};

} // namespace

namespace openrequests {

std::string CurrentDirectory() {
    std::string buf(4096, '\0');
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return "/";
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

QList<QByteArray> UrlsFromArguments(int argc, char** argv, const std::string& cwd) {
    QList<QByteArray> urls;
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string_view a(argv[i]);
        if (a.empty()) continue;
        if (IsUrlArgument(a)) {
            const QByteArray url(a.data(), qsizetype(a.size()));
            // A file URL in any spelling ("FILE:/x/./y") goes on as one plain, normal file URL.
            const std::optional<QString> path = platform::NormalPathFromFileUrl(url);
            urls << (path ? platform::FileUrlBytesFromPath(*path) : url);
            continue;
        }
        urls << platform::FileUrlBytesFromPath(platform::LexicallyNormalPath(platform::DecodePath(a), platform::DecodePath(cwd)));
    }
    return urls;
}

} // namespace openrequests

QString OpenRequestChannel::DefaultSocketPath() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || dir[0] != '/') return {};
    struct stat st{};
    // The runtime folder is the user's own; anything else is not a place for our socket.
    if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {};
    const QString path = platform::JoinPath(platform::DecodePath(std::string_view(dir)), QStringLiteral("corvalume.sock"));
    return path;
}

OpenRequestChannel::OpenRequestChannel(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

OpenRequestChannel::~OpenRequestChannel() { Stop(); }

OpenRequestChannel::Role OpenRequestChannel::Start(const QList<QByteArray>& urls) {
    if (socketPath_.isEmpty()) return Role::Alone;
    const std::string path = platform::EncodePath(socketPath_).value_or(std::string());
    const std::optional<sockaddr_un> addr = SocketAddress(path);
    if (!addr) {
        platform::Log(QStringLiteral("Cannot listen for open requests: no socket can have the path ") + socketPath_);
        return Role::Alone;
    }
    // Two launches at the same moment: the lock lets one become the listener and the
    // other find it, instead of both removing each other's socket.
    const std::string lockPath = path + ".lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    Role role = Role::Alone;
    if (const platform::UniqueFd probe = ConnectTo(*addr); probe.valid()) {
        role = Handover(probe.get(), Encode(urls)) ? Role::Forwarded : Role::Alone;
        if (role == Role::Alone) platform::Log(QStringLiteral("The running instance did not answer"));
    } else {
        // Nobody listens: a socket file left by a crash is stale.
        ::unlink(path.c_str());
        if (Listen(path)) role = Role::Primary;
    }
    if (lock >= 0) ::close(lock);
    return role;
}

bool OpenRequestChannel::Listen(const std::string& path) {
    const auto fail = [&](const char* what) {
        platform::Log(QStringLiteral("Cannot listen for open requests: %1: %2")
                          .arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    };
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return fail("socket");
    // Made under a name of its own and given user-only access before it takes the real
    // name, so no other user ever finds it open.
    const std::string made = path + "." + std::to_string(::getpid()) + ".new";
    const std::optional<sockaddr_un> addr = SocketAddress(made);
    if (!addr) {
        errno = ENAMETOOLONG;
        return fail("bind");
    }
    ::unlink(made.c_str());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) return fail("bind");
    struct stat st{};
    if (::chmod(made.c_str(), 0600) != 0 || ::lstat(made.c_str(), &st) != 0 || ::listen(fd.get(), SOMAXCONN) != 0 ||
        ::rename(made.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(made.c_str());
        errno = err;
        return fail("listen");
    }
    socketDevice_ = st.st_dev;
    socketInode_ = st.st_ino;
    listenFd_ = fd.release();
    listening_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
    connect(listening_, &QSocketNotifier::activated, this, &OpenRequestChannel::Accept);
    return true;
}

void OpenRequestChannel::Stop() {
    if (listenFd_ < 0) return;
    delete listening_;
    listening_ = nullptr;
    ::close(listenFd_);
    listenFd_ = -1;
    // The socket file goes with the listener, unless another instance has put its own there.
    const std::string path = platform::EncodePath(socketPath_).value_or(std::string());
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && st.st_dev == socketDevice_ && st.st_ino == socketInode_) ::unlink(path.c_str());
    // Connections still open end with the listener.
    for (QObject* child : children())
        if (auto* connection = dynamic_cast<Connection*>(child)) connection->Close();
}

void OpenRequestChannel::Accept() {
    for (;;) {
        platform::UniqueFd fd(::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.valid()) {
            if (errno == EINTR) continue;
            return;  // none left, or none to take now (EMFILE): the notifier calls again
        }
        if (!PeerIsUs(fd.get())) {
            platform::Log(QStringLiteral("Open request from another user refused"));
            continue;
        }
        if (connections_ >= kMaxConnections) {
            platform::Log(QStringLiteral("Too many open-request connections; one refused"));
            continue;
        }
        ++connections_;
        QPointer<OpenRequestChannel> self(this);
        auto* connection = new Connection(fd.release(), [self](QList<QByteArray> urls) {
            if (self) Q_EMIT self->Received(urls);
        }, this);
        connect(connection, &QObject::destroyed, this, [self] {
            if (self) --self->connections_;
        });
    }
}

QByteArray OpenRequestChannel::Encode(const QList<QByteArray>& urls) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.writeRawData(kMagic, 4);
    s << quint32(urls.size());
    for (const QByteArray& u : urls) {
        s << quint32(u.size());
        s.writeRawData(u.constData(), int(u.size()));
    }
    return out;
}

OpenRequestChannel::Decoder::State OpenRequestChannel::Decoder::Feed(QByteArrayView bytes) {
    qsizetype i = 0;
    while (state_ == State::NeedMore && i < bytes.size()) {
        if (field_ == Field::Url) {
            const qsizetype take = std::min(bytes.size() - i, qsizetype(urlLeft_));
            url_.append(bytes.data() + i, take);
            i += take;
            urlLeft_ -= quint32(take);
        } else {
            const char c = bytes[i++];
            if (field_ == Field::Magic && c != kMagic[wordFill_]) {
                state_ = State::Broken;
                break;
            }
            word_[wordFill_++] = c;
            if (wordFill_ < 4) continue;
            wordFill_ = 0;
            const quint32 value = qFromBigEndian<quint32>(word_);
            if (field_ == Field::Count) {
                if (value > kMaxUrls) {
                    state_ = State::Broken;
                    break;
                }
                count_ = value;
            } else if (field_ == Field::Length) {
                // The whole request stays within the bound, whatever this URL claims.
                if (consumed_ + i + qint64(value) > kMaxMessageBytes) {
                    state_ = State::Broken;
                    break;
                }
                urlLeft_ = value;
            }
            field_ = field_ == Field::Magic ? Field::Count : field_ == Field::Count ? Field::Length : Field::Url;
        }
        if (field_ == Field::Url && urlLeft_ == 0) {
            urls_ << std::exchange(url_, QByteArray());
            field_ = Field::Length;
        }
        if (field_ == Field::Length && wordFill_ == 0 && quint32(urls_.size()) == count_) state_ = State::Done;
    }
    consumed_ += i;
    g_decodedBytes += i;
    return state_;
}

std::optional<QList<QByteArray>> OpenRequestChannel::Decode(const QByteArray& data, bool* broken) {
    Decoder decoder;
    const Decoder::State state = decoder.Feed(data);
    *broken = state == Decoder::State::Broken;
    if (state != Decoder::State::Done) return std::nullopt;
    return decoder.TakeUrls();
}

qint64 OpenRequestChannel::DecodedBytes() { return g_decodedBytes; }
