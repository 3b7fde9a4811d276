#pragma once
// LibmdbOutput: catches what libmdb prints (its warnings about a damaged file) while one of its calls runs.

#include <QByteArray>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class LibmdbOutput {
public:
    // Opens the pipe that standard output and error go into during a call; with whenStuck set, a thread
    // watches it.
    LibmdbOutput();
    ~LibmdbOutput();
    LibmdbOutput(const LibmdbOutput&) = delete;
    LibmdbOutput& operator=(const LibmdbOutput&) = delete;

    // Runs `call` with standard output and error going into the pipe and returns its result; what it
    // printed is added to text().
    template <class Call>
    auto run(Call&& call)
    {
        begin();
        struct End {
            LibmdbOutput* self;
            ~End() { self->end(); }
        } end{this};
        return call();
    }

    // What libmdb printed so far (at most a few kilobytes).
    QByteArray text() const;
    bool printed() const;

    // Called (on the watching thread, once) when a call printed something and has not returned a second
    // later, with the real standard error and what was printed: a damaged file can keep libmdb in one
    // call, printing, without end. The converting child ends itself there.
    static std::function<void(int standardError, const QByteArray& printed)> whenStuck;

private:
    void begin();
    void end();
    void drain();
    void watch();

    int pipe_[2] = {-1, -1};
    int savedOut_ = -1;
    std::atomic<int> savedErr_{-1};
    mutable std::mutex mutex_;
    QByteArray text_;
    std::atomic<bool> inCall_{false};
    std::atomic<bool> stop_{false};
    std::thread watcher_;
};
