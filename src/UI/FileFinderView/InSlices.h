#pragma once
// Long lists of per-item disk work (a status read per item) cut into a few slices that run
// side by side, each on a thread of its own that ends with the call: the work pool may be
// busy with the very operation waiting for this.
#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

// Runs work(begin, end) over [0, n) in slices, one on the calling thread; returns when all
// are done. Each slice must touch only its own places of any shared result.
template <class Work>
void InSlices(size_t n, const Work& work) {
    // Below this many items a second thread costs more than it saves.
    constexpr size_t kPerSlice = 2048;
    const size_t most = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    const size_t slices = std::clamp<size_t>(n / kPerSlice, 1, most);
    const size_t step = (n + slices - 1) / slices;
    std::vector<std::jthread> helpers;
    for (size_t s = 1; s < slices; ++s) helpers.emplace_back([&work, s, step, n] { work(s * step, std::min(n, (s + 1) * step)); });
    work(0, std::min(n, step));
}
