// SPDX-License-Identifier: Apache-2.0
// The text of every number that a writer computes itself (bulges), with the optional decimal limit.
#pragma once

#include <cstdint>
#include <string>

namespace ostrelo {

// The decimal limit as a conversion copies it from the settings when it starts.
struct DecimalLimit {
    bool LimitDecimalCheckchecked = false;
    std::int32_t LimitDecimalEdvalue = 4;
};

// With the limit off: the number rounded to 15 significant digits, in fixed notation for exponents
// from -3 to 15 and as "1.5E20" / "9E-5" otherwise, no trailing zeros. With the limit on: the decimals
// beyond the n-th are cut off, never rounded.
std::string myfloattostr(double d, const DecimalLimit& limit);

} // namespace ostrelo
