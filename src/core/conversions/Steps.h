// SPDX-License-Identifier: Apache-2.0
// The three conversions as pure steps: bytes in, bytes out.
#pragma once

#include "basics/ConversionSettings.h"
#include "basics/Progress.h"
#include "conversions/ConversionResult.h"

#include <string_view>

namespace ostrelo {

// Arcs in polylines: runs of short segments on one circle become one arc segment each.
ConversionResult convertArcs(std::string_view input, const ConversionSettings&, Progress&);
// Lines to polylines: LINE entities that follow each other head to tail become polylines.
ConversionResult convertLines(std::string_view input, const ConversionSettings&, Progress&);
// Polyline joining: polylines whose start meets another's end are appended to it.
ConversionResult convertPolylines(std::string_view input, const ConversionSettings&, Progress&);

} // namespace ostrelo
