#pragma once

#include <cerrno>
#include <cstddef>
#include <sys/types.h>
#include <unistd.h>

// The reads and writes the archive readers and writers make on their own descriptors, carried on
// through signals. Any thread.

// Some bytes: the count, 0 at the end, -1 with errno set on a failure.
inline ssize_t readRetrying(int fd, void* buffer, size_t size)
{
    for (;;) {
        const ssize_t count = ::read(fd, buffer, size);
        if (count >= 0 || errno != EINTR)
            return count;
    }
}

// Every byte, through short writes; false with errno set on a failure.
inline bool writeAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t step = ::write(fd, bytes, size);
        if (step < 0 && errno == EINTR)
            continue;
        if (step < 0)
            return false;
        bytes += step;
        size -= size_t(step);
    }
    return true;
}
