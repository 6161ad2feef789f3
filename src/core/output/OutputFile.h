// An output file that is written whole or not at all: a temporary file in the output's folder, renamed
// over the output only when everything was written.
#pragma once

#include "app/Reporter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace ostrelo {

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // a file that was not committed is removed

    // Creates the temporary file next to `target`; false when that is not possible.
    bool open(const std::filesystem::path& target);
    // Keeps every line in memory instead (the fuzz target compares outputs without touching the disk).
    void openInMemory();
    const std::string& bytesInMemory() const { return m_buffer; }

    // Writes one line and a CR LF.
    void writeLine(std::string_view line) {
        if (m_buffer.size() + line.size() + 2 > bufferLimit && m_file)
            flush();
        m_buffer.append(line);
        m_buffer.append("\r\n", 2);
    }

    // Flushes and renames the temporary file over the target; false on any write error (the target is
    // then untouched and the temporary file removed). The bytes are not forced to the disk with fsync:
    // measured on this project's 2-core build machine, that took 2.3 s of a 100 MB conversion's 3 s,
    // and the rename still replaces the target only once every byte was written without error.
    bool commit();
    // Removes the temporary file; the target is untouched.
    void discard();

  private:
    static constexpr std::size_t bufferLimit = std::size_t(1) << 20;
    void flush();

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::FILE* m_file = nullptr;
    std::string m_buffer;
    bool m_failed = false;
};

// Opens a conversion's output: refuses the input itself, also through a link (message 17), and reports
// an output that cannot be created (message 10).
bool openConversionOutput(OutputFile& out,
                          const std::filesystem::path& input,
                          const std::filesystem::path& output,
                          Reporter& reporter);

// Commits a conversion's output; a write failure is reported with message 10.
bool commitConversionOutput(OutputFile& out, const std::filesystem::path& output, Reporter& reporter);

} // namespace ostrelo
