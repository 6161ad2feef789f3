// SPDX-License-Identifier: Apache-2.0
// The picture of what the arc conversion changed: both drawings read again, their polylines paired and
// drawn as SVG.
#include "output/ChangePicture.h"

#include "drawing/PolylineReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ostrelo {

namespace {

struct PicturePoint {
    double x = 0;
    double y = 0;
    double bulge = 0; // of the segment that starts here
};

struct PicturePolyline {
    std::size_t first = 0; // in PictureDrawing::points
    std::size_t count = 0;
    bool closed = false;
    bool drawn = false; // a 2D polyline whose coordinates were all read
    bool curve = false; // a SPLINE or ELLIPSE, which holds the place of the polyline written for it
};

struct PictureDrawing {
    std::vector<PicturePoint> points;
    std::vector<PicturePolyline> polylines;
};

// A 3D polyline ignores bulges, and a mesh's vertices are nodes that its faces refer to by number: neither
// is a path in the plane.
bool isPlanePath(const tpoly& poly) {
    if (poly.unreadableCoordinates)
        return false;
    constexpr std::int32_t notAPath =
        polylineflag::Polyline3D | polylineflag::PolygonMesh | polylineflag::PolyfaceMesh;
    return poly.kind == PolylineKind::LwPolyline || (poly.headerFlags & notAPath) == 0;
}

PictureDrawing readPicture(std::string_view bytes) {
    PictureDrawing drawing;
    DxfText text;
    text.borrow(bytes);
    std::vector<GroupPair> vertexPairs;
    walkPolylines(
        text,
        vertexPairs,
        [&](tpoly& poly) {
            PicturePolyline polyline;
            polyline.first = drawing.points.size();
            polyline.closed = (poly.headerFlags & polylineflag::Closed) != 0;
            polyline.drawn = isPlanePath(poly);
            for (std::int32_t i = 0; polyline.drawn && i < poly.anzp; ++i) {
                const Tmypoi& vertex = poly.ps[static_cast<std::size_t>(i)];
                PicturePoint point{vertex.x, vertex.y, 0};
                for (std::uint32_t k = 0; k < vertex.code.count; ++k) {
                    const GroupPair& pair = vertexPairs[vertex.code.first + k];
                    if (trimDxf(text.line(pair.code)) == groupcode::Bulge &&
                        !parseCoordinate(text.line(pair.value), point.bulge))
                        point.bulge = 0;
                }
                if (!std::isfinite(point.bulge))
                    point.bulge = 0;
                // A coordinate of 1e308 or an infinity has no place in a picture of the rest.
                if (!std::isfinite(point.x) || !std::isfinite(point.y) || std::abs(point.x) > 1e150 ||
                    std::abs(point.y) > 1e150)
                    polyline.drawn = false;
                drawing.points.push_back(point);
            }
            if (!polyline.drawn)
                drawing.points.resize(polyline.first);
            polyline.count = drawing.points.size() - polyline.first;
            drawing.polylines.push_back(polyline);
            // Each polyline's vertex pairs are read here and needed no more.
            vertexPairs.clear();
        },
        [&, inEntities = false](const ReadPair& pair) mutable {
            // A curve that convert1 --curves replaces takes a place in the order of polylines, so that
            // both drawings' polylines still pair up.
            if (pair.is(groupcode::Entity, "ENDSEC"))
                inEntities = false;
            else if (pair.is(groupcode::Name, "ENTITIES"))
                inEntities = true;
            else if (inEntities && pair.is(groupcode::Entity) &&
                     (pair.trimmedValue == "SPLINE" || pair.trimmedValue == "ELLIPSE")) {
                PicturePolyline curve;
                curve.first = drawing.points.size();
                curve.curve = true;
                drawing.polylines.push_back(curve);
            }
        },
        [](std::size_t) { return false; });
    return drawing;
}

// The arc from a to b with `bulge` (the tangent of a quarter of its angle, positive counter-clockwise).
struct Arc {
    double chord = 0;
    double radius = 0;
    double apexX = 0, apexY = 0;     // the arc's middle
    double centreX = 0, centreY = 0; // its circle's centre
};

Arc arcBetween(const PicturePoint& a, const PicturePoint& b, double bulge) {
    Arc arc;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    arc.chord = std::hypot(dx, dy);
    if (arc.chord == 0 || bulge == 0)
        return arc;
    const double sagitta = bulge * arc.chord / 2;
    arc.apexX = (a.x + b.x) / 2 + sagitta * dy / arc.chord;
    arc.apexY = (a.y + b.y) / 2 - sagitta * dx / arc.chord;
    arc.radius = arc.chord * (1 + bulge * bulge) / (4 * std::abs(bulge));
    const double towardsChord = (arc.radius - std::abs(sagitta)) / std::abs(sagitta);
    arc.centreX = (a.x + b.x) / 2 + ((a.x + b.x) / 2 - arc.apexX) * towardsChord;
    arc.centreY = (a.y + b.y) / 2 + ((a.y + b.y) / 2 - arc.apexY) * towardsChord;
    return arc;
}

struct Bounds {
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;

    void add(double x, double y) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    bool empty() const { return minX > maxX; }
};

// Every point and every arc's outermost reach: its middle, or its whole circle when it is more than a
// half circle.
void addToBounds(Bounds& bounds, const PictureDrawing& drawing) {
    for (const PicturePolyline& polyline : drawing.polylines) {
        if (!polyline.drawn)
            continue;
        for (std::size_t k = 0; k < polyline.count; ++k) {
            const PicturePoint& point = drawing.points[polyline.first + k];
            bounds.add(point.x, point.y);
            const bool last = k + 1 == polyline.count;
            if (point.bulge == 0 || (last && !polyline.closed))
                continue;
            const Arc arc =
                arcBetween(point, drawing.points[polyline.first + (last ? 0 : k + 1)], point.bulge);
            if (arc.chord == 0)
                continue;
            if (std::abs(point.bulge) > 1) {
                bounds.add(arc.centreX - arc.radius, arc.centreY - arc.radius);
                bounds.add(arc.centreX + arc.radius, arc.centreY + arc.radius);
            } else {
                bounds.add(arc.apexX, arc.apexY);
            }
        }
    }
}

// From drawing units to the picture's pixels, y turned down.
class Placement {
  public:
    explicit Placement(const Bounds& bounds) {
        if (bounds.empty())
            return;
        const double inner = picture::width - 2 * picture::margin;
        const double innerHeight = picture::height - 2 * picture::margin;
        const double spanX = bounds.maxX - bounds.minX;
        const double spanY = bounds.maxY - bounds.minY;
        if (spanX > 0 || spanY > 0)
            m_scale =
                std::min(spanX > 0 ? inner / spanX : HUGE_VAL, spanY > 0 ? innerHeight / spanY : HUGE_VAL);
        m_left = picture::margin + (inner - spanX * m_scale) / 2 - bounds.minX * m_scale;
        m_top = picture::margin + (innerHeight - spanY * m_scale) / 2 + bounds.maxY * m_scale;
    }
    double x(double drawingX) const { return m_left + drawingX * m_scale; }
    double y(double drawingY) const { return m_top - drawingY * m_scale; }
    double scale() const { return m_scale; }

  private:
    double m_scale = 1;
    double m_left = 0;
    double m_top = 0;
};

// A number to a tenth of a pixel, without a trailing ".0".
void appendNumber(std::string& out, double value) {
    double rounded = std::round(value / picture::resolution) * picture::resolution;
    if (rounded == 0)
        rounded = 0; // no "-0"
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, rounded, std::chars_format::fixed, 1);
    std::string_view text(digits, static_cast<std::size_t>(result.ptr - digits));
    if (text.ends_with(".0"))
        text.remove_suffix(2);
    out += text;
}

struct ScreenPoint {
    double x = 0;
    double y = 0;
};

double distance(const ScreenPoint& a, const ScreenPoint& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The path commands of one piece of a polyline: straight or an arc, from wherever the path stands.
class PathText {
  public:
    PathText(std::string& out, const Placement& placement) : m_out(out), m_placement(placement) {}

    ScreenPoint place(const PicturePoint& point) const {
        return {m_placement.x(point.x), m_placement.y(point.y)};
    }
    void moveTo(const ScreenPoint& to) {
        command('M');
        point(to);
        m_command = 'L'; // numbers after a move continue as lines
    }
    // A segment from `from` to `to` with `bulge` (drawing units); the path stands at `from`'s place.
    void segment(const PicturePoint& from, const PicturePoint& to, double bulge) {
        const ScreenPoint end = place(to);
        const Arc arc = arcBetween(from, to, bulge);
        const double radius = arc.radius * m_placement.scale();
        // An arc this flat is a line at the picture's scale; its radius would only add digits.
        if (bulge == 0 || arc.chord == 0 || radius > 1e6) {
            command('L');
            point(end);
            return;
        }
        command('A');
        appendNumber(m_out, radius);
        m_out += ' ';
        appendNumber(m_out, radius);
        // A positive bulge turns counter-clockwise as the drawing is seen (y up); turning y down keeps
        // what is seen, and SVG's sweep 1 is clockwise as seen.
        m_out += std::abs(bulge) > 1 ? " 0 1 " : " 0 0 ";
        m_out += bulge > 0 ? '0' : '1';
        m_out += ' ';
        point(end);
    }
    void close() { m_out += 'Z'; }

  private:
    void command(char letter) {
        if (letter != m_command) {
            m_out += letter;
            m_command = letter;
        } else {
            m_out += ' ';
        }
    }
    void point(const ScreenPoint& p) {
        appendNumber(m_out, p.x);
        m_out += ' ';
        appendNumber(m_out, p.y);
    }

    std::string& m_out;
    const Placement& m_placement;
    char m_command = 0;
};

void drawBefore(std::string& out, const PictureDrawing& drawing, const Placement& placement) {
    for (const PicturePolyline& polyline : drawing.polylines) {
        if (!polyline.drawn || polyline.count < 2)
            continue;
        const PicturePoint* points = &drawing.points[polyline.first];
        const std::size_t start = out.size();
        out += "<path d=\"";
        PathText path(out, placement);
        ScreenPoint drawnTo = path.place(points[0]);
        path.moveTo(drawnTo);
        bool drawn = false;
        for (std::size_t k = 1; k < polyline.count; ++k) {
            const ScreenPoint next = path.place(points[k]);
            if (distance(drawnTo, next) < picture::mergedPointDistance)
                continue;
            path.segment(points[k - 1], points[k], points[k - 1].bulge);
            drawnTo = next;
            drawn = true;
        }
        // A polyline within a quarter of a pixel would show nothing: a drawing of a million tiny
        // polylines does not become a picture of a million empty paths.
        if (!drawn) {
            out.resize(start);
            continue;
        }
        if (polyline.closed) {
            const PicturePoint& last = points[polyline.count - 1];
            if (last.bulge != 0 && distance(drawnTo, path.place(points[0])) >= picture::mergedPointDistance)
                path.segment(last, points[0], last.bulge);
            path.close();
        }
        out += "\"/>\n";
    }
}

// Where each vertex of an output polyline stands in its input polyline; empty when one is not found.
std::vector<std::size_t> findKeptVertices(const PicturePoint* input,
                                          std::size_t inputCount,
                                          const PicturePoint* output,
                                          std::size_t outputCount) {
    std::vector<std::size_t> places;
    places.reserve(outputCount);
    std::size_t next = 0;
    for (std::size_t k = 0; k < outputCount; ++k) {
        while (next < inputCount && (input[next].x != output[k].x || input[next].y != output[k].y))
            ++next;
        if (next == inputCount)
            return {};
        places.push_back(next++);
    }
    return places;
}

void drawRuns(std::string& out,
              const PictureDrawing& before,
              const PictureDrawing& after,
              const Placement& placement) {
    const std::size_t paired = std::min(before.polylines.size(), after.polylines.size());
    for (std::size_t i = 0; i < paired; ++i) {
        const PicturePolyline& in = before.polylines[i];
        const PicturePolyline& kept = after.polylines[i];
        const PicturePoint* output = &after.points[kept.first];
        if (in.curve && kept.drawn && kept.count >= 2) {
            // The polyline written for a curve: every segment of it is the conversion's.
            for (std::size_t k = 0; k + (kept.closed ? 0 : 1) < kept.count; ++k) {
                out += "<path d=\"";
                PathText path(out, placement);
                path.moveTo(path.place(output[k]));
                path.segment(output[k], output[(k + 1) % kept.count], output[k].bulge);
                out += "\"/>\n";
            }
            continue;
        }
        if (!in.drawn || !kept.drawn || kept.count < 2)
            continue;
        const PicturePoint* input = &before.points[in.first];
        const std::vector<std::size_t> places = findKeptVertices(input, in.count, output, kept.count);
        if (places.empty())
            continue;
        // A segment of the output was written by the conversion when vertices between its ends were
        // left out, or when its bulge is not the input's.
        auto replaced = [&](std::size_t k, bool skipped) {
            return skipped || output[k].bulge != input[places[k]].bulge;
        };
        auto draw = [&](std::size_t k, std::size_t next) {
            out += "<path d=\"";
            PathText path(out, placement);
            path.moveTo(path.place(output[k]));
            path.segment(output[k], output[next], output[k].bulge);
            out += "\"/>\n";
        };
        for (std::size_t k = 0; k + 1 < kept.count; ++k)
            if (replaced(k, places[k + 1] > places[k] + 1))
                draw(k, k + 1);
        if (kept.closed) {
            const std::size_t k = kept.count - 1;
            if (replaced(k, places[k] + 1 < in.count || places[0] > 0))
                draw(k, 0);
        }
    }
}

void drawKept(std::string& out, const PictureDrawing& after, const Placement& placement) {
    for (const PicturePolyline& polyline : after.polylines) {
        if (!polyline.drawn)
            continue;
        bool any = false;
        ScreenPoint last;
        for (std::size_t k = 0; k < polyline.count; ++k) {
            const PicturePoint& point = after.points[polyline.first + k];
            const ScreenPoint at{placement.x(point.x), placement.y(point.y)};
            if (any && distance(last, at) < picture::mergedDotDistance)
                continue;
            out += "<circle cx=\"";
            appendNumber(out, at.x);
            out += "\" cy=\"";
            appendNumber(out, at.y);
            out += "\" r=\"";
            appendNumber(out, picture::dotRadius);
            out += "\"/>\n";
            last = at;
            any = true;
        }
    }
}

// Decodes one UTF-8 character at `text[i]`; returns its length, or 0 when the bytes are no character.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& character) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        character = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        character = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        character = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        character = lead & 0x07;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        character = (character << 6) | (byte(i + k) & 0x3F);
    }
    if (character < smallest || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
        return 0;
    return length;
}

bool allowedInXml(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           c >= 0x10000;
}

} // namespace

std::string xmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t character = 0;
        const std::size_t length = decodeUtf8(text, i, character);
        if (length == 0 || !allowedInXml(character)) {
            out += "\xEF\xBF\xBD"; // U+FFFD
            i += std::max<std::size_t>(length, 1);
            continue;
        }
        switch (character) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string drawChangePicture(std::string_view input, std::string_view output, std::string_view title) {
    const PictureDrawing before = readPicture(input);
    const PictureDrawing after = readPicture(output);
    Bounds bounds;
    addToBounds(bounds, before);
    addToBounds(bounds, after);
    const Placement placement(bounds);

    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
    appendNumber(out, picture::width);
    out += "\" height=\"";
    appendNumber(out, picture::height);
    out += "\" viewBox=\"0 0 ";
    appendNumber(out, picture::width);
    out += ' ';
    appendNumber(out, picture::height);
    out += "\">\n<title>";
    out += xmlText(title);
    out += "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    out += "<g id=\"before\" fill=\"none\" stroke=\"";
    out += picture::beforeColour;
    out += "\" stroke-width=\"0.6\" stroke-linejoin=\"round\">\n";
    drawBefore(out, before, placement);
    out += "</g>\n<g id=\"runs\" fill=\"none\" stroke=\"";
    out += picture::runColour;
    out += "\" stroke-width=\"1.6\" stroke-linecap=\"round\">\n";
    drawRuns(out, before, after, placement);
    out += "</g>\n<g id=\"kept\" fill=\"";
    out += picture::dotColour;
    out += "\">\n";
    drawKept(out, after, placement);
    out += "</g>\n</svg>\n";
    return out;
}

} // namespace ostrelo
