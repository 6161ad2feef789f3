// The text a writer puts out: lines ended by CR LF, kept in memory until the runner writes them whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrelo {

// Group code lines that the writers make themselves, exactly as they have always been written (a blank
// before most codes; groupcode:: has the same codes trimmed, as they are compared).
namespace writtencode {
inline constexpr std::string_view Entity = " 0";
inline constexpr std::string_view Handle = " 5";
inline constexpr std::string_view Layer = " 8";
inline constexpr std::string_view X = " 10";
inline constexpr std::string_view Y = " 20";
inline constexpr std::string_view Z = " 30";
inline constexpr std::string_view Bulge = "42";
inline constexpr std::string_view EntitiesFollow = " 66";
inline constexpr std::string_view VertexCount = " 90";
inline constexpr std::string_view SubclassMarker = "100";
} // namespace writtencode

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
