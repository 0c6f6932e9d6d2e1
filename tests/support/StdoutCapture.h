#ifndef STDOUTCAPTURE_H
#define STDOUTCAPTURE_H

#include <QByteArray>

#include <cstdio>

// Redirects file descriptor 1 into a temporary file for the lifetime of the object. Qt Test
// prints to standard output too, so compare only after restore() (or the destructor).
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // What has reached the file, without flushing the stdio buffer: shows what the code under
    // test flushed itself.
    QByteArray flushedText() const;
    // Flushes stdout, puts the real standard output back and returns everything captured.
    QByteArray restore();

private:
    std::FILE* file = nullptr;
    int savedDescriptor = -1;
    QByteArray captured;
};

#endif // STDOUTCAPTURE_H
