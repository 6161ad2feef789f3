// SPDX-License-Identifier: Apache-2.0
// The header variables that the conversions use: the drawing's version and its units.
#pragma once

#include "drawing/DxfText.h"

#include <cstdint>
#include <optional>

namespace ostrelo {

// Follows the pairs of a drawing in file order. A variable's value is the first pair of its group
// after its name (9 $ACADVER, then group 1; 9 $INSUNITS, then group 70), before the next name.
class HeaderVariables {
  public:
    void take(const ReadPair& pair) {
        if (pair.is(groupcode::HeaderVariable)) {
            m_sawVariable = true;
            m_versionNext = pair.trimmedValue == "$ACADVER";
            m_unitsNext = pair.trimmedValue == "$INSUNITS";
            return;
        }
        if (m_versionNext && pair.is(groupcode::Text)) {
            m_versionNext = false;
            // AC1015 gives 1015; a text that is not AC and a number leaves the version as it was.
            if (pair.trimmedValue.size() > 2)
                parseFlag(pair.trimmedValue.substr(2), m_cadver);
        }
        if (m_unitsNext && pair.is(groupcode::Flags)) {
            m_unitsNext = false;
            std::int32_t units = 0;
            if (parseFlag(pair.trimmedValue, units))
                m_insunits = units;
        }
    }

    std::int32_t cadver() const { return m_cadver; } // 1015 for AC1015; 0 without a version
    std::optional<int> insunits() const { return m_insunits; }
    // Whether a variable's name was taken and its value is still to come.
    bool waiting() const { return m_versionNext || m_unitsNext; }
    // Whether any variable's name was taken. Pairs taken while nothing waits and without a name among them
    // leave every variable as it was.
    bool sawVariable() const { return m_sawVariable; }

  private:
    bool m_versionNext = false;
    bool m_unitsNext = false;
    bool m_sawVariable = false;
    std::int32_t m_cadver = 0;
    std::optional<int> m_insunits;
};

} // namespace ostrelo
