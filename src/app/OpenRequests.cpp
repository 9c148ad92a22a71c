#include "app/OpenRequests.h"

#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Timing.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

bool PeerIsUs(QLocalSocket* socket) {
    ucred cred{};
    socklen_t len = sizeof cred;
    const int fd = int(socket->socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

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
    // The socket classes take text paths: a folder name that is not UTF-8 gets no channel.
    if (path.toUtf8() != QByteArray::fromStdString(platform::EncodePath(path).value_or(std::string()))) return {};
    return path;
}

OpenRequestChannel::OpenRequestChannel(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

OpenRequestChannel::~OpenRequestChannel() { Stop(); }

OpenRequestChannel::Role OpenRequestChannel::Start(const QList<QByteArray>& urls) {
    if (socketPath_.isEmpty()) return Role::Alone;
    // Two launches at the same moment: the lock lets one become the listener and the
    // other find it, instead of both removing each other's socket.
    const std::string lockPath = platform::EncodePath(socketPath_ + QStringLiteral(".lock")).value_or(std::string());
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    Role role = Role::Alone;
    {
        QLocalSocket probe;
        probe.connectToServer(socketPath_);
        if (probe.waitForConnected(kConnectTimeoutMs)) {
            probe.write(Encode(urls));
            bool answered = probe.waitForBytesWritten(kAnswerTimeoutMs);
            while (answered && probe.bytesAvailable() < 1) answered = probe.waitForReadyRead(kAnswerTimeoutMs);
            role = answered && probe.read(1) == QByteArray(1, kAck) ? Role::Forwarded : Role::Alone;
            if (role == Role::Alone) platform::Log(QStringLiteral("The running instance did not answer"));
        } else {
            // Nobody listens: a socket file left by a crash is stale.
            QLocalServer::removeServer(socketPath_);
            server_ = new QLocalServer(this);
            server_->setSocketOptions(QLocalServer::UserAccessOption);
            if (server_->listen(socketPath_)) {
                connect(server_, &QLocalServer::newConnection, this, &OpenRequestChannel::Accept);
                role = Role::Primary;
            } else {
                platform::Log(QStringLiteral("Cannot listen for open requests: ") + server_->errorString());
                delete server_;
                server_ = nullptr;
            }
        }
    }
    if (lock >= 0) ::close(lock);
    return role;
}

void OpenRequestChannel::Stop() {
    if (!server_) return;
    server_->close();
    delete server_;
    server_ = nullptr;
}

void OpenRequestChannel::Accept() {
    while (QLocalSocket* socket = server_ ? server_->nextPendingConnection() : nullptr) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsUs(socket)) {
            platform::Log(QStringLiteral("Open request from another user refused"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (connections_ >= kMaxConnections) {
            platform::Log(QStringLiteral("Too many open-request connections; one refused"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++connections_;
        QPointer<OpenRequestChannel> self(this);
        connect(socket, &QObject::destroyed, this, [self] {
            if (self) --self->connections_;
        });
        // A peer that never finishes its request would hold a descriptor for ever.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            platform::Log(QStringLiteral("Open request not completed in time; connection closed"));
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(platform::timing::Ms(platform::timing::kOpenRequestTimeout));
        auto decoder = std::make_shared<Decoder>();
        connect(socket, &QLocalSocket::readyRead, socket, [self, socket, decoder, deadline] {
            // Anything after a whole request is not read: the request is answered once.
            if (decoder->Current() == Decoder::State::Done) return;
            const Decoder::State state = decoder->Feed(socket->readAll());
            if (state == Decoder::State::Broken) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            if (state == Decoder::State::NeedMore) return;
            deadline->stop();
            socket->write(QByteArray(1, kAck));
            socket->flush();
            socket->disconnectFromServer();
            if (self) Q_EMIT self->Received(decoder->TakeUrls());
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
