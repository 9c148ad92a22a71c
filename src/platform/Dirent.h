#pragma once
// One record of getdents64 as the kernel lays it out: folders are read straight from the
// system call, without a DIR stream.
#include <sys/types.h>

namespace platform {

struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

} // namespace platform
