// SPDX-License-Identifier: Apache-2.0
// DrawingHeader: a walk over the header's pairs that stops where the header ends.
#include "DrawingHeader.h"

#include "basics/NumberText.h"

#include "drawing/DxfText.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

namespace ostrelo {

namespace {

// The header is the first section; this much of a file is read at most to find it.
constexpr std::size_t headerReadLimit = std::size_t(4) << 20;

// What the walk learns, pair by pair.
class HeaderWalk {
  public:
    // False once the header has ended.
    bool take(std::string_view code, std::string_view value) {
        if (code == groupcode::Entity) {
            if (value == "ENDSEC" && m_inHeader)
                return false;
            m_variable.clear();
            return true;
        }
        if (code == groupcode::Name && !m_inHeader) {
            if (value != "HEADER")
                return false;
            m_inHeader = true;
            return true;
        }
        if (!m_inHeader)
            return true;
        if (code == groupcode::HeaderVariable) {
            m_variable = std::string(value);
            return true;
        }
        double number = 0;
        if (m_variable == "$INSUNITS" && code == groupcode::Flags) {
            std::int32_t units = 0;
            if (parseFlag(value, units))
                m_header.insunits = units;
        } else if ((m_variable == "$EXTMIN" || m_variable == "$EXTMAX") &&
                   (code == groupcode::X || code == groupcode::Y) && parseCoordinate(value, number) &&
                   std::isfinite(number)) {
            const bool isMin = m_variable == "$EXTMIN";
            std::optional<double>& slot =
                code == groupcode::X ? (isMin ? m_minX : m_maxX) : (isMin ? m_minY : m_maxY);
            slot = number;
        }
        return true;
    }

    DrawingHeader result() const {
        DrawingHeader header = m_header;
        // An empty drawing's header holds an inverted box (1e20, -1e20); it says nothing of the size.
        if (m_minX && m_minY && m_maxX && m_maxY && *m_maxX >= *m_minX && *m_maxY >= *m_minY)
            header.extent = DrawingExtent{*m_minX, *m_minY, *m_maxX, *m_maxY};
        return header;
    }

  private:
    bool m_inHeader = false;
    std::string m_variable;
    DrawingHeader m_header;
    std::optional<double> m_minX, m_minY, m_maxX, m_maxY;
};

} // namespace

double DrawingExtent::size() const {
    return std::max(maxX - minX, maxY - minY);
}

DrawingHeader readDrawingHeaderText(std::string_view bytes) {
    HeaderWalk walk;
    std::size_t at = 0;
    auto nextLine = [&bytes, &at](std::string_view& line) {
        if (at >= bytes.size())
            return false;
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            end = bytes.size();
        line = trimDxf(bytes.substr(at, end - at));
        at = end + 1;
        return true;
    };
    std::string_view code;
    std::string_view value;
    while (nextLine(code) && nextLine(value))
        if (!walk.take(code, value))
            break;
    return walk.result();
}

DrawingHeader readDrawingHeader(const std::filesystem::path& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        return {};
    std::string bytes(headerReadLimit, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return readDrawingHeaderText(bytes);
}

bool toleranceIsLargeFor(double tolerance, const DrawingExtent& extent) {
    const double size = extent.size();
    return size > 0 && tolerance > size / 100;
}

} // namespace ostrelo
