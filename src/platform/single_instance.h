#pragma once
// SingleInstance: one running copy of the program per user, held as an exclusive lock for the run.

#include <QString>

class Prompts;

// The lock is an flock() on a file: the system drops it when the holder ends, crashed or not.
class SingleInstance {
public:
    // name: the program's title; dir: the folder of the lock file (empty: the user's runtime folder).
    explicit SingleInstance(const QString& name, const QString& dir = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum Claim {
        Claimed,        // this process holds the lock (also when it held it already)
        OtherCopyRuns,  // another process holds it
        NoLock,         // no lock file can be made here; the program runs unguarded
    };
    Claim claim();
    bool held() const { return fd_ >= 0; }
    const QString& lockPath() const { return path_; }

    // The start-up step: claims the lock, or tells "程序已运行！" and returns false.
    bool claimOrTell(Prompts& prompts);

private:
    QString path_;
    int fd_ = -1;
};
