/*
 * Sends standard output and error into a pipe around each library call and gathers the text
 * afterwards. run pairs begin with end, even when the call throws, and end restores the
 * descriptors before draining the pipe. When whenStuck is set before construction, a second thread
 * drains the same pipe during the call, with the mutex guarding the text and atomics carrying the
 * call state.
 */
#include "jet/libmdb_output.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

std::function<void(int, const QByteArray&)> LibmdbOutput::whenStuck;

namespace {

constexpr qsizetype kKept = 4096;

}  // namespace

LibmdbOutput::LibmdbOutput()
{
    // Neither end ever blocks: a call that prints more than the pipe holds loses the rest.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
    if (pipe_[0] >= 0 && whenStuck) watcher_ = std::thread([this] { watch(); });
}

LibmdbOutput::~LibmdbOutput()
{
    // The watcher sees this within about 100 ms, its poll timeout. It must be joined before the
    // pipe it polls is closed.
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
    if (pipe_[0] >= 0) ::close(pipe_[0]);
    if (pipe_[1] >= 0) ::close(pipe_[1]);
}

QByteArray LibmdbOutput::text() const
{
    std::lock_guard lock(mutex_);
    return text_;
}

bool LibmdbOutput::printed() const
{
    std::lock_guard lock(mutex_);
    return !text_.isEmpty();
}

void LibmdbOutput::begin()
{
    if (pipe_[1] < 0) return;
    // Writes out what the program had buffered, which would otherwise land in the pipe as library
    // output.
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = ::dup(STDOUT_FILENO);
    savedErr_ = ::dup(STDERR_FILENO);
    ::dup2(pipe_[1], STDOUT_FILENO);
    ::dup2(pipe_[1], STDERR_FILENO);
    inCall_ = true;
}

void LibmdbOutput::end()
{
    if (pipe_[1] < 0) return;
    // libmdb's printf output may still sit in the buffer of stdout.
    std::fflush(stdout);
    std::fflush(stderr);
    // A write to a full non-blocking pipe fails and sets the stream's error flag, which would
    // otherwise outlast the call.
    std::clearerr(stdout);
    std::clearerr(stderr);
    inCall_ = false;
    if (savedOut_ >= 0) ::dup2(savedOut_, STDOUT_FILENO), ::close(savedOut_);
    if (savedErr_ >= 0) ::dup2(savedErr_, STDERR_FILENO), ::close(savedErr_);
    savedOut_ = -1;
    savedErr_ = -1;
    drain();
}

// Reads until the pipe is empty, even past the limit, so there is room for more output; with 4000
// bytes held, a read of 200 adds only 96.
void LibmdbOutput::drain()
{
    // Read under the lock, so that what the watcher read is in text_ when the caller looks.
    std::lock_guard lock(mutex_);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_[0], buffer, sizeof buffer)) > 0)
        if (text_.size() < kKept) text_.append(buffer, qMin<qsizetype>(n, kKept - text_.size()));
}

void LibmdbOutput::watch()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point printedAt{};
    bool told = false;
    while (!stop_) {
        pollfd p{pipe_[0], POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            drain();
            // Timing starts at the first output seen in a call, so a silent call is not reported
            // however long it runs.
            if (inCall_ && printedAt == Clock::time_point{}) printedAt = Clock::now();
        }
        if (!inCall_) printedAt = {};
        if (!told && inCall_ && printedAt != Clock::time_point{} && Clock::now() - printedAt > std::chrono::seconds(1)) {
            told = true;
            // Standard error itself leads into the pipe at this point, so the saved descriptor is
            // passed on.
            whenStuck(savedErr_, text());
        }
    }
}
