// Writing a file whole or not at all, through a temporary file in the target's folder.
#include "app/SafeWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrelo {

SafeWrite::~SafeWrite() {
    discard();
}

void SafeWrite::fail(int error) {
    m_failed = true;
    if (m_reason.empty() && error != 0)
        m_reason = std::strerror(error);
}

bool SafeWrite::open(const std::filesystem::path& target) {
    discard();
    m_target = target;
    m_failed = false;
    m_reason.clear();
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    // Built by appending: GCC 12 at -O3 warns (-Wrestrict) about "." + std::string.
    std::string name = ".";
    name += target.filename().string();
    name += ".ostrelo-XXXXXX";
    std::string pattern = (folder / name).string();
    m_descriptor = mkstemp(pattern.data());
    if (m_descriptor < 0) {
        fail(errno);
        return false;
    }
    m_temporary = pattern;
    // mkstemp makes the file private; the output gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(m_descriptor, 0666 & ~mask);
    return true;
}

bool SafeWrite::write(std::string_view bytes) {
    if (m_descriptor < 0 || m_failed)
        return false;
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            fail(written < 0 ? errno : EIO);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool SafeWrite::commit() {
    if (m_descriptor < 0)
        return false;
    if (close(m_descriptor) != 0)
        fail(errno);
    m_descriptor = -1;
    if (!m_failed && std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        fail(errno);
    if (!m_failed) {
        m_temporary.clear();
        return true;
    }
    discard();
    return false;
}

void SafeWrite::discard() {
    if (m_descriptor >= 0) {
        close(m_descriptor);
        m_descriptor = -1;
    }
    if (!m_temporary.empty()) {
        unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

bool writeWholeFile(const std::filesystem::path& target, std::string_view bytes, std::string* reason) {
    SafeWrite file;
    const bool written = file.open(target) && file.write(bytes) && file.commit();
    if (!written && reason)
        *reason = file.reason();
    return written;
}

} // namespace ostrelo
