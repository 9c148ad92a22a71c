#pragma once
// Holds a running copy inside its files: the copy engine's threads stop at the start of the
// files the test picks and wait there until it lets them go or the operation is stopped
// (Cancel, quit), while the event loop runs on, so a test can stop the operation with
// several items in flight or see how many are at once. At::Look holds them instead where
// they look at the items of a list, before anything is copied.
#include "TestSupport.h"
#include "UI/FileFinderView/CopyEngine.h"

#include <QStringList>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>

namespace testsupport {

class HeldCopy {
public:
    enum class At { Files, Look };
    // hold(name, n): whether the n-th file to start (from 1), named name, waits.
    explicit HeldCopy(std::function<bool(const QString& name, int n)> hold, At at = At::Files) : hold_(std::move(hold)), at_(at) {
        Hook([this](const QString& name, std::stop_token stop) { Starts(name, stop); });
    }
    ~HeldCopy() {
        Release();
        Hook({});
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
    // Lets the files of that name go on, those waiting and those to come.
    void Release(const QString& name) {
        {
            std::lock_guard lock(m_);
            releasedNames_ << name;
        }
        wake_.notify_all();
    }

private:
    void Hook(copyengine::FileStartHook fn) {
        if (at_ == At::Look) copyengine::SetLookHookForTests(std::move(fn));
        else copyengine::SetFileStartHookForTests(std::move(fn));
    }

    void Starts(const QString& name, std::stop_token stop) {
        std::unique_lock lock(m_);
        started_ << name;
        const auto goesOn = [&] { return released_ || releasedNames_.contains(name); };
        if (goesOn() || !hold_(name, int(started_.size()))) return;
        ++held_;
        wake_.wait(lock, stop, goesOn);
        --held_;
    }

    std::function<bool(const QString&, int)> hold_;
    const At at_;
    mutable std::mutex m_;
    std::condition_variable_any wake_;
    QStringList started_;
    QStringList releasedNames_;
    int held_ = 0;
    bool released_ = false;
};

} // namespace testsupport
