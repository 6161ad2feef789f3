// The three conversions, one call each: settings, input path, output path, reporter.
#pragma once

#include "app/ConversionSettings.h"
#include "app/Reporter.h"

#include <filesystem>

namespace ostrelo {

// Arcs in polylines: runs of short segments on one circle become one arc segment each.
bool Convert(const ConversionSettings& settings,
             const std::filesystem::path& fname1,
             const std::filesystem::path& fname2,
             Reporter& reporter);

// Lines to polylines: LINE entities that follow each other head to tail become polylines.
bool convert2(const ConversionSettings& settings,
              const std::filesystem::path& fname1,
              const std::filesystem::path& fname2,
              Reporter& reporter);

// Polyline joining: polylines whose start meets another's end are appended to it.
bool convert3(const ConversionSettings& settings,
              const std::filesystem::path& fname1,
              const std::filesystem::path& fname2,
              Reporter& reporter);

} // namespace ostrelo
