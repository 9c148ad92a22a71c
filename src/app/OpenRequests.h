#pragma once
// Open requests: files and folders named on the command line, and those a second launch
// hands over to the running instance through a local socket in $XDG_RUNTIME_DIR. Plain
// AF_UNIX sockets on the event loop, so the start loads no network library.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

class QSocketNotifier;

namespace openrequests {

// Each argument as the bytes of an encoded URL: file URLs as given, other URLs as given
// (they are ignored later), anything else as a path made absolute against cwd.
QList<QByteArray> UrlsFromArguments(int argc, char** argv, const std::string& cwd);
std::string CurrentDirectory();

} // namespace openrequests

class OpenRequestChannel : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,   // listening: later launches hand their requests to this process
        Forwarded, // another instance took the requests; this process should exit
        Alone,     // no channel (no runtime folder, or it could not be set up)
    };

    // $XDG_RUNTIME_DIR/corvalume.sock, or empty when there is no usable runtime folder.
    static QString DefaultSocketPath();

    explicit OpenRequestChannel(QString socketPath, QObject* parent = nullptr);
    ~OpenRequestChannel() override;

    // Hands urls to a running instance, or becomes the one that listens. An empty list
    // still reaches the running instance, which then comes to the front.
    Role Start(const QList<QByteArray>& urls);
    void Stop();

    static QByteArray Encode(const QList<QByteArray>& urls);

    // Reads one request piece by piece as it arrives, looking at each byte once, so a long
    // request costs the main thread time in proportion to its length.
    class Decoder {
    public:
        enum class State { NeedMore, Done, Broken };
        // Bytes after the end of the request are ignored.
        State Feed(QByteArrayView bytes);
        State Current() const { return state_; }
        QList<QByteArray> TakeUrls() { return std::move(urls_); }

    private:
        enum class Field { Magic, Count, Length, Url };
        State state_ = State::NeedMore;
        Field field_ = Field::Magic;
        char word_[4] = {};
        int wordFill_ = 0;
        qint64 consumed_ = 0;
        quint32 count_ = 0;
        quint32 urlLeft_ = 0;
        QByteArray url_;
        QList<QByteArray> urls_;
    };
    // The whole of data at once. nullopt while more bytes are needed; a broken message is
    // reported through *broken.
    static std::optional<QList<QByteArray>> Decode(const QByteArray& data, bool* broken);
    // Tests: bytes of requests decoded so far in this process.
    static qint64 DecodedBytes();

Q_SIGNALS:
    void Received(const QList<QByteArray>& urls);

private:
    bool Listen(const std::string& path);
    void Accept();

    QString socketPath_;
    int listenFd_ = -1;
    QSocketNotifier* listening_ = nullptr;
    dev_t socketDevice_ = 0;  // the socket file this instance made, removed again by Stop
    ino_t socketInode_ = 0;
    int connections_ = 0;  // accepted and not yet gone
};
