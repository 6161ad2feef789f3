// Writing an output file whole or not at all.
#include "output/OutputFile.h"

#include "drawing/DxfText.h"
#include "localisation/MessageNumbers.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrelo {

// An output that was not committed is deleted here, so a caller that gives up early leaves the
// target path as it was.
OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::open(const std::filesystem::path& target) {
    discard();
    m_target = target;
    m_failed = false;
    m_buffer.clear();
    m_buffer.reserve(bufferLimit);
    std::filesystem::path folder = target.parent_path();
    // The temporary file must lie in the target's own folder, because rename cannot move a file to
    // another file system.
    if (folder.empty())
        folder = ".";
    // Built by appending: GCC 12 at -O3 warns (-Wrestrict) about "." + std::string.
    std::string name = ".";
    name += target.filename().string();
    name += ".ostrelo-XXXXXX";
    std::string pattern = (folder / name).string();
    int descriptor = mkstemp(pattern.data());
    if (descriptor < 0)
        return false;
    // mkstemp makes the file private; the output gets the usual permissions.
    mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives the
    // file mode 0644.
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    m_file = fdopen(descriptor, "wb");
    if (!m_file) {
        close(descriptor);
        unlink(pattern.c_str());
        return false;
    }
    m_temporary = pattern;
    return true;
}

// Without a file, flush returns before clearing, so the text stays in m_buffer, and commit returns
// false.
void OutputFile::openInMemory() {
    discard();
    m_failed = false;
}

void OutputFile::flush() {
    if (!m_file || m_buffer.empty())
        return;
    // After one failed write the later text is dropped, though the buffer is still emptied; commit
    // then reports the failure.
    if (!m_failed && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size())
        m_failed = true;
    m_buffer.clear();
}

bool OutputFile::commit() {
    if (!m_file)
        return false;
    flush();
    bool ok = !m_failed && std::fflush(m_file) == 0;
    // fclose stands first so that it runs even after a failure; it can also be the call that
    // reports a write error.
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    // rename replaces an existing target in one step, so the old file stays whole until the new
    // one is complete.
    if (ok && std::rename(m_temporary.c_str(), m_target.c_str()) == 0) {
        m_temporary.clear();
        return true;
    }
    unlink(m_temporary.c_str());
    m_temporary.clear();
    return false;
}

void OutputFile::discard() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temporary.empty()) {
        unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    m_buffer.clear();
}

bool openConversionOutput(OutputFile& out,
                          const std::filesystem::path& input,
                          const std::filesystem::path& output,
                          Reporter& reporter) {
    if (sameFile(input, output)) {
        reporter.failure(message::SameFile, output.string());
        return false;
    }
    if (!out.open(output)) {
        reporter.failure(message::OutputCannotBeCreated, output.string());
        return false;
    }
    return true;
}

bool commitConversionOutput(OutputFile& out, const std::filesystem::path& output, Reporter& reporter) {
    if (out.commit())
        return true;
    reporter.failure(message::OutputCannotBeCreated, output.string());
    return false;
}

} // namespace ostrelo
