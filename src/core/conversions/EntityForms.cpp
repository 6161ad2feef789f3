// SPDX-License-Identifier: Apache-2.0
// LINE, ARC and CIRCLE entities in place of a polyline, from its pairs as read and its marked runs.
#include "conversions/EntityForms.h"

#include "basics/NumberText.h"
#include "conversions/Convert.h"

#include "drawing/Handles.h"
#include "geometry/PathCircle.h"
#include "output/PolylineWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostrelo {

EntityFormSettings entityFormSettings(const ConversionSettings& settings) {
    return EntityFormSettings{settings.arcsAs == ArcOutput::Entities,
                              settings.circles,
                              settings.AbweichEd,
                              DecimalLimit{settings.LimitDecimalCheck, settings.limitDecimals()}};
}

namespace {

// Flags of a POLYLINE whose vertices belong to a fitted curve rather than being its path.
constexpr std::int32_t curveFit = 2;
constexpr std::int32_t splineFit = 4;

// The entity pairs that every entity of the polyline's replacement carries, as read: layer, line type,
// colour, line weight, line type scale, visibility, space and layout, colour by name and number,
// transparency, material, shadows.
constexpr std::array<std::string_view, 16> sharedCodes = {
    "8", "6", "62", "370", "48", "60", "67", "410", "420", "430", "440", "347", "348", "284", "390", "160"};

bool isShared(std::string_view code) {
    for (std::string_view shared : sharedCodes)
        if (code == shared)
            return true;
    return false;
}

// What the polyline's pairs say of the entities that replace it.
struct PolylineLook {
    const GroupPair* opening = nullptr;
    const GroupPair* handle = nullptr;
    const GroupPair* owner = nullptr;
    const GroupPair* thickness = nullptr;
    std::vector<const GroupPair*> applicationGroups; // reactors and extension dictionary (102 ... 102)
    std::vector<const GroupPair*> shared;
    std::vector<const GroupPair*> extendedData; // from the first 1001 on
    std::string_view elevation;                 // the z of every point, as read ("" for 0)
    bool markers = false;                       // the drawing writes subclass markers
    bool hasLayer = false;
};

struct PolylineVertex {
    PathPoint point;
    std::string_view x; // the coordinates as read
    std::string_view y;
    double inputBulge = 0;
};

double readNumber(std::string_view value, bool& readable) {
    double number = 0;
    if (!parseCoordinate(value, number) || !std::isfinite(number))
        readable = false;
    return number;
}

// Reads the look and the vertices; false when the polyline is to keep its polyline form.
bool readPolyline(const DxfText& text,
                  const std::vector<GroupPair>& vertexPairs,
                  const tpoly& poly,
                  PolylineLook& look,
                  std::vector<PolylineVertex>& vertices) {
    if (!takesArcs(poly) || poly.code.empty() || poly.anzp < 2)
        return false;
    if (poly.kind == PolylineKind::Polyline && (poly.headerFlags & (curveFit | splineFit)) != 0)
        return false;
    bool readable = true;
    std::array<double, 3> extrusion{0, 0, 1};
    // Pairs that draw differently as lines and arcs: widths; a plane other than the drawing's.
    auto judge = [&](std::string_view code, std::string_view value) {
        if (code == groupcode::StartWidth || code == groupcode::EndWidth || code == "43") {
            if (readNumber(value, readable) != 0)
                readable = false;
        } else if (code == groupcode::ExtrusionX) {
            extrusion[0] = readNumber(value, readable);
        } else if (code == groupcode::ExtrusionY) {
            extrusion[1] = readNumber(value, readable);
        } else if (code == groupcode::ExtrusionZ) {
            extrusion[2] = readNumber(value, readable);
        }
    };
    look.opening = &poly.code.front();
    bool inGroup = false;
    bool inExtendedData = false;
    for (std::size_t i = 1; i < poly.code.size(); ++i) {
        const GroupPair& pair = poly.code[i];
        const std::string_view code = trimDxf(text.line(pair.code));
        const std::string_view value = text.line(pair.value);
        if (inExtendedData || code == groupcode::ExtendedData) {
            inExtendedData = true;
            look.extendedData.push_back(&pair);
            continue;
        }
        if (code == groupcode::ApplicationGroup) {
            inGroup = trimDxf(value).starts_with('{');
            look.applicationGroups.push_back(&pair);
            continue;
        }
        if (inGroup) {
            look.applicationGroups.push_back(&pair);
            continue;
        }
        if (code == groupcode::Handle)
            look.handle = &pair;
        else if (code == groupcode::SoftOwner)
            look.owner = &pair;
        else if (code == groupcode::SubclassMarker)
            look.markers = true;
        else if (code == "39")
            look.thickness = &pair;
        else if (isShared(code)) {
            look.shared.push_back(&pair);
            look.hasLayer = look.hasLayer || code == groupcode::Layer;
        } else if (code == (poly.kind == PolylineKind::LwPolyline ? groupcode::Elevation : groupcode::Z))
            look.elevation = value;
        else
            judge(code, value);
    }
    inExtendedData = false;
    vertices.clear();
    vertices.reserve(static_cast<std::size_t>(poly.anzp));
    for (std::int32_t k = 0; k < poly.anzp; ++k) {
        const Tmypoi& vertex = poly.ps[static_cast<std::size_t>(k)];
        PolylineVertex made;
        made.point = {vertex.x, vertex.y};
        bool haveX = false, haveY = false;
        for (std::uint32_t p = 0; p < vertex.code.count; ++p) {
            const GroupPair& pair = vertexPairs[vertex.code.first + p];
            const std::string_view code = trimDxf(text.line(pair.code));
            const std::string_view value = text.line(pair.value);
            // An LWPOLYLINE's last vertex carries the pairs after the vertex list: extrusion, extended data.
            if (inExtendedData ||
                (poly.kind == PolylineKind::LwPolyline && code == groupcode::ExtendedData)) {
                inExtendedData = true;
                look.extendedData.push_back(&pair);
            } else if (code == groupcode::X && !haveX) {
                made.x = value;
                haveX = true;
            } else if (code == groupcode::Y && !haveY) {
                made.y = value;
                haveY = true;
            } else if (code == groupcode::Bulge) {
                made.inputBulge = readNumber(value, readable);
            } else {
                judge(code, value);
            }
        }
        if (!haveX || !haveY)
            return false;
        vertices.push_back(made);
    }
    return readable && extrusion[0] == 0 && extrusion[1] == 0 && extrusion[2] > 0;
}

double readBack(const std::string& text) {
    double value = 0;
    parseCoordinate(text, value);
    return value;
}

// An ARC's angles: in degrees, counterclockwise from start to end, each within 0 to 360; and as they
// read back once written.
struct WrittenAngles {
    double wantedStart = 0;
    double wantedEnd = 0;
    double start = 0;
    double end = 0;
};

struct EntityWriter {
    OutputText& out;
    const DxfText& text;
    const PolylineLook& look;
    EntityHandles& handles;
    const DecimalLimit& limit;
    bool first = true;

    void copy(const GroupPair* pair) { out.copyPair(text, *pair); }
    void number(std::string_view code, double value) {
        out.writeLine(code);
        out.writeLine(myfloattostr(value, limit));
    }
    void z(std::string_view code) {
        out.writeLine(code);
        out.writeLine(look.elevation.empty() ? std::string_view("0") : look.elevation);
    }

    // The entity's opening pair, handle, reactors, owner and shared pairs, up to its own subclass marker.
    void head(std::string_view name, std::string_view subclass) {
        out.writeLine(text.line(look.opening->code));
        out.writeLine(name);
        if (first && look.handle) {
            copy(look.handle);
        } else if (handles.withHandles) {
            out.writeLine(writtencode::Handle);
            out.writeLine(handleText(++handles.last).text());
        }
        if (first)
            for (const GroupPair* pair : look.applicationGroups)
                copy(pair);
        if (look.owner)
            copy(look.owner);
        if (look.markers) {
            out.writeLine(writtencode::SubclassMarker);
            out.writeLine("AcDbEntity");
        }
        for (const GroupPair* pair : look.shared)
            copy(pair);
        if (!look.hasLayer) {
            out.writeLine(writtencode::Layer);
            out.writeLine("0");
        }
        if (look.markers) {
            out.writeLine(writtencode::SubclassMarker);
            out.writeLine(subclass);
        }
        if (look.thickness)
            copy(look.thickness);
    }
    // Extended data ends the first entity, as it ended the polyline.
    void tail() {
        if (first)
            for (const GroupPair* pair : look.extendedData)
                copy(pair);
        first = false;
    }

    void line(const PolylineVertex& from, const PolylineVertex& to) {
        head("LINE", "AcDbLine");
        out.writeLine(writtencode::X);
        out.writeLine(from.x);
        out.writeLine(writtencode::Y);
        out.writeLine(from.y);
        z(writtencode::Z);
        out.writeLine(writtencode::EndX);
        out.writeLine(to.x);
        out.writeLine(writtencode::EndY);
        out.writeLine(to.y);
        z(writtencode::EndZ);
        tail();
    }
    void circleHead(const std::string& x, const std::string& y, const std::string& radius) {
        out.writeLine(writtencode::X);
        out.writeLine(x);
        out.writeLine(writtencode::Y);
        out.writeLine(y);
        z(writtencode::Z);
        out.writeLine(writtencode::Radius);
        out.writeLine(radius);
    }
    // How far the ARC as written (its numbers cut by the decimal limit) may lie from `arc`: the centre's
    // and the radius's change and the ends' turn along the circle.
    double strayOf(const SegmentArc& arc) const {
        const WrittenAngles angles = writtenAngles(arc);
        const double cx = readBack(myfloattostr(arc.centre.x, limit));
        const double cy = readBack(myfloattostr(arc.centre.y, limit));
        const double radius = readBack(myfloattostr(arc.radius, limit));
        auto turn = [](double written, double wanted) {
            const double difference = std::fmod(std::fabs(written - wanted), 360.0);
            return std::min(difference, 360.0 - difference) * std::numbers::pi / 180;
        };
        return std::hypot(cx - arc.centre.x, cy - arc.centre.y) + std::fabs(radius - arc.radius) +
               arc.radius *
                   std::max(turn(angles.start, angles.wantedStart), turn(angles.end, angles.wantedEnd));
    }

    void arc(const SegmentArc& arc) {
        head("ARC", "AcDbCircle");
        circleHead(myfloattostr(arc.centre.x, limit),
                   myfloattostr(arc.centre.y, limit),
                   myfloattostr(arc.radius, limit));
        if (look.markers) {
            out.writeLine(writtencode::SubclassMarker);
            out.writeLine("AcDbArc");
        }
        const WrittenAngles angles = writtenAngles(arc);
        number(writtencode::StartAngle, angles.wantedStart);
        number(writtencode::EndAngle, angles.wantedEnd);
        tail();
    }
    WrittenAngles writtenAngles(const SegmentArc& arc) const {
        constexpr double degrees = 180 / std::numbers::pi;
        WrittenAngles angles;
        angles.wantedStart = std::fmod(arc.startAngle * degrees, 360.0);
        if (angles.wantedStart < 0)
            angles.wantedStart += 360;
        angles.wantedEnd = std::fmod(arc.endAngle * degrees, 360.0);
        if (angles.wantedEnd < 0)
            angles.wantedEnd += 360;
        angles.start = readBack(myfloattostr(angles.wantedStart, limit));
        angles.end = readBack(myfloattostr(angles.wantedEnd, limit));
        return angles;
    }

    void circle(const std::string& x, const std::string& y, const std::string& radius) {
        head("CIRCLE", "AcDbCircle");
        circleHead(x, y, radius);
        tail();
    }
};

// The path as read: every vertex, with the bulges the input gives them.
std::vector<PathSegment> inputPath(const std::vector<PolylineVertex>& vertices, bool closed) {
    std::vector<PathSegment> path;
    const std::size_t n = vertices.size();
    for (std::size_t k = 0; k + 1 < n || (closed && k < n); ++k)
        path.push_back({vertices[k].point, vertices[(k + 1) % n].point, vertices[k].inputBulge});
    return path;
}

} // namespace

bool writeEntityForms(OutputText& out,
                      const DxfText& text,
                      const std::vector<GroupPair>& vertexPairs,
                      const tpoly& poly,
                      bool changed,
                      const EntityFormSettings& settings,
                      EntityHandles& handles) {
    if (!settings.circles && !(settings.entities && changed))
        return false;
    PolylineLook look;
    std::vector<PolylineVertex> vertices;
    if (!readPolyline(text, vertexPairs, poly, look, vertices))
        return false;
    EntityWriter writer{out, text, look, handles, settings.limit};
    const bool closedFlag = (poly.headerFlags & polylineflag::Closed) != 0;
    const bool endsMeet = vertices.front().point.x == vertices.back().point.x &&
                          vertices.front().point.y == vertices.back().point.y;
    if (settings.circles && (closedFlag || endsMeet)) {
        const std::vector<PathSegment> path = inputPath(vertices, closedFlag);
        if (const std::optional<PathCircle> found = circleOfPath(path, settings.maxDeviation)) {
            // Judged again with the numbers as they are written.
            const std::string x = myfloattostr(found->centre.x, settings.limit);
            const std::string y = myfloattostr(found->centre.y, settings.limit);
            const std::string radius = myfloattostr(found->radius, settings.limit);
            const PathCircle written{{readBack(x), readBack(y)}, readBack(radius)};
            if (pathOnCircle(path, written, settings.maxDeviation)) {
                writer.circle(x, y, radius);
                return true;
            }
        }
    }
    if (!settings.entities || !changed)
        return false;
    // The segments between the kept vertices, with their bulges as the polyline form would write them.
    std::vector<std::size_t> kept;
    for (std::size_t k = 0; k < vertices.size(); ++k)
        if (!poly.ps[k].delit)
            kept.push_back(k);
    struct Piece {
        std::size_t from, to;
        std::optional<SegmentArc> arc;
    };
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i + 1 < kept.size() || (closedFlag && i < kept.size() && kept.size() > 1); ++i) {
        const std::size_t from = kept[i];
        const std::size_t to = kept[(i + 1) % kept.size()];
        const Tmypoi& vertex = poly.ps[from];
        double bulge = vertices[from].inputBulge;
        if (vertex.writebulge) {
            const std::string written = myfloattostr(vertex.bulge, settings.limit);
            bulge = writtenStraight(written) ? 0 : readBack(written);
        }
        // A segment whose ends coincide draws nothing.
        if (vertices[from].point.x == vertices[to].point.x && vertices[from].point.y == vertices[to].point.y)
            continue;
        const std::optional<SegmentArc> arc = arcOfSegment({vertices[from].point, vertices[to].point, bulge});
        if (bulge != 0 && !arc)
            return false; // an arc whose numbers overflow: the polyline form keeps it as it is
        // An ARC is written as centre, radius and angles, which the decimal limit cuts, while the bulge
        // that was judged keeps its ends on the vertices: where the written ARC would stray from it, the
        // polyline form keeps the judged geometry.
        if (arc &&
            writer.strayOf(*arc) >
                1e-9 * std::max({1.0, std::fabs(arc->centre.x), std::fabs(arc->centre.y), arc->radius}))
            return false;
        pieces.push_back({from, to, arc});
    }
    if (pieces.empty())
        return false;
    for (const Piece& piece : pieces) {
        if (piece.arc)
            writer.arc(*piece.arc);
        else
            writer.line(vertices[piece.from], vertices[piece.to]);
    }
    return true;
}

} // namespace ostrelo
