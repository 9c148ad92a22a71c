#pragma once
// Holds a running copy inside its files: the copy engine's threads stop at the start of the
// files the test picks and wait there until it lets them go, while the event loop runs on,
// so a test can press Cancel, quit or see how many items are in flight at once.
#include "TestSupport.h"
#include "UI/FileFinderView/CopyEngine.h"

#include <QStringList>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace testsupport {

class HeldCopy {
public:
    // hold(name, n): whether the n-th file to start (from 1), named name, waits.
    explicit HeldCopy(std::function<bool(const QString& name, int n)> hold) : hold_(std::move(hold)) {
        copyengine::SetFileStartHookForTests([this](const QString& name) { Starts(name); });
    }
    ~HeldCopy() {
        Release();
        copyengine::SetFileStartHookForTests({});
    }
    HeldCopy(const HeldCopy&) = delete;
    HeldCopy& operator=(const HeldCopy&) = delete;

    // Runs the event loop until count files wait at once; false when they never do.
    bool WaitHeld(int count) {
        return WaitFor([&] { return Held() >= count; });
    }
    int Held() const {
        std::lock_guard lock(m_);
        return held_;
    }
    // The names of the files started so far, in the order they started.
    QStringList Started() const {
        std::lock_guard lock(m_);
        return started_;
    }
    // Lets every waiting file go on, and every later one through.
    void Release() {
        {
            std::lock_guard lock(m_);
            released_ = true;
        }
        wake_.notify_all();
    }

private:
    void Starts(const QString& name) {
        std::unique_lock lock(m_);
        started_ << name;
        if (released_ || !hold_(name, int(started_.size()))) return;
        ++held_;
        wake_.wait(lock, [&] { return released_; });
        --held_;
    }

    std::function<bool(const QString&, int)> hold_;
    mutable std::mutex m_;
    std::condition_variable wake_;
    QStringList started_;
    int held_ = 0;
    bool released_ = false;
};

} // namespace testsupport
