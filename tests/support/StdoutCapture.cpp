#include "StdoutCapture.h"

#include <unistd.h>

namespace {

QByteArray readWhole(std::FILE* file) {
    QByteArray text;
    const int descriptor = fileno(file);
    char chunk[4096];
    off_t offset = 0;
    ssize_t count;
    while ((count = pread(descriptor, chunk, sizeof chunk, offset)) > 0) {
        text.append(chunk, int(count));
        offset += count;
    }
    return text;
}

} // namespace

StdoutCapture::StdoutCapture() : file(std::tmpfile()) {
    // Without a file nothing is redirected and the captured text stays empty, so the test's
    // comparisons fail instead of the test crashing.
    if (!file)
        return;
    std::fflush(stdout);
    savedDescriptor = dup(STDOUT_FILENO);
    dup2(fileno(file), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
    restore();
    if (file)
        std::fclose(file);
}

QByteArray StdoutCapture::flushedText() const {
    return file ? readWhole(file) : QByteArray();
}

QByteArray StdoutCapture::restore() {
    if (savedDescriptor >= 0) {
        std::fflush(stdout);
        dup2(savedDescriptor, STDOUT_FILENO);
        close(savedDescriptor);
        savedDescriptor = -1;
        captured = readWhole(file);
    }
    return captured;
}
