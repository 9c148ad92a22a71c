// The items of one request, copied or moved several at once. Everything an item needs before
// its bytes move (what it is, its size, the refusal checks, its free name) is read relative
// to its folders, each opened once, and the items then share the operation's few threads
// with the files of the folders among them.
#include "UI/FileFinderView/CopyEngine.h"
#include "UI/FileFinderView/CopyEngineInternal.h"

#include "platform/Log.h"
#include "platform/Dirent.h"
#include "platform/Path.h"

#include <QHash>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <tuple>
#include <unordered_set>

namespace copyengine {

using namespace detail;

namespace {

// Long lists look at their stop this often.
constexpr size_t kStopCheckEvery = 4096;
// The fewest items one thread looks at in a row before the copy starts.
constexpr size_t kLookPiece = 256;
// Decided items go to the threads in groups of this many.
constexpr size_t kHandOutEvery = 64;
// A folder where many items get " copy" names is read once, rather than each name being
// looked for, when it is no bigger than this per item: a look-up of a name that is not
// there costs about what reading that much of a folder does, and the reading goes on
// beside the status reads.
constexpr size_t kListedBytesPerItem = 512;
constexpr size_t kListedFrom = 64;
constexpr size_t kListingBuffer = 256 * 1024;
// Every " copy" name holds this.
constexpr const char* kCopyWord = " copy";

std::atomic<const FileStartHook*> lookHook{nullptr};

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
    size_t aimed = 0;   // items of the request whose target is here
    // Whether the folder's " copy" names are read in one pass, and those it had then; empty
    // when that reading failed.
    bool listing = false;
    std::optional<std::unordered_set<std::string>> copyNames;

    // Whether a " copy" name is there, as read or on disk.
    bool Taken(int fd, const std::string& name) const {
        if (copyNames && name.find(kCopyWord) != std::string::npos) return copyNames->count(name) != 0;
        struct stat st {};
        return ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }

    // Marks the folder to be read in one pass where many items get " copy" names here and
    // it is not much bigger than their number.
    void PlanListing() {
        int err = 0;
        const int fd = Hold(&err);
        struct stat st {};
        listing = aimed >= kListedFrom && fd >= 0 && ::fstat(fd, &st) == 0 && size_t(st.st_size) <= aimed * kListedBytesPerItem;
        Let();
    }

    // The names with " copy" in them, read once; a failure or a stop leaves them unread.
    void ReadCopyNames(std::stop_token token) {
        int err = 0;
        const int fd = Hold(&err);
        // Its own descriptor: reading moves the folder's offset.
        UniqueFd own(fd < 0 ? -1 : ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        Let();
        if (!own.valid()) return;
        std::unordered_set<std::string> names;
        size_t seen = 0;
        const int failed = platform::ReadNamesAt(own.get(), kListingBuffer, [&](const char* name, unsigned char) {
            if (std::strstr(name, kCopyWord)) names.emplace(name);
            return ++seen % kStopCheckEvery != 0 || !token.stop_requested();
        });
        if (!failed && !token.stop_requested()) copyNames = std::move(names);
    }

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
    QString target;          // the target's path for toName as asked
    bool invalid = false;    // a name that cannot be a file name here
    int sourceErr = 0;       // why the source could not be read, or 0
    int toErr = 0;           // why the target's folder could not be opened, or 0
    bool targetThere = false;
    // With free names, when the name asked is taken on disk: the first " copy" name that is
    // not, and its step; empty when not looked for.
    std::string freeName;
    int freeStep = 0;
    QString freeTarget;      // its path
    struct stat st {};       // the source's, not following links
    struct stat ts {};       // what the asked target name holds, when targetThere
    bool go = false;         // not refused, not gone
};

// Keeps one folder held while consecutive items use it.
class Holding {
public:
    const Held& Of(Folder* f) {
        if (!held_ || folder_ != f) {
            auto next = std::make_unique<Held>(f);   // held before the last one goes: one folder shared stays open
            held_ = std::move(next);
            folder_ = f;
        }
        return *held_;
    }

private:
    Folder* folder_ = nullptr;
    std::unique_ptr<Held> held_;
};

class Transfer {
public:
    Transfer(std::vector<Item>& items, const ItemsRequest& request, Progress& progress)
        : items_(items), request_(request), progress_(progress), plans_(items.size()) {}

    void Run() {
        if (!progress_.failures) progress_.failures = std::make_shared<FailureList>();
        Crew crew(CrewThreads());
        progress_.crew = &crew;
        // Items already handed out end (or take themselves away) before the run lets go of
        // its threads, however it ends.
        struct Unset {
            Crew& c;
            Progress& p;
            ~Unset() {
                c.Finish();
                p.crew = nullptr;
            }
        } unset{crew, progress_};
        Look(crew);
        Decide(crew);
        // Only deciding needs the names given: they go while the items are copied, not after.
        for (const auto& folder : owned_) std::unordered_set<std::string>().swap(folder->given);
        crew.Finish();
        if (progress_.Stopping()) throw OperationCancelled();
    }

private:
    Folder* FolderOf(const QString& path, Folder*& last) { return FolderAt(platform::ParentView(path), last); }

    Folder* FolderAt(QStringView parent, Folder*& last) {
        if (last && !parent.isEmpty() && last->Path() == parent) return last;
        const QString key = parent.toString();
        Folder*& folder = folders_[key];
        if (!folder) {
            owned_.push_back(std::make_unique<Folder>(key));
            folder = owned_.back().get();
        }
        return last = folder;
    }

    void Fail(size_t i, const QString& reason) {
        platform::Log(request_.logPrefix + items_[i].source + QStringLiteral(": ") + reason);
        progress_.Fail(platform::FileName(items_[i].source), reason, int(i));
    }

    // The status reads of every item, in pieces side by side on the operation's threads
    // before anything is copied; consecutive items of one folder keep it open.
    void Look(Crew& crew) {
        Folder* lastFrom = nullptr;
        Folder* lastTo = nullptr;
        QStringView into(request_.into);
        while (into.size() > 1 && into.endsWith(u'/')) into.chop(1);
        std::vector<std::pair<Folder*, Folder*>> folders(items_.size());
        for (size_t i = 0; i < items_.size(); ++i) {
            folders[i] = {FolderOf(items_[i].source, lastFrom), into.isEmpty() ? FolderOf(items_[i].target, lastTo) : FolderAt(into, lastTo)};
            ++folders[i].second->aimed;
        }
        if (request_.freeNames)
            for (const auto& folder : owned_) {
                folder->PlanListing();
                if (folder->listing) crew.AddItem([f = folder.get(), token = progress_.token] { f->ReadCopyNames(token); });
            }
        const size_t piece = std::max<size_t>(kLookPiece, items_.size() / size_t(8 * (crew.Threads() + 1)) + 1);
        for (size_t begin = 0; begin < items_.size(); begin += piece) {
            const size_t end = std::min(items_.size(), begin + piece);
            crew.AddItem([this, &folders, begin, end] { LookAt(folders, begin, end); });
        }
        crew.Finish();
        if (progress_.token.stop_requested()) throw OperationCancelled();
    }

    // Each plan is made by the thread that fills it: a long list's plans are not all
    // allocated and cleared on one thread before the look can start.
    void LookAt(const std::vector<std::pair<Folder*, Folder*>>& folders, size_t begin, size_t end) {
        Holding from, to;
        for (size_t i = begin; i < end; ++i) {
            if (progress_.token.stop_requested()) return;
            if (const auto* hook = lookHook.load(std::memory_order_acquire)) (*hook)(platform::FileName(items_[i].source), progress_.token);
            plans_[i] = std::make_unique<Plan>();
            Plan& plan = *plans_[i];
            std::tie(plan.from, plan.to) = folders[i];
            // A duplicate's target is its source: one name, one status read. Into a folder,
            // the target's name is the source's.
            const bool into = !request_.into.isEmpty();
            const bool itself = (into || items_[i].source == items_[i].target) && plan.from == plan.to;
            auto fromName = platform::EncodePath(platform::FileName(items_[i].source));
            auto toName = itself || into ? fromName : platform::EncodePath(platform::FileName(items_[i].target));
            if (!fromName || fromName->empty() || !toName || toName->empty()) {
                plan.invalid = true;
                continue;
            }
            plan.fromName = std::move(*fromName);
            plan.toName = std::move(*toName);
            const Held& f = from.Of(plan.from);
            plan.sourceErr = f.err();
            if (f.fd() >= 0 && ::fstatat(f.fd(), plan.fromName.c_str(), &plan.st, AT_SYMLINK_NOFOLLOW) != 0) plan.sourceErr = errno;
            if (plan.sourceErr) continue;
            const Held& t = to.Of(plan.to);
            plan.toErr = t.fd() < 0 ? t.err() : 0;
            if (plan.toErr) continue;
            if (itself) {
                plan.targetThere = true;
                plan.ts = plan.st;
            } else {
                plan.targetThere = ::fstatat(t.fd(), plan.toName.c_str(), &plan.ts, AT_SYMLINK_NOFOLLOW) == 0;
            }
            // A free name taken on disk gets its path once that name is known.
            if (!request_.freeNames || !plan.targetThere) plan.target = platform::JoinPath(plan.to->Path(), Name(plan.toName));
            // Looked for here, side by side and before the folder is written to, so the
            // in-order pass rarely reads the disk.
            if (request_.freeNames && plan.targetThere && !plan.to->listing) FreeOnDisk(t.fd(), plan);
        }
    }

    static void FreeOnDisk(int fd, Plan& plan) {
        for (int n = 2; n < kNameAttempts; ++n) {
            std::string name = CopyNameBytes(plan.toName, n);
            if (!plan.to->Taken(fd, name)) {
                plan.freeName = std::move(name);
                plan.freeStep = n;
                plan.freeTarget = platform::JoinPath(plan.to->Path(), Name(plan.freeName));
                return;
            }
        }
    }

    // In item order, before anything is copied, from what Look found: whether each item may
    // go and its target's name.
    // An item is handed to the threads once it and every item before it are decided, and
    // counted in the totals first; a source found gone ends the run before anything is
    // copied, so then none is handed out.
    void Decide(Crew& crew) {
        const bool handOut = std::none_of(plans_.begin(), plans_.end(), [this](const std::unique_ptr<Plan>& p) {
            const Plan& plan = *p;
            return !plan.invalid && plan.sourceErr && !(request_.skipMissing && plan.sourceErr == ENOENT);
        });
        Pending pending{*this, crew, handOut};
        // Grown once rather than rehashed along the in-order pass.
        for (const auto& folder : owned_) folder->given.reserve(folder->aimed);
        Holding from, to;
        for (size_t i = 0; i < items_.size(); ++i) {
            if (i % kStopCheckEvery == 0 && progress_.Stopping()) throw OperationCancelled();
            Item& item = items_[i];
            Plan& plan = *plans_[i];
            if (plan.invalid) {
                Fail(i, QStringLiteral("invalid path"));
                continue;
            }
            if (plan.sourceErr) {
                if (request_.skipMissing && plan.sourceErr == ENOENT) continue;
                Fail(i, platform::ErrorText(plan.sourceErr));
                // Measuring found an entry gone: the run ends before anything is copied.
                throw std::runtime_error((item.source + QStringLiteral(": no longer exists")).toStdString());
            }
            if (plan.toErr) {
                Fail(i, platform::ErrorText(plan.toErr));
                continue;
            }
            const Held& f = from.Of(plan.from);
            const Held& t = to.Of(plan.to);
            if (f.fd() < 0 || t.fd() < 0) {
                Fail(i, platform::ErrorText(f.fd() < 0 ? f.err() : t.err()));
                continue;
            }
            RefusalFacts facts;
            facts.source = plan.st;
            bool repeated = false;
            if (request_.freeNames) {
                // The name chosen is free: nothing there to look at.
                FreeName(*plan.to, t.fd(), plan);
            } else {
                repeated = !plan.to->given.insert(plan.toName).second;
                if (plan.targetThere) facts.target = plan.ts;
            }
            item.target = plan.target;
            // Each look-up holds one pointer, small enough to be kept without an allocation.
            const struct {
                int from, to;
                Plan* plan;
            } at{f.fd(), t.fd(), &plan};
            facts.sameThroughLinks = [p = &at] {
                struct stat a {}, b {};
                return ::fstatat(p->from, p->plan->fromName.c_str(), &a, 0) == 0 && ::fstatat(p->to, p->plan->toName.c_str(), &b, 0) == 0 &&
                       a.st_dev == b.st_dev && a.st_ino == b.st_ino;
            };
            facts.targetFolders = [p = &plan] { return p->to->Up(); };
            facts.sourceFolders = [p = &plan] { return p->from->Up(); };
            const QString refusal = Refusal(TrimmedPath(item.source), TrimmedPath(item.target), repeated, facts);
            if (!refusal.isEmpty()) {
                Fail(i, refusal);
                continue;
            }
            plan.go = true;
            pending.Add(i);
        }
    }

    // The first " copy" name free on disk and not given to an earlier item; plan.toName
    // and plan.target become it.
    static void FreeName(Folder& folder, int fd, Plan& plan) {
        if (!plan.targetThere && folder.given.insert(plan.toName).second) return;
        if (!plan.freeName.empty() && folder.given.insert(plan.freeName).second) {
            plan.toName = plan.freeName;
            plan.target = plan.freeTarget;
            return;
        }
        // Every step before the one Look found free is taken on disk, and that one is given;
        // a folder whose " copy" names were read answers from them.
        int n = plan.freeName.empty() ? 2 : plan.freeStep + 1;
        std::string name = CopyNameBytes(plan.toName, n);
        while (folder.given.count(name) || folder.Taken(fd, name)) name = CopyNameBytes(plan.toName, ++n);
        folder.given.insert(name);
        plan.toName = name;
        plan.target = platform::JoinPath(plan.to->Path(), Name(name));
    }

    // Decided items on their way to the threads: a few at a time, their totals counted
    // before any of them starts, so the counts never pass the totals.
    class Pending {
    public:
        Pending(Transfer& t, Crew& crew, bool handOut) : t_(t), crew_(crew), handOut_(handOut) {}
        ~Pending() {
            if (std::uncaught_exceptions() == 0) Flush();
        }
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        void Add(size_t i) {
            const Plan& plan = *t_.plans_[i];
            Totals t{S_ISREG(plan.st.st_mode) ? int64_t(plan.st.st_size) : 0, 1};
            if (S_ISDIR(plan.st.st_mode)) t = MeasureDirectory(t_.items_[i].source, t_.progress_.token);
            totals_.bytes += t.bytes;
            totals_.files += t.files;
            items_.push_back(i);
            // A folder took a while to measure: what waits goes now.
            if (items_.size() >= kHandOutEvery || S_ISDIR(plan.st.st_mode)) Flush();
        }
        void Flush() {
            {
                std::lock_guard lock(*t_.progress_.counting);
                t_.progress_.totalBytes += totals_.bytes;
                t_.progress_.totalFiles += totals_.files;
                if (!reported_) t_.progress_.Report(QString());
            }
            reported_ = true;
            totals_ = {};
            if (handOut_)
                for (const size_t i : items_) crew_.AddItem([&t = t_, i] { t.RunItem(i); });
            items_.clear();
        }

    private:
        Transfer& t_;
        Crew& crew_;
        const bool handOut_;
        bool reported_ = false;
        Totals totals_;
        std::vector<size_t> items_;
    };

    bool AfterThisFile() const { return progress_.cancelAfterFile && progress_.cancelAfterFile(); }

    void RunItem(size_t i) {
        // A stop, or "Cancel after this file": no other item starts.
        if (progress_.Stopping() || AfterThisFile()) return;
        Item& item = items_[i];
        const Plan& plan = *plans_[i];
        // Freed here, side by side, once the item is done, rather than all at the end.
        struct Forget {
            std::unique_ptr<Plan>& p;
            ~Forget() { p.reset(); }
        } forget{plans_[i]};
        Held from(plan.from), to(plan.to);
        if (from.fd() < 0 || to.fd() < 0) {
            Fail(i, platform::ErrorText(from.fd() < 0 ? from.err() : to.err()));
            return;
        }
        try {
            item.result = request_.move
                              ? MoveItemAt(from.fd(), plan.fromName, to.fd(), plan.toName, plan.st, item.source, item.target, item.existing,
                                           progress_, request_.logPrefix, int(i))
                              : CopyItemAt(from.fd(), plan.fromName, to.fd(), plan.toName, plan.st.st_mode, item.source, item.target,
                                           progress_, CopyOptions{item.existing, false, false, int(i)});
        } catch (const OperationCancelled&) {
            return;   // the item took itself away; the run ends once the others have
        } catch (const std::exception& e) {
            Fail(i, QString::fromLocal8Bit(e.what()));
            return;
        }
        // The source is looked at again only where it tells what happened.
        const auto sourceThere = [&] {
            struct stat st {};
            return ::fstatat(from.fd(), plan.fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        };
        if (!item.result.complete) {
            // Its own line, unless the engine gave one or the person stopped it.
            if (progress_.failures->Count(int(i)) == 0 && !AfterThisFile())
                Fail(i, sourceThere() ? QStringLiteral("not completely copied") : platform::ErrorText(ENOENT));
            return;
        }
        if (!request_.move || !sourceThere()) return;
        // Copied whole but the source is still there: the move became a copy, and it is
        // said why (its folder's, usually: a read-only volume, no write permission).
        item.result.sourceLeft = true;
        if (progress_.failures->Count(int(i)) > 0) return;
        const QString why = ::faccessat(from.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0 ? platform::ErrorText(errno) : QStringLiteral("it is still there");
        Fail(i, QStringLiteral("copied, but the original couldn't be removed (") + why + u')');
    }

    std::vector<Item>& items_;
    const ItemsRequest& request_;
    Progress& progress_;
    std::vector<std::unique_ptr<Plan>> plans_;   // made by Look; all there once it ends unstopped
    QHash<QString, Folder*> folders_;
    std::vector<std::unique_ptr<Folder>> owned_;
};

} // namespace

void TransferItems(std::vector<Item>& items, const ItemsRequest& request, Progress& progress) {
    Transfer(items, request, progress).Run();
}

void SetLookHookForTests(FileStartHook fn) { StoreHook(lookHook, std::move(fn)); }

} // namespace copyengine
