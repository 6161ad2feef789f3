// The text a writer puts out: lines ended by CR LF, kept in memory until the runner writes them whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrelo {

class OutputText {
  public:
    void reserve(std::size_t bytes) { m_text.reserve(bytes); }

    // Writes one line and a CR LF.
    void writeLine(std::string_view line) {
        m_text.append(line);
        m_text.append("\r\n", 2);
    }

    const std::string& text() const { return m_text; }
    std::string take() { return std::move(m_text); }

  private:
    std::string m_text;
};

} // namespace ostrelo
