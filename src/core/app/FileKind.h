// What a path names when it is not a regular file, in the words of a refusal.
#pragma once

#include <sys/stat.h>

namespace ostrelo {

inline const char* fileKind(mode_t mode) {
    if (S_ISDIR(mode))
        return "is a folder";
    if (S_ISCHR(mode))
        return "is a device";
    if (S_ISBLK(mode))
        return "is a block device";
    if (S_ISSOCK(mode))
        return "is a socket";
    if (S_ISFIFO(mode))
        return "is a pipe";
    return "is not a regular file";
}

} // namespace ostrelo
