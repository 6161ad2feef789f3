// SPDX-License-Identifier: Apache-2.0
// What a path names when it is not a regular file, as the reason of a refusal (basics/FailureReason.h).
#pragma once

#include "basics/FailureReason.h"

#include <sys/stat.h>

namespace ostrelo {

inline FailureCode fileKind(mode_t mode) {
    if (S_ISDIR(mode))
        return FailureCode::Folder;
    if (S_ISCHR(mode))
        return FailureCode::Device;
    if (S_ISBLK(mode))
        return FailureCode::BlockDevice;
    if (S_ISSOCK(mode))
        return FailureCode::Socket;
    if (S_ISFIFO(mode))
        return FailureCode::Pipe;
    return FailureCode::NotRegular;
}

} // namespace ostrelo
