#pragma once
// Parallel folder walk: a few threads, each going depth first through its own stack of
// folders and taking work from the others when it runs dry. Names come straight from
// getdents64, so a visitor can reject an entry before anything else is read about it.
#include "platform/Path.h"

#include <QString>
#include <sys/types.h>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <stop_token>
#include <string_view>

namespace platform {

struct WalkEntry {
    int dirFd;                  // the folder holding the entry; open while the visitor runs
    std::string_view dirPath;   // that folder's path as raw bytes, without a trailing "/" (but "/" itself)
    std::string_view name;      // the entry's raw name (never "." or ".."), NUL-terminated in memory
    unsigned char type;         // DT_DIR, DT_REG, DT_LNK, ...; never DT_UNKNOWN
    int depth;                  // 0 for the entries of the root folder
};

class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;
    // Runs on walker threads at once; worker is 0 .. threads-1, so state kept per worker
    // needs no lock. For a folder entry (DT_DIR only: links are never entered) the answer
    // says whether to walk into it; for anything else it is ignored.
    virtual bool Visit(int worker, const WalkEntry& entry) = 0;
    // A folder below the root could not be opened or read; the walk goes on without it.
    virtual void FolderFailed(std::string_view path, int err) { (void)path; (void)err; }
    // A worker has no more work; runs on that worker's thread (for per-worker finishing
    // such as sorting its own results in parallel with the others).
    virtual void WorkerDone(int worker) { (void)worker; }
};

struct WalkOptions {
    bool recursive = true;
    int threads = 0;            // 0: one per processor
    std::stop_token stop;       // checked for every entry
};

// The most workers Walk will use for these options: visitors see indexes below it.
int WalkThreads(const WalkOptions& options);

// Walks root (followed when it is a link). Returns false with *err when the root itself
// cannot be opened or read, or with ECANCELED when stopped.
bool Walk(const QString& root, WalkVisitor& visitor, const WalkOptions& options, int* err = nullptr);

// The folders of a depth-first walk from its top down to where it is. Only the deepest few
// keep a descriptor; a shallower one is reopened through ".." of the folder below it when
// the walk climbs back, and must be the very folder left (same device and inode), so a
// tree of any depth costs a fixed number of descriptors and a moved folder is noticed.
class DirStack {
public:
    explicit DirStack(size_t keepOpen = 16) : keep_(keepOpen) {}
    // fd: a folder inside the current top (or the first). Returns false when fd is invalid.
    bool Push(UniqueFd fd);
    // The deepest folder's descriptor.
    int Top() const { return frames_.back().fd.get(); }
    // Climbs to the folder above; false (with errno ESTALE or the reopen's error) when it
    // could not be reached again, and the stack is then empty.
    bool Pop();
    size_t Size() const { return frames_.size(); }
    bool Empty() const { return frames_.empty(); }
private:
    struct Frame {
        UniqueFd fd;
        dev_t dev;
        ino_t ino;
    };
    std::vector<Frame> frames_;
    size_t keep_;
};

// Joins raw path bytes with one "/"; an empty path (the top of a relative walk) takes the name alone.
inline void AppendPathComponent(std::string& path, std::string_view name) {
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
}

// A depth-first walk below one open folder, without recursion and with a fixed number of
// descriptors: visit(dirFd, entry, rel) sees every entry (rel: its folder below the top)
// and returns whether it is a folder to walk into; leave(parentFd, name) runs after a
// folder's contents. False when a folder above moved away meanwhile (the walk cannot climb
// back into it).
template <class Visit, class Leave, class Failed>
inline
bool WalkTree(UniqueFd top, Visit visit, Leave leave, Failed failed) {
    struct Level {
        std::vector<std::string> subdirs;
        size_t next = 0;
    };
    DirStack stack;
    std::vector<Level> levels;
    std::string rel;   // the current folder below the top, for messages
    auto enter = [&](UniqueFd fd) {
        Level level;
        std::vector<DirEntry> entries;
        int err = 0;
        if (!ReadDirectoryAt(fd.get(), entries, &err)) failed(rel, err);
        for (auto& e : entries)
            if (visit(fd.get(), e, std::as_const(rel))) level.subdirs.push_back(std::move(e.name));
        if (!stack.Push(std::move(fd))) return;
        levels.push_back(std::move(level));
    };
    enter(std::move(top));
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next < level.subdirs.size()) {
            const std::string& name = level.subdirs[level.next++];
            UniqueFd sub(::openat(stack.Top(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            const size_t size = rel.size();
            AppendPathComponent(rel, name);
            if (sub.valid()) { enter(std::move(sub)); continue; }
            failed(rel, errno);
            rel.resize(size);
            continue;
        }
        levels.pop_back();
        const bool popped = stack.Pop();
        if (levels.empty()) break;
        if (!popped) { failed(rel, errno); return false; }
        const size_t slash = rel.find_last_of('/');
        const std::string name = rel.substr(slash == std::string::npos ? 0 : slash + 1);
        rel.resize(slash == std::string::npos ? 0 : slash);
        leave(stack.Top(), name, rel);
    }
    return true;
}

} // namespace platform
