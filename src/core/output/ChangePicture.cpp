// SPDX-License-Identifier: Apache-2.0
// The picture of what the arc conversion changed: both drawings read again, their polylines paired and
// drawn as SVG.
#include "output/ChangePicture.h"

#include "drawing/PolylineReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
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

// Vertices held at once while a polyline is read for the picture: a polyline of millions costs no
// more than one of this many (its records are about 130 bytes a vertex).
constexpr std::int32_t pictureWindow = std::int32_t(1) << 16;

// A vertex as the picture takes it: its coordinates, and the bulge of its last group 42 (0 when that
// does not convert or is not finite).
PicturePoint
pictureVertex(const DxfText& text, const std::vector<GroupPair>& vertexPairs, const Tmypoi& vertex) {
    PicturePoint point{vertex.x, vertex.y, 0};
    for (std::uint32_t k = 0; k < vertex.code.count; ++k) {
        const GroupPair& pair = vertexPairs[vertex.code.first + k];
        if (trimDxf(text.line(pair.code)) == groupcode::Bulge &&
            !parseCoordinate(text.line(pair.value), point.bulge))
            point.bulge = 0;
    }
    if (!std::isfinite(point.bulge))
        point.bulge = 0;
    return point;
}

// A coordinate of 1e308 or an infinity has no place in a picture of the rest.
bool placeable(const PicturePoint& point) {
    return std::isfinite(point.x) && std::isfinite(point.y) && std::abs(point.x) <= 1e150 &&
           std::abs(point.y) <= 1e150;
}

// Calls onVertex(const PicturePoint&) for every vertex of every polyline of the ENTITIES section, in file
// order, onPolyline(const tpoly&) after each polyline's last vertex (the record then holds its flags
// and its last window of vertices), and onCurve() at each SPLINE or ELLIPSE there: a curve that
// convert1 --curves replaces takes a place in the order of polylines, so that both drawings' polylines
// still pair up. The polylines are read a window of vertices at a time, as the arc
// conversion reads them; a window ends only before a vertex, so each vertex is read whole.
template <class OnVertex, class OnPolyline, class OnCurve>
void walkPictureVertices(std::string_view bytes,
                         OnVertex&& onVertex,
                         OnPolyline&& onPolyline,
                         OnCurve&& onCurve) {
    DxfText text;
    text.borrow(bytes);
    PairReader reader(text);
    SectionWalker walker(reader);
    std::vector<GroupPair> vertexPairs;
    ReadPair pair;
    while (walker.next(pair)) {
        if (!walker.inEntities() || !opensPolyline(pair)) {
            if (walker.inEntities() && pair.is(groupcode::Entity) &&
                (pair.trimmedValue == "SPLINE" || pair.trimmedValue == "ELLIPSE"))
                onCurve();
            continue;
        }
        const PolylineKind kind =
            pair.trimmedValue == "POLYLINE" ? PolylineKind::Polyline : PolylineKind::LwPolyline;
        tpoly poly;
        PolylineEntityReader entity(reader, pair, kind, poly, vertexPairs);
        for (;;) {
            const bool whole = entity.readOn(pictureWindow);
            for (std::int32_t i = 0; i < poly.anzp; ++i)
                onVertex(pictureVertex(text, vertexPairs, poly.ps[static_cast<std::size_t>(i)]));
            if (whole)
                break;
            entity.dropVertices(poly.anzp);
        }
        onPolyline(poly);
        vertexPairs.clear();
        if (entity.end().pending)
            walker.setPending(entity.end().endingPair);
    }
}

// Every polyline with its points: for the output, whose vertices are few where arcs replaced them.
PictureDrawing readPicture(std::string_view bytes) {
    PictureDrawing drawing;
    bool placed = true;
    walkPictureVertices(
        bytes,
        [&](const PicturePoint& point) {
            placed = placed && placeable(point);
            if (placed)
                drawing.points.push_back(point);
        },
        [&](const tpoly& poly) {
            PicturePolyline polyline;
            polyline.first = drawing.polylines.empty()
                                 ? 0
                                 : drawing.polylines.back().first + drawing.polylines.back().count;
            polyline.closed = (poly.headerFlags & polylineflag::Closed) != 0;
            polyline.drawn = isPlanePath(poly) && placed;
            if (!polyline.drawn)
                drawing.points.resize(polyline.first);
            polyline.count = drawing.points.size() - polyline.first;
            drawing.polylines.push_back(polyline);
            placed = true;
        },
        [&] {
            PicturePolyline curve;
            curve.first = drawing.points.size();
            curve.curve = true;
            drawing.polylines.push_back(curve);
        });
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

// The outermost reach of the segment from a to b with a's bulge, beyond its ends: the arc's middle, or its
// whole circle when it is more than a half circle.
void addArcToBounds(Bounds& bounds, const PicturePoint& a, const PicturePoint& b) {
    if (a.bulge == 0)
        return;
    const Arc arc = arcBetween(a, b, a.bulge);
    if (arc.chord == 0)
        return;
    if (std::abs(a.bulge) > 1) {
        bounds.add(arc.centreX - arc.radius, arc.centreY - arc.radius);
        bounds.add(arc.centreX + arc.radius, arc.centreY + arc.radius);
    } else {
        bounds.add(arc.apexX, arc.apexY);
    }
}

// Every point and every arc's outermost reach.
void addToBounds(Bounds& bounds, const PictureDrawing& drawing) {
    for (const PicturePolyline& polyline : drawing.polylines) {
        if (!polyline.drawn)
            continue;
        for (std::size_t k = 0; k < polyline.count; ++k) {
            const PicturePoint& point = drawing.points[polyline.first + k];
            bounds.add(point.x, point.y);
            const bool last = k + 1 == polyline.count;
            if (!last || polyline.closed)
                addArcToBounds(bounds, point, drawing.points[polyline.first + (last ? 0 : k + 1)]);
        }
    }
}

// What the picture keeps of an input polyline between its two readings: not its vertices, which a
// drawing of 10 million holds 240 MB of.
struct InputPolyline {
    std::size_t count = 0; // vertices, when drawn
    bool closed = false;
    bool curve = false; // a SPLINE or ELLIPSE (see PicturePolyline)
    bool drawn = false; // a 2D polyline whose coordinates were all read and all lie within reach
};

// The first reading of the input: each polyline's outline, and the bounds of those drawn.
std::vector<InputPolyline> outlineInput(std::string_view input, Bounds& bounds) {
    std::vector<InputPolyline> polylines;
    Bounds own;
    PicturePoint first;
    PicturePoint previous;
    std::size_t count = 0;
    bool placed = true;
    walkPictureVertices(
        input,
        [&](const PicturePoint& point) {
            placed = placed && placeable(point);
            if (!placed)
                return;
            own.add(point.x, point.y);
            if (count == 0)
                first = point;
            else
                addArcToBounds(own, previous, point);
            previous = point;
            ++count;
        },
        [&](const tpoly& poly) {
            InputPolyline polyline;
            polyline.closed = (poly.headerFlags & polylineflag::Closed) != 0;
            polyline.drawn = isPlanePath(poly) && placed;
            if (polyline.drawn) {
                polyline.count = count;
                if (polyline.closed && count > 0)
                    addArcToBounds(own, previous, first);
                if (!own.empty()) {
                    bounds.add(own.minX, own.minY);
                    bounds.add(own.maxX, own.maxY);
                }
            }
            polylines.push_back(polyline);
            own = Bounds{};
            count = 0;
            placed = true;
        },
        [&] {
            InputPolyline curve;
            curve.curve = true;
            polylines.push_back(curve);
        });
    return polylines;
}

// From drawing units to the picture's pixels, y turned down.
class Placement {
  public:
    Placement(const Bounds& bounds, const PictureFrame& frame) {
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
        // The frame: its middle to the picture's middle, zoomed about it.
        const double zoom = std::isfinite(frame.zoom) && frame.zoom > 0 ? frame.zoom : 1;
        m_scale *= zoom;
        m_left = (m_left - frame.centreX) * zoom + picture::width / 2;
        m_top = (m_top - frame.centreY) * zoom + picture::height / 2;
        if (frame.onePerPixel)
            for (auto& cover : m_covers)
                cover.assign(static_cast<std::size_t>(picture::width * picture::height), false);
    }
    // The layers whose pieces within one pixel are drawn once per pixel (PictureFrame::onePerPixel).
    enum Layer { Grey, Run, Dot };
    // False when a piece of `layer` within one pixel was drawn at `at` before; then marks it.
    bool firstInPixel(Layer layer, double atX, double atY) const {
        std::vector<bool>& cover = m_covers[layer];
        if (cover.empty() || !(atX >= 0 && atX < picture::width && atY >= 0 && atY < picture::height))
            return true;
        const auto pixel = static_cast<std::size_t>(atY) * static_cast<std::size_t>(picture::width) +
                           static_cast<std::size_t>(atX);
        if (cover[pixel])
            return false;
        cover[pixel] = true;
        return true;
    }
    double x(double drawingX) const { return m_left + drawingX * m_scale; }
    double y(double drawingY) const { return m_top - drawingY * m_scale; }
    double scale() const { return m_scale; }
    // Whether anything within `reach` pixels of the box of a and b can be seen in the picture.
    bool shows(double ax, double ay, double bx, double by, double reach) const {
        constexpr double pad = 4; // a stroke's width and a dot's radius
        reach += pad;
        return std::max(ax, bx) + reach >= 0 && std::min(ax, bx) - reach <= picture::width &&
               std::max(ay, by) + reach >= 0 && std::min(ay, by) - reach <= picture::height;
    }

  private:
    double m_scale = 1;
    mutable std::vector<bool> m_covers[3];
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

// Whether the segment from a to b with `bulge` can be seen: its chord's box widened by how far its arc
// strays from the chord (its whole circle's width beyond a half circle).
bool visible(const Placement& placement, const ScreenPoint& a, const ScreenPoint& b, double bulge) {
    const double chord = distance(a, b);
    const double strays = std::abs(bulge) <= 1 ? std::abs(bulge) * chord / 2
                                               : chord * (1 + bulge * bulge) / (2 * std::abs(bulge));
    return placement.shows(a.x, a.y, b.x, b.y, std::isfinite(strays) ? strays : HUGE_VAL);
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

// The segments of an output polyline that the conversion wrote: where vertices between its ends were
// left out, or its bulge is not the input's. `places` says where each output vertex stands in its input
// polyline of `inputCount` vertices, `inputBulges` the bulge there.
void drawRunsOf(std::string& out,
                const PicturePoint* output,
                const PicturePolyline& kept,
                const std::vector<std::size_t>& places,
                const std::vector<double>& inputBulges,
                std::size_t inputCount,
                const Placement& placement) {
    auto replaced = [&](std::size_t k, bool skipped) { return skipped || output[k].bulge != inputBulges[k]; };
    auto draw = [&](std::size_t k, std::size_t next) {
        PathText path(out, placement);
        const ScreenPoint from = path.place(output[k]);
        const ScreenPoint to = path.place(output[next]);
        if (!visible(placement, from, to, output[k].bulge))
            return;
        if (distance(from, to) < 1 && std::abs(output[k].bulge) <= 1 &&
            !placement.firstInPixel(Placement::Run, (from.x + to.x) / 2, (from.y + to.y) / 2))
            return;
        out += "<path d=\"";
        path.moveTo(path.place(output[k]));
        path.segment(output[k], output[next], output[k].bulge);
        out += "\"/>\n";
    };
    for (std::size_t k = 0; k + 1 < kept.count; ++k)
        if (replaced(k, places[k + 1] > places[k] + 1))
            draw(k, k + 1);
    if (kept.closed) {
        const std::size_t k = kept.count - 1;
        if (replaced(k, places[k] + 1 < inputCount || places[0] > 0))
            draw(k, 0);
    }
}

// The second reading of the input: each drawn polyline as it was, thin and grey, into `before`, and the
// runs of its output polyline (paired in file order) into `runs`. An output vertex is found in its input
// polyline by its coordinates, which the conversion copies as read, at the first input vertex on from the
// one found before; a polyline whose output vertices are not all found shows no runs.
void drawInput(std::string& before,
               std::string& runs,
               std::string_view input,
               const std::vector<InputPolyline>& polylines,
               const PictureDrawing& after,
               const Placement& placement) {
    std::size_t index = 0;  // the polyline being read
    std::size_t vertex = 0; // its vertex
    // The grey path: where it starts in `before`, where it was last drawn to, whether anything was.
    std::optional<PathText> path;
    std::size_t pathStart = 0;
    ScreenPoint drawnTo;
    bool drawnAny = false;
    // Whether the pen was lifted over a piece outside the picture, and stands lifted now.
    bool lifted = false;
    bool penUp = false;
    // The box of the points drawn.
    Bounds drawnBox;
    // A segment from where the path stands (drawnTo) to `point`, or the pen lifted over it.
    auto drawTo = [&](const PicturePoint& from, const PicturePoint& point, const ScreenPoint& next) {
        if (!visible(placement, drawnTo, next, from.bulge)) {
            lifted = penUp = true;
            return;
        }
        if (penUp)
            path->moveTo(drawnTo);
        penUp = false;
        path->segment(from, point, from.bulge);
        drawnAny = true;
        drawnBox.add(drawnTo.x, drawnTo.y);
        drawnBox.add(next.x, next.y);
    };
    PicturePoint first;
    PicturePoint previous;
    // The output polyline's vertices found so far.
    bool pairing = false;
    std::vector<std::size_t> places;
    std::vector<double> inputBulges;
    std::size_t found = 0;
    walkPictureVertices(
        input,
        [&](const PicturePoint& point) {
            if (index >= polylines.size() || !polylines[index].drawn)
                return;
            const InputPolyline& in = polylines[index];
            if (vertex == 0) {
                first = point;
                if (in.count >= 2) {
                    pathStart = before.size();
                    before += "<path d=\"";
                    path.emplace(before, placement);
                    // The pen comes down at the first segment that can be seen.
                    drawnTo = path->place(point);
                    drawnAny = false;
                    lifted = false;
                    penUp = true;
                    drawnBox = Bounds{};
                }
                pairing = index < after.polylines.size() && after.polylines[index].drawn &&
                          after.polylines[index].count >= 2;
                if (pairing) {
                    places.assign(after.polylines[index].count, 0);
                    inputBulges.assign(after.polylines[index].count, 0);
                    found = 0;
                }
            } else if (path) {
                const ScreenPoint next = path->place(point);
                if (distance(drawnTo, next) >= picture::mergedPointDistance) {
                    drawTo(previous, point, next);
                    drawnTo = next;
                }
            }
            if (pairing && found < places.size()) {
                const PicturePoint& wanted = after.points[after.polylines[index].first + found];
                if (point.x == wanted.x && point.y == wanted.y) {
                    places[found] = vertex;
                    inputBulges[found] = point.bulge;
                    ++found;
                }
            }
            previous = point;
            ++vertex;
        },
        [&](const tpoly&) {
            if (path) {
                // A polyline within a quarter of a pixel would show nothing: a drawing of a million tiny
                // polylines does not become a picture of a million empty paths.
                // Nor does one within a pixel where one such was drawn before, where asked.
                const bool repeated = drawnAny && drawnBox.maxX - drawnBox.minX < 1 &&
                                      drawnBox.maxY - drawnBox.minY < 1 &&
                                      !placement.firstInPixel(Placement::Grey,
                                                              (drawnBox.minX + drawnBox.maxX) / 2,
                                                              (drawnBox.minY + drawnBox.maxY) / 2);
                if (!drawnAny || repeated) {
                    before.resize(pathStart);
                } else {
                    const ScreenPoint start = path->place(first);
                    if (polylines[index].closed && lifted) {
                        // The path's own closing would go to where the pen came down last.
                        if (distance(drawnTo, start) >= picture::mergedPointDistance)
                            drawTo(previous, first, start);
                    } else if (polylines[index].closed) {
                        if (previous.bulge != 0 && distance(drawnTo, start) >= picture::mergedPointDistance)
                            path->segment(previous, first, previous.bulge);
                        path->close();
                    }
                    before += "\"/>\n";
                }
                path.reset();
            }
            if (pairing && found == places.size()) {
                const PicturePolyline& kept = after.polylines[index];
                drawRunsOf(runs, &after.points[kept.first], kept, places, inputBulges, vertex, placement);
            }
            pairing = false;
            vertex = 0;
            ++index;
        },
        [&] {
            // The polyline written for a curve: every segment of it is the conversion's.
            if (index < after.polylines.size()) {
                const PicturePolyline& kept = after.polylines[index];
                if (kept.drawn && !kept.curve && kept.count >= 2) {
                    const PicturePoint* output = &after.points[kept.first];
                    for (std::size_t k = 0; k + (kept.closed ? 0 : 1) < kept.count; ++k) {
                        PathText path(runs, placement);
                        const PicturePoint& to = output[(k + 1) % kept.count];
                        if (!visible(placement, path.place(output[k]), path.place(to), output[k].bulge))
                            continue;
                        runs += "<path d=\"";
                        path.moveTo(path.place(output[k]));
                        path.segment(output[k], to, output[k].bulge);
                        runs += "\"/>\n";
                    }
                }
            }
            ++index;
        });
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
            if (!placement.shows(at.x, at.y, at.x, at.y, 0) ||
                !placement.firstInPixel(Placement::Dot, at.x, at.y))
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

void PictureOutput::add(std::string_view bytes) {
    while (!bytes.empty()) {
        const void* found = std::memchr(bytes.data(), '\n', bytes.size());
        const std::size_t length =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) : bytes.size();
        const std::string_view line = bytes.substr(0, length);
        if (m_pairKept)
            m_kept.append(bytes.substr(0, found ? length + 1 : length));
        for (const char c : line) {
            if (m_tokenOverflow)
                break;
            const bool blank = static_cast<unsigned char>(c) <= 32;
            if (!m_tokenStarted && blank)
                continue;
            m_tokenStarted = true;
            if (m_tokenLength < sizeof m_token)
                m_token[m_tokenLength++] = c;
            else if (!blank)
                m_tokenOverflow = true;
        }
        if (!found)
            return;
        endLine();
        bytes.remove_prefix(length + 1);
    }
}

void PictureOutput::endLine() {
    std::string_view token(m_token, m_tokenLength);
    token = m_tokenOverflow ? std::string_view("\x01") : trimDxf(token);
    m_tokenLength = 0;
    m_tokenStarted = false;
    m_tokenOverflow = false;
    if (!m_valueLine) {
        m_code = token == groupcode::Entity ? Code::Entity
                 : token == groupcode::Name ? Code::Name
                                            : Code::Other;
        m_valueLine = true;
        return;
    }
    // The value line ends the pair; the next line is a code line, kept when it starts a pair within the
    // section.
    if (m_code == Code::Entity && (token == "SECTION" || token == "ENDSEC"))
        m_inEntities = false;
    if (m_code == Code::Name && token == "ENTITIES") {
        if (!m_inEntities)
            m_kept += "2\r\nENTITIES\r\n";
        m_inEntities = true;
    }
    m_valueLine = false;
    m_pairKept = m_inEntities;
}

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

std::string drawChangePicture(std::string_view input,
                              std::string_view output,
                              std::string_view title,
                              const PictureFrame& frame) {
    // The output's vertices are kept (few where arcs replaced them); the input is read twice instead,
    // for its bounds and for its drawing, a window of vertices at a time.
    const PictureDrawing after = readPicture(output);
    Bounds bounds;
    const std::vector<InputPolyline> inputPolylines = outlineInput(input, bounds);
    addToBounds(bounds, after);
    const Placement placement(bounds, frame);

    // Room for the most the paths of every vertex can take, made once: a picture grown by doubling held
    // its last two sizes at once, and the sizes before them stayed with the allocator (on 10 million
    // vertices 220 MB for a picture of 117 MB). Room not written costs no memory; beyond the cap the
    // text grows as it needs.
    constexpr std::size_t mostPerVertex = 64;
    constexpr std::size_t mostReserved = std::size_t(1) << 30;
    std::size_t vertices = after.points.size() + title.size() + 4096;
    for (const InputPolyline& polyline : inputPolylines)
        vertices += polyline.count + 1;
    std::string out;
    out.reserve(std::min(vertices, mostReserved / mostPerVertex) * mostPerVertex);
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
    std::string runs;
    drawInput(out, runs, input, inputPolylines, after, placement);
    out += "</g>\n<g id=\"runs\" fill=\"none\" stroke=\"";
    out += picture::runColour;
    out += "\" stroke-width=\"1.6\" stroke-linecap=\"round\">\n";
    out += runs;
    out += "</g>\n<g id=\"kept\" fill=\"";
    out += picture::dotColour;
    out += "\">\n";
    drawKept(out, after, placement);
    out += "</g>\n</svg>\n";
    return out;
}

} // namespace ostrelo
