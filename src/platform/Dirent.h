#pragma once
// One record of getdents64 as the kernel lays it out: folders are read straight from the
// system call, without a DIR stream.
#include <cerrno>
#include <cstddef>
#include <memory>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Hands visit(name, type) every name but "." and ".." of the folder open at dirFd, from where
// its reading stands, bufferBytes of records per system call; visit returns false to stop.
// 0, or the error that ended the reading.
template <class Visit>
int ReadNamesAt(int dirFd, size_t bufferBytes, const Visit& visit) {
    std::unique_ptr<char[]> buffer(new char[bufferBytes]);
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dirFd, buffer.get(), bufferBytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        for (long pos = 0; pos < n;) {
            const auto* d = reinterpret_cast<const LinuxDirent64*>(buffer.get() + pos);
            pos += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (!visit(name, d->d_type)) return 0;
        }
    }
}

} // namespace platform
