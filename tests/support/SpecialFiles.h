// SPDX-License-Identifier: Apache-2.0
// Files that are not regular files, and standard streams sent to a file, for the tests of reading and
// writing.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ostrelo::testing {

// Makes a Unix socket file at `path`; false when that is not possible.
inline bool makeSocket(const std::filesystem::path& path) {
    const int socketNumber = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool bound = bind(socketNumber, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(socketNumber);
    return bound;
}

// Sends a standard stream (STDIN_FILENO, STDOUT_FILENO) to a file for as long as it lives.
class RedirectedStream {
  public:
    RedirectedStream(int stream, const std::filesystem::path& file, int flags)
        : m_stream(stream), m_saved(dup(stream)) {
        const int opened = open(file.c_str(), flags);
        dup2(opened, stream);
        close(opened);
    }
    ~RedirectedStream() {
        dup2(m_saved, m_stream);
        close(m_saved);
    }
    RedirectedStream(const RedirectedStream&) = delete;
    RedirectedStream& operator=(const RedirectedStream&) = delete;

  private:
    int m_stream;
    int m_saved;
};

} // namespace ostrelo::testing
