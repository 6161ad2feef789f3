// SPDX-License-Identifier: Apache-2.0
// What a finished conversion did, in one line of the current language: the window's status and the
// command line's report.
#pragma once

#include "basics/ConversionKind.h"
#include "basics/ConversionSettings.h"
#include "runner/Conversions.h"

#include <cstdint>
#include <string>

namespace ostrelo {

// "312 Polylinien, 894 Bögen, 13.282 → 1.356 Scheitelpunkte (10 %), 0,8 s" for the arcs; the LINEs
// chained and the polylines made for the lines; the polylines joined for the joining. Where the drawing
// names its units, the tolerance the conversion used follows with them: ", Toleranz 0,1 Zoll".
// One open end of the outline preparation, for the verbose command line: "Offenes Ende bei x = 1,5, y = 2".
std::u16string openEndText(double x, double y);

std::u16string
conversionSummary(ConversionKind kind, const ConversionFigures& figures, const ConversionSettings& settings);

// The name of a $INSUNITS value in the current language ("Zoll", "mm"); empty for 0 (no units) and
// for values the format does not define.
std::u16string unitName(int insunits);

// Numbers as the current language writes them. Its separators come from the table, as the
// translation of the number "1.234,5" (German: point between thousands, comma before decimals).
std::u16string formatCount(std::int64_t count);
// `value` with `decimals` decimals, rounded; with `dropZeros` trailing zeros go: 0.1 gives "0,1"
// and 14.0 "14" (tolerances), without them 0.0 stays "0,0" (seconds).
std::u16string formatDecimal(double value, int decimals, bool dropZeros = true);

} // namespace ostrelo
