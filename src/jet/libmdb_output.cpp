#include "jet/libmdb_output.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kKept = 4096;

}  // namespace

LibmdbOutput::LibmdbOutput()
{
    // Neither end ever blocks: a call that prints more than the pipe holds loses the rest.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
}

LibmdbOutput::~LibmdbOutput()
{
    if (pipe_[0] >= 0) ::close(pipe_[0]);
    if (pipe_[1] >= 0) ::close(pipe_[1]);
}

void LibmdbOutput::begin()
{
    if (pipe_[1] < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = ::dup(STDOUT_FILENO);
    savedErr_ = ::dup(STDERR_FILENO);
    ::dup2(pipe_[1], STDOUT_FILENO);
    ::dup2(pipe_[1], STDERR_FILENO);
}

void LibmdbOutput::end()
{
    if (pipe_[1] < 0) return;
    // libmdb's printf output may still sit in the buffer of stdout.
    std::fflush(stdout);
    std::fflush(stderr);
    std::clearerr(stdout);
    std::clearerr(stderr);
    if (savedOut_ >= 0) ::dup2(savedOut_, STDOUT_FILENO), ::close(savedOut_);
    if (savedErr_ >= 0) ::dup2(savedErr_, STDERR_FILENO), ::close(savedErr_);
    savedOut_ = savedErr_ = -1;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_[0], buffer, sizeof buffer)) > 0)
        if (text_.size() < kKept) text_.append(buffer, qMin<qsizetype>(n, kKept - text_.size()));
}
