#pragma once
// LibmdbOutput: catches what libmdb prints (its warnings about a damaged file) while one of its calls runs.

#include <QByteArray>

class LibmdbOutput {
public:
    // Opens the pipe that standard output and error go into during a call.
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
    const QByteArray& text() const { return text_; }
    bool printed() const { return !text_.isEmpty(); }

private:
    void begin();
    void end();

    int pipe_[2] = {-1, -1};
    int savedOut_ = -1;
    int savedErr_ = -1;
    QByteArray text_;
};
