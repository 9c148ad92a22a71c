// The items of one request, copied or moved several at once. Everything an item needs before
// its bytes move (what it is, its size, the refusal checks, its free name) is read relative
// to its folders, each opened once, and the items then share the operation's few threads
// with the files of the folders among them.
#include "UI/FileFinderView/CopyEngine.h"
#include "UI/FileFinderView/CopyEngineInternal.h"

#include "platform/Log.h"
#include "platform/Path.h"

#include <QHash>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <unordered_set>

namespace copyengine {

using namespace detail;

namespace {

// Long lists look at their stop this often.
constexpr size_t kStopCheckEvery = 4096;

// A folder that items come from or go to. It is open while an item holds it, and closed
// once none does, so a request spread over many folders holds few descriptors.
class Folder {
public:
    explicit Folder(QString path) : path_(std::move(path)) {}
    const QString& Path() const { return path_; }
    // The descriptor, or -1 with *err set; every Hold is matched by a Let.
    int Hold(int* err) {
        std::lock_guard lock(m_);
        if (holders_++ == 0) {
            const auto bytes = platform::EncodePath(path_);
            fd_.reset(bytes && !bytes->empty() ? platform::OpenAtAnyLength(AT_FDCWD, bytes->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
            err_ = fd_.valid() ? 0 : (bytes ? errno : EINVAL);
        }
        if (err) *err = err_;
        return fd_.get();
    }
    void Let() {
        std::lock_guard lock(m_);
        if (--holders_ == 0) fd_.reset();
    }
    // The folder and those above it, read once (planning only, while held).
    const Ancestry& Up() {
        if (!up_) up_ = fd_.valid() ? FoldersUpFrom(fd_.get()) : Ancestry{};
        return *up_;
    }
    // Names given to items of this request, so two items never get one name.
    std::unordered_set<std::string> given;

private:
    std::mutex m_;
    QString path_;
    UniqueFd fd_;
    int holders_ = 0;
    int err_ = 0;
    std::optional<Ancestry> up_;
};

class Held {
public:
    explicit Held(Folder* f) : f_(f) { fd_ = f_->Hold(&err_); }
    ~Held() { f_->Let(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    int fd() const { return fd_; }
    int err() const { return err_; }

private:
    Folder* f_;
    int fd_ = -1, err_ = 0;
};

// What planning found out about one item.
struct Plan {
    Folder* from = nullptr;
    Folder* to = nullptr;
    std::string fromName, toName;
    struct stat st {};
    bool go = false;   // not refused, not gone
};

class Transfer {
public:
    Transfer(std::vector<Item>& items, const ItemsRequest& request, Progress& progress)
        : items_(items), request_(request), progress_(progress), plans_(items.size()) {}

    void Run() {
        if (!progress_.failures) progress_.failures = std::make_shared<FailureList>();
        PlanAll();
        Measure();
        Crew crew(CrewThreads());
        progress_.crew = &crew;
        struct Unset {
            Progress& p;
            ~Unset() { p.crew = nullptr; }
        } unset{progress_};
        for (size_t i = 0; i < items_.size(); ++i)
            if (plans_[i].go) crew.AddItem([this, i] { RunItem(i); });
        crew.Finish();
        if (progress_.Stopping()) throw OperationCancelled();
    }

private:
    Folder* FolderOf(const QString& path) {
        const QString parent = platform::ParentPath(path);
        Folder*& folder = folders_[parent];
        if (!folder) {
            owned_.push_back(std::make_unique<Folder>(parent));
            folder = owned_.back().get();
        }
        return folder;
    }

    void Fail(size_t i, const QString& reason) {
        platform::Log(request_.logPrefix + items_[i].source + QStringLiteral(": ") + reason);
        progress_.Fail(platform::FileName(items_[i].source), reason, int(i));
    }

    // In item order, before anything is copied: each item's source, its target's name and
    // whether it may go. Consecutive items of one folder keep it open.
    void PlanAll() {
        std::unique_ptr<Held> from, to;
        QSet<QString> targets;
        targets.reserve(qsizetype(items_.size()));
        for (size_t i = 0; i < items_.size(); ++i) {
            if (i % kStopCheckEvery == 0 && progress_.token.stop_requested()) throw OperationCancelled();
            Item& item = items_[i];
            Plan& plan = plans_[i];
            plan.from = FolderOf(item.source);
            plan.to = FolderOf(item.target);
            // Held before the last ones are let go: a folder shared with the item before stays open.
            from = std::make_unique<Held>(plan.from);
            to = std::make_unique<Held>(plan.to);
            const auto fromName = platform::EncodePath(platform::FileName(item.source));
            const auto toName = platform::EncodePath(platform::FileName(item.target));
            if (!fromName || fromName->empty() || !toName || toName->empty()) {
                Fail(i, QStringLiteral("invalid path"));
                continue;
            }
            plan.fromName = *fromName;
            plan.toName = *toName;
            int err = from->err();
            if (from->fd() >= 0 && ::fstatat(from->fd(), plan.fromName.c_str(), &plan.st, AT_SYMLINK_NOFOLLOW) != 0) err = errno;
            if (err) {
                if (request_.skipMissing && err == ENOENT) continue;
                Fail(i, platform::ErrorText(err));
                // Measuring found an entry gone: the run ends before anything is copied.
                throw std::runtime_error((item.source + QStringLiteral(": no longer exists")).toStdString());
            }
            if (to->fd() < 0) {
                Fail(i, platform::ErrorText(to->err()));
                continue;
            }
            if (request_.freeNames) FreeName(*plan.to, to->fd(), plan);
            item.target = platform::JoinPath(plan.to->Path(), Name(plan.toName));
            const QString target = TrimmedPath(item.target);
            const bool repeated = targets.contains(target);
            targets.insert(target);
            const QString refusal = Refuse(item, plan, from->fd(), to->fd(), repeated);
            if (!refusal.isEmpty()) {
                Fail(i, refusal);
                continue;
            }
            plan.go = true;
        }
    }

    // The first " copy" name free on disk and not given to an earlier item.
    static void FreeName(Folder& folder, int fd, Plan& plan) {
        const QString asked = Name(plan.toName);
        std::string name = plan.toName;
        struct stat st {};
        for (int n = 2; folder.given.count(name) || ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0; ++n)
            name = Bytes(CopyName(asked, n));
        folder.given.insert(name);
        plan.toName = name;
    }

    QString Refuse(const Item& item, Plan& plan, int fromFd, int toFd, bool repeated) {
        RefusalFacts facts;
        facts.source = plan.st;
        struct stat ts {};
        if (::fstatat(toFd, plan.toName.c_str(), &ts, AT_SYMLINK_NOFOLLOW) == 0) facts.target = ts;
        facts.sameThroughLinks = [&] {
            struct stat a {}, b {};
            return ::fstatat(fromFd, plan.fromName.c_str(), &a, 0) == 0 && ::fstatat(toFd, plan.toName.c_str(), &b, 0) == 0 && a.st_dev == b.st_dev &&
                   a.st_ino == b.st_ino;
        };
        facts.targetFolders = [&] { return plan.to->Up(); };
        facts.sourceFolders = [&] { return plan.from->Up(); };
        return Refusal(TrimmedPath(item.source), TrimmedPath(item.target), repeated, facts);
    }

    // Totals of every item that goes, then the first report.
    void Measure() {
        for (size_t i = 0; i < items_.size(); ++i) {
            const Plan& plan = plans_[i];
            if (!plan.go) continue;
            if (progress_.token.stop_requested()) throw OperationCancelled();
            Totals t{S_ISREG(plan.st.st_mode) ? int64_t(plan.st.st_size) : 0, 1};
            if (S_ISDIR(plan.st.st_mode)) t = MeasureDirectory(items_[i].source, progress_.token);
            progress_.totalBytes += t.bytes;
            progress_.totalFiles += t.files;
        }
        std::lock_guard lock(*progress_.counting);
        progress_.Report(QString());
    }

    bool AfterThisFile() const { return progress_.cancelAfterFile && progress_.cancelAfterFile(); }

    void RunItem(size_t i) {
        // A stop, or "Cancel after this file": no other item starts.
        if (progress_.Stopping() || AfterThisFile()) return;
        Item& item = items_[i];
        const Plan& plan = plans_[i];
        Held from(plan.from), to(plan.to);
        if (from.fd() < 0 || to.fd() < 0) {
            Fail(i, platform::ErrorText(from.fd() < 0 ? from.err() : to.err()));
            return;
        }
        try {
            item.result = request_.move
                              ? MoveItemAt(from.fd(), plan.fromName, to.fd(), plan.toName, plan.st, item.source, item.target, item.existing,
                                           progress_, request_.logPrefix, int(i))
                              : CopyItemAt(from.fd(), plan.fromName, to.fd(), plan.toName, S_ISDIR(plan.st.st_mode), item.source, item.target,
                                           progress_, CopyOptions{item.existing, false, false, int(i)});
        } catch (const OperationCancelled&) {
            return;   // the item took itself away; the run ends once the others have
        } catch (const std::exception& e) {
            Fail(i, QString::fromLocal8Bit(e.what()));
            return;
        }
        struct stat st {};
        const bool sourceThere = ::fstatat(from.fd(), plan.fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        const bool said = progress_.failures->Count(int(i)) > 0;
        if (!item.result.complete) {
            // Its own line, unless the engine gave one or the person stopped it.
            if (!said && !AfterThisFile()) Fail(i, sourceThere ? QStringLiteral("not completely copied") : platform::ErrorText(ENOENT));
            return;
        }
        if (!request_.move || !sourceThere) return;
        // Copied whole but the source is still there: the move became a copy, and it is
        // said why (its folder's, usually: a read-only volume, no write permission).
        item.result.sourceLeft = true;
        if (said) return;
        const QString why = ::faccessat(from.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0 ? platform::ErrorText(errno) : QStringLiteral("it is still there");
        Fail(i, QStringLiteral("copied, but the original couldn't be removed (") + why + u')');
    }

    std::vector<Item>& items_;
    const ItemsRequest& request_;
    Progress& progress_;
    std::vector<Plan> plans_;
    QHash<QString, Folder*> folders_;
    std::vector<std::unique_ptr<Folder>> owned_;
};

} // namespace

void TransferItems(std::vector<Item>& items, const ItemsRequest& request, Progress& progress) {
    Transfer(items, request, progress).Run();
}

} // namespace copyengine
