// SPDX-License-Identifier: Apache-2.0
// DrawingHeader: what a drawing's header says about its units and its size, read before converting.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace ostrelo {

struct DrawingExtent {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;

    // The longer side of the box.
    double size() const;
};

struct DrawingHeader {
    std::optional<int> insunits;         // $INSUNITS, when the header names the units
    std::optional<DrawingExtent> extent; // $EXTMIN and $EXTMAX, when both are there and make a box
};

// Reads the HEADER section only (it ends at its ENDSEC or at the first section that is not the header);
// a file that cannot be read, or has no header, gives an empty DrawingHeader.
DrawingHeader readDrawingHeader(const std::filesystem::path& fileName);
DrawingHeader readDrawingHeaderText(std::string_view bytes);

// Whether `tolerance` is large against the drawing: more than a hundredth of its extent's longer side,
// where arcs of small features (lettering, teeth) would be flattened.
bool toleranceIsLargeFor(double tolerance, const DrawingExtent& extent);

} // namespace ostrelo
