#pragma once
// Long lists of per-item disk work (a status read per item) cut into a few slices that run
// side by side, each on a thread of its own that ends with the call: the work pool may be
// busy with the very operation waiting for this.
#include <QString>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/Path.h"

namespace platform {

// Runs work(begin, end) over [0, n) in slices, one on the calling thread; returns when all
// are done. Each slice must touch only its own places of any shared result. Below perSlice
// items a second thread costs more than it saves.
template <class Work>
void InSlices(size_t n, const Work& work, size_t perSlice = 2048) {
    const size_t most = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    const size_t slices = std::clamp<size_t>(n / perSlice, 1, most);
    const size_t step = (n + slices - 1) / slices;
    std::vector<std::jthread> helpers;
    for (size_t s = 1; s < slices; ++s) helpers.emplace_back([&work, s, step, n] { work(s * step, std::min(n, (s + 1) * step)); });
    work(0, std::min(n, step));
}

// Status of many paths, each read in its folder, which stays open for the paths after it
// in the same folder: a long list costs one status read per path and few opens.
class StatusInFolders {
public:
    std::optional<FileStatus> Of(const QString& path, bool followLinks) {
        QStringView v(path);
        while (v.size() > 1 && v.endsWith(u'/')) v.chop(1);
        const qsizetype slash = v.lastIndexOf(u'/');
        const QStringView folder = slash > 0 ? v.first(slash) : QStringView(u"/");
        if (!opened_ || folder != folder_) {
            folder_ = folder.toString();
            opened_ = true;
            fd_ = OpenDirectory(folder_);
        }
        const auto name = EncodePath(v == u"/" ? v : v.sliced(slash + 1));
        if (!fd_.valid() || !name || name->empty()) return Stat(path, followLinks);
        return StatAt(fd_.get(), name->c_str(), followLinks);
    }

private:
    QString folder_;
    bool opened_ = false;
    UniqueFd fd_;
};

// each(status, i) for every i of [0, n), in slices side by side, each slice reading through
// its own open folders; false when the stop came first.
template <class Each>
bool EachWithStatus(size_t n, std::stop_token stop, const Each& each) {
    std::atomic<bool> stopped{false};
    InSlices(n, [&](size_t begin, size_t end) {
        StatusInFolders status;
        for (size_t i = begin; i < end; ++i) {
            if ((i - begin) % 4096 == 0 && stop.stop_requested()) {
                stopped = true;
                return;
            }
            each(status, i);
        }
    });
    return !stopped;
}

} // namespace platform
