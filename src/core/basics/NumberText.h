// SPDX-License-Identifier: Apache-2.0
// Numbers read from text whatever the locale: the coordinates and flags of a drawing, the settings.
#pragma once

#include <cstdint>
#include <string_view>

namespace ostrelo {

// A coordinate value: optional blanks (character 32 only), an optional sign, digits with an optional
// point and fraction, an optional exponent, optional trailing blanks, nothing else. No comma, no
// thousands separator. A value beyond the range of a double does not convert. On failure `value`
// keeps what it held.
bool parseCoordinate(std::string_view text, double& value);
// The same reading without the shortcut for the common coordinate; its results are parseCoordinate's.
bool parseCoordinateInFull(std::string_view text, double& value);

// A flag value: leading blanks, an optional sign, decimal digits, nothing after them (32-bit).
bool parseFlag(std::string_view text, std::int32_t& value);

} // namespace ostrelo
