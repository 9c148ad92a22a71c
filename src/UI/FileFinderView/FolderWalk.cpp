#include "UI/FileFinderView/FolderWalk.h"

#include "platform/Path.h"

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace folderwalk {

bool ForEachFile(const QString& folder, const std::stop_token& token, const FileVisitor& visit) {
    return ForEachEntry(folder, token, [&](bool isFolder, std::optional<int64_t> bytes) {
        if (!isFolder && bytes) visit(*bytes);
    });
}

bool ForEachEntry(const QString& folder, const std::stop_token& token, const EntryVisitor& visit) {
    const auto root = platform::EncodePath(folder);
    if (!root || root->empty()) return true;
    // Depth first with an explicit stack: a deep tree costs memory, not descriptors.
    std::vector<std::string> pending{*root};
    std::vector<platform::DirEntry> entries;
    bool top = true;
    while (!pending.empty()) {
        if (token.stop_requested()) return false;
        const std::string dir = std::move(pending.back());
        pending.pop_back();
        // The folder asked about may itself be a link (the row shows it as a folder, as du -H
        // would); below it, O_NOFOLLOW keeps the walk from being led anywhere through one.
        const int follow = top ? 0 : O_NOFOLLOW;
        top = false;
        platform::UniqueFd fd(platform::OpenAtAnyLength(AT_FDCWD, dir.c_str(), O_RDONLY | O_DIRECTORY | follow | O_CLOEXEC));
        if (!fd.valid()) continue;  // unreadable or vanished: skip this one folder
        entries.clear();
        platform::ReadDirectoryAt(fd.get(), entries);  // a listing that fails part-way keeps what it read
        const std::string prefix = dir.back() == '/' ? dir : dir + '/';
        for (const auto& e : entries) {
            if (token.stop_requested()) return false;
            unsigned char type = e.type;
            std::optional<platform::FileStatus> own;
            if (type == DT_UNKNOWN) {
                own = platform::StatAt(fd.get(), e.name.c_str(), false);
                if (!own) {
                    visit(false, std::nullopt);
                    continue;
                }
                type = own->isDir ? DT_DIR : own->isSymlink ? DT_LNK : DT_REG;
            }
            if (type == DT_DIR) {
                visit(true, std::nullopt);
                pending.push_back(prefix + e.name);
                continue;
            }
            if (type == DT_LNK) {
                // A link counts as the file it points to; a link to a folder is not entered.
                const auto target = platform::StatAt(fd.get(), e.name.c_str(), true);
                if (target && target->isDir) visit(true, std::nullopt);
                else visit(false, target ? std::optional<int64_t>(target->size) : std::nullopt);
                continue;
            }
            if (!own) own = platform::StatAt(fd.get(), e.name.c_str(), false);
            visit(false, own ? std::optional<int64_t>(own->size) : std::nullopt);
        }
    }
    return !token.stop_requested();
}

} // namespace folderwalk
