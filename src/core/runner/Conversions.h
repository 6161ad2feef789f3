// SPDX-License-Identifier: Apache-2.0
// The one runner every caller shares: load, refuse the same file, the pure step, write atomically, report.
#pragma once

#include "basics/ConversionKind.h"
#include "basics/ConversionSettings.h"
#include "basics/Progress.h"
#include "basics/Reporter.h"
#include "conversions/Steps.h"

#include "output/ChangePicture.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrelo {

// The runner every caller shares: load -> refuse the same file -> the step -> write atomically -> report.
// Returns the figures on success; std::nullopt when it failed (reported), found nothing (reported:
// messages 15/16 for convert1 and convert3, 24/25 for convert2, 59/60 for prepare) or was cancelled
// (nothing written, nothing reported: the caller knows it cancelled).
// With `picture`, an arc conversion that wrote its output draws the picture of what it changed into it
// (conversionPicture) while the input's and the output's bytes are at hand: standard input and standard
// output cannot be read a second time. Of the output's bytes, what the picture reads (PictureOutput) is
// then also kept in memory as they are written. The picture is drawn before the output is kept, and an
// input that changed meanwhile keeps neither. The outline preparation draws its outlines and a ring
// round each open end (drawOutlinePicture). The other conversions leave `picture` empty. `frame` as
// drawChangePicture's, for the arc conversion's picture.
std::optional<ConversionFigures> runConversion(ConversionKind,
                                               const std::filesystem::path& in,
                                               const std::filesystem::path& out,
                                               const ConversionSettings&,
                                               Reporter&,
                                               Progress&,
                                               std::string* picture = nullptr,
                                               const PictureFrame& frame = {});

// The SVG picture of what the arc conversion changed from `input` to `output` (see
// output/ChangePicture.h), with the summary line of `figures` (conversionSummary) as its title.
std::string conversionPicture(std::string_view input,
                              std::string_view output,
                              const ConversionFigures& figures,
                              const ConversionSettings& settings,
                              const PictureFrame& frame = {});

// The picture of the arc conversion that wrote `out` from `in` with `settings`, drawn again from both files
// for `frame` (a zoom the window asks for): nothing of a picture is kept between drawings, both files are
// read again each time. Where the output has entities in place of polylines, what the picture reads of it
// comes from the conversion run again in the polylines' form. Empty when a file cannot be read any more,
// the input changed while it was read, or `progress` was cancelled.
std::string redrawPicture(const std::filesystem::path& in,
                          const std::filesystem::path& out,
                          const ConversionFigures& figures,
                          const ConversionSettings& settings,
                          const PictureFrame& frame,
                          Progress& progress);

// The runner for each conversion by the name it has always had, without progress; true when the
// output was written.
bool Convert(const ConversionSettings& settings,
             const std::filesystem::path& fname1,
             const std::filesystem::path& fname2,
             Reporter& reporter);
bool convert2(const ConversionSettings& settings,
              const std::filesystem::path& fname1,
              const std::filesystem::path& fname2,
              Reporter& reporter);
bool convert3(const ConversionSettings& settings,
              const std::filesystem::path& fname1,
              const std::filesystem::path& fname2,
              Reporter& reporter);

} // namespace ostrelo
