// SPDX-License-Identifier: Apache-2.0
// The picture of a prepared drawing, as SVG paths with arcs.
#include "output/OutlinePicture.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ostrelo {

namespace {

constexpr double width = 1200, height = 900, margin = 20, ringRadius = 6;

std::string number(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::round(value * 10) / 10);
    return std::string(buffer, result.ptr);
}

std::string escaped(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (c == '<')
            result += "&lt;";
        else if (c == '>')
            result += "&gt;";
        else if (c == '&')
            result += "&amp;";
        else
            result += c;
    }
    return result;
}

} // namespace

std::string drawOutlinePicture(const OutlinePicture& picture, std::string_view title) {
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    bool any = false;
    auto take = [&](double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y))
            return;
        lo[0] = any ? std::min(lo[0], x) : x;
        lo[1] = any ? std::min(lo[1], y) : y;
        hi[0] = any ? std::max(hi[0], x) : x;
        hi[1] = any ? std::max(hi[1], y) : y;
        any = true;
    };
    for (const auto& v : picture.vertices)
        take(v[0], v[1]);
    for (const auto& e : picture.openEnds)
        take(e[0], e[1]);
    const double extent = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    const double scale = extent > 0 ? std::min((width - 2 * margin) / std::max(hi[0] - lo[0], 1e-300),
                                               (height - 2 * margin) / std::max(hi[1] - lo[1], 1e-300))
                                    : 1;
    auto px = [&](double x) { return number(margin + (x - lo[0]) * scale); };
    auto py = [&](double y) { return number(height - margin - (y - lo[1]) * scale); };

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1200\" height=\"900\" "
                      "viewBox=\"0 0 1200 900\">\n<title>" +
                      escaped(title) + "</title>\n<rect width=\"1200\" height=\"900\" fill=\"white\"/>\n";
    for (std::size_t k = 0; k < picture.starts.size(); ++k) {
        const std::size_t first = picture.starts[k];
        const std::size_t last =
            k + 1 < picture.starts.size() ? picture.starts[k + 1] : picture.vertices.size();
        if (last <= first)
            continue;
        const bool closed = picture.closed[k];
        std::string path = "M" + px(picture.vertices[first][0]) + " " + py(picture.vertices[first][1]);
        const std::size_t segments = closed ? last - first : last - first - 1;
        for (std::size_t s = 0; s < segments; ++s) {
            const auto& a = picture.vertices[first + s];
            const auto& b = picture.vertices[first + s + 1 < last ? first + s + 1 : first];
            const double bulge = a[2];
            if (bulge == 0) {
                path += " L" + px(b[0]) + " " + py(b[1]);
                continue;
            }
            const double chord = std::hypot(b[0] - a[0], b[1] - a[1]);
            const double radius = chord * (1 + bulge * bulge) / (4 * std::fabs(bulge)) * scale;
            // y points down in the picture: a counter-clockwise arc of the drawing is drawn clockwise.
            path += " A" + number(radius) + " " + number(radius) + " 0 " +
                    (std::fabs(bulge) > 1 ? "1" : "0") + " " + (bulge > 0 ? "0" : "1") + " " + px(b[0]) +
                    " " + py(b[1]);
        }
        if (closed)
            path += " Z";
        svg += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + (closed ? "#1f3a93" : "#888888") +
               "\" stroke-width=\"1\"/>\n";
    }
    for (const auto& e : picture.openEnds)
        svg += "<circle cx=\"" + px(e[0]) + "\" cy=\"" + py(e[1]) + "\" r=\"" + number(ringRadius) +
               "\" fill=\"none\" stroke=\"#d00000\" stroke-width=\"2\"/>\n";
    svg += "</svg>\n";
    return svg;
}

} // namespace ostrelo
