// SPDX-License-Identifier: Apache-2.0
// The picture of a prepared drawing: its outlines as written, and a ring round every open end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrelo {

// The outlines, each a run of vertices (x, y, and the bulge of the segment that starts there).
struct OutlinePicture {
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::uint32_t> starts; // where each outline's vertices start
    std::vector<bool> closed;
    std::vector<std::array<double, 2>> openEnds;

    void add(const std::vector<std::array<double, 3>>& outline, bool isClosed) {
        starts.push_back(static_cast<std::uint32_t>(vertices.size()));
        vertices.insert(vertices.end(), outline.begin(), outline.end());
        closed.push_back(isClosed);
    }
};

// An SVG picture of 1200 x 900 pixels, y pointing up as in the drawing: closed outlines in dark blue,
// open ones in grey, a red ring round each open end, and `title` as its title.
std::string drawOutlinePicture(const OutlinePicture& picture, std::string_view title);

} // namespace ostrelo
