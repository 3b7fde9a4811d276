#pragma once
// HangWatchdog: ends a test process that stops answering (a busy event loop never returns to the
// test) with a message saying what it was doing, instead of leaving it to the CTest timeout.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class HangWatchdog {
public:
    explicit HangWatchdog(std::chrono::seconds limit) : thread_([this, limit] { watch(limit); }) {}
    ~HangWatchdog()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

    // What the test does now, printed when it takes longer than the limit; each step has the limit anew.
    void doing(std::string what)
    {
        {
            std::lock_guard lock(mutex_);
            doing_ = std::move(what);
            ++step_;
        }
        wake_.notify_all();
    }

private:
    void watch(std::chrono::seconds limit)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            const long step = step_;
            if (wake_.wait_for(lock, limit, [&] { return done_ || step_ != step; })) {
                if (done_) return;
                continue;
            }
            break;
        }
        std::fprintf(stderr, "No answer after %lld s: %s\n", static_cast<long long>(limit.count()), doing_.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    long step_ = 0;
    std::string doing_;
    std::thread thread_;
};
