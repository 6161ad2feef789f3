// SPDX-License-Identifier: Apache-2.0
// The outline preparation: the pieces read from the drawing, the outlines made of them, and the drawing
// written again with each outline in place of its first piece.
#include "conversions/Prepare.h"

#include "conversions/ConversionStep.h"
#include "conversions/EntityForms.h"

#include "drawing/Handles.h"
#include "drawing/HeaderVariables.h"
#include "drawing/LineReader.h"
#include "drawing/Model.h"
#include "drawing/PolylineReader.h"
#include "geometry/ArcDetection.h"
#include "geometry/ExactArcs.h"
#include "geometry/Outlines.h"
#include "output/myfloattostr.h"

#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace ostrelo {

namespace {

// An entity of the ENTITIES section that takes part: where its bytes lie, and whether it stays as read.
struct PreparedEntity {
    std::uint32_t begin = 0; // its opening pair
    std::uint32_t end = 0;   // the pair after it (after a POLYLINE's SEQEND and its pairs)
    bool closed = false;     // a polyline closed as read
    bool kept = false;       // written back as read
};

struct PrepareDrawing {
    DxfText text;
    LargeVector<PreparedEntity> entities;
    OutlinePieces pieces;
    std::int32_t cadver = 0;
    std::optional<int> insunits;
    HandleScan handles;
};

struct Point3 {
    double x = 0, y = 0, z = 0;
};

// What an entity's pairs say, as far as the preparation needs it.
struct EntityShape {
    std::vector<OutlineVertex> vertices;
    double z = 0;
    bool zKnown = false;
    bool flat = true; // in a plane z = constant, seen from above, drawn with no width or thickness
    std::string_view layer = "0";
    bool closed = false;
};

// Reads coordinates into `shape`; false when a number did not convert.
bool readNumber(const ReadPair& pair, double& value) {
    return parseCoordinate(pair.value, value);
}

// The plane z of a point; a second point at another z leaves the plane.
void takeZ(EntityShape& shape, double z) {
    if (!shape.zKnown) {
        shape.z = z;
        shape.zKnown = true;
    } else if (z != shape.z) {
        shape.flat = false;
    }
}

// Takes the pairs every entity kind shares: layer, extrusion and thickness.
bool takeCommon(EntityShape& shape, const ReadPair& pair, Point3& extrusion) {
    const std::string_view code = pair.trimmedCode;
    if (code == groupcode::Layer) {
        shape.layer = pair.trimmedValue;
        return true;
    }
    double* coordinate = code == groupcode::ExtrusionX   ? &extrusion.x
                         : code == groupcode::ExtrusionY ? &extrusion.y
                         : code == groupcode::ExtrusionZ ? &extrusion.z
                                                         : nullptr;
    if (coordinate) {
        if (!readNumber(pair, *coordinate))
            shape.flat = false;
        return true;
    }
    if (code == "39") { // thickness: the entity is a wall, not a line
        double thickness = 0;
        if (!readNumber(pair, thickness) || thickness != 0)
            shape.flat = false;
        return true;
    }
    return false;
}

bool upright(const Point3& extrusion) {
    return extrusion.x == 0 && extrusion.y == 0 && extrusion.z == 1;
}

void readLineShape(PairReader& reader, EntityShape& shape, EntityEnd& end, HandleScan& handles) {
    Point3 p[2];
    Point3 extrusion{0, 0, 1};
    bool seen[2] = {false, false};
    end = readLinePairs(reader, [&](const ReadPair& pair) {
        scanHandle(handles, pair, false);
        if (takeCommon(shape, pair, extrusion))
            return;
        const std::string_view c = pair.trimmedCode;
        double* v = c == groupcode::X      ? &p[0].x
                    : c == groupcode::Y    ? &p[0].y
                    : c == groupcode::Z    ? &p[0].z
                    : c == groupcode::EndX ? &p[1].x
                    : c == groupcode::EndY ? &p[1].y
                    : c == groupcode::EndZ ? &p[1].z
                                           : nullptr;
        if (v == nullptr)
            return;
        seen[c == groupcode::EndX || c == groupcode::EndY || c == groupcode::EndZ ? 1 : 0] = true;
        if (!readNumber(pair, *v))
            shape.flat = false;
    });
    // A LINE without its end point is drawn to the origin by some readers and not at all by others.
    shape.flat = shape.flat && seen[0] && seen[1] && upright(extrusion);
    takeZ(shape, p[0].z);
    takeZ(shape, p[1].z);
    shape.vertices = {{p[0].x, p[0].y, 0}, {p[1].x, p[1].y, 0}};
}

// The cosine and sine of an angle in degrees; exact at whole quarter circles, where cos(pi / 2) would give
// 6e-17 and an arc from 0 to 90 degrees would end at a point beside the axis it was drawn to.
void unitDirection(double degrees, double& c, double& s) {
    const double quarter = degrees / 90;
    if (quarter == std::floor(quarter) && std::fabs(quarter) < 1e15) {
        const long long q = static_cast<long long>(quarter) % 4;
        const int k = static_cast<int>(q < 0 ? q + 4 : q);
        c = k == 0 ? 1 : k == 2 ? -1 : 0;
        s = k == 1 ? 1 : k == 3 ? -1 : 0;
        return;
    }
    constexpr double degree = std::numbers::pi / 180;
    c = std::cos(degrees * degree);
    s = std::sin(degrees * degree);
}

void readArcShape(PairReader& reader, EntityShape& shape, EntityEnd& end, HandleScan& handles) {
    Point3 centre;
    Point3 extrusion{0, 0, 1};
    double radius = 0, angles[2] = {0, 0};
    bool hasRadius = false;
    end = readLinePairs(reader, [&](const ReadPair& pair) {
        scanHandle(handles, pair, false);
        if (takeCommon(shape, pair, extrusion))
            return;
        const std::string_view c = pair.trimmedCode;
        double* v = c == groupcode::X   ? &centre.x
                    : c == groupcode::Y ? &centre.y
                    : c == groupcode::Z ? &centre.z
                    : c == "40"         ? &radius
                    : c == "50"         ? &angles[0]
                    : c == "51"         ? &angles[1]
                                        : nullptr;
        if (v == nullptr)
            return;
        hasRadius = hasRadius || c == "40";
        if (!readNumber(pair, *v))
            shape.flat = false;
    });
    // Counter-clockwise from the start angle to the end angle, in degrees. Equal angles draw a whole
    // circle, which has no ends to chain (and one bulge cannot hold it).
    double sweep = std::fmod(angles[1] - angles[0], 360.0);
    if (sweep < 0)
        sweep += 360;
    shape.flat = shape.flat && upright(extrusion) && hasRadius && radius > 0 && std::isfinite(radius) &&
                 sweep > 0 && std::isfinite(sweep);
    takeZ(shape, centre.z);
    constexpr double degree = std::numbers::pi / 180;
    double c0, s0, c1, s1;
    unitDirection(angles[0], c0, s0);
    unitDirection(angles[1], c1, s1);
    shape.vertices = {{centre.x + radius * c0, centre.y + radius * s0, std::tan(sweep * degree / 4)},
                      {centre.x + radius * c1, centre.y + radius * s1, 0}};
}

// A width other than 0 is drawn as a band that an outline would lose.
void takeWidth(EntityShape& shape, const ReadPair& pair) {
    double width = 0;
    if (!readNumber(pair, width) || width != 0)
        shape.flat = false;
}

void readLwPolylineShape(PairReader& reader, EntityShape& shape, EntityEnd& end, HandleScan& handles) {
    Point3 extrusion{0, 0, 1};
    double elevation = 0;
    std::int32_t flags = 0;
    end = readLinePairs(reader, [&](const ReadPair& pair) {
        scanHandle(handles, pair, false);
        if (takeCommon(shape, pair, extrusion))
            return;
        const std::string_view c = pair.trimmedCode;
        if (c == groupcode::X) {
            shape.vertices.push_back({});
            if (!readNumber(pair, shape.vertices.back().x))
                shape.flat = false;
        } else if (c == groupcode::Y && !shape.vertices.empty()) {
            if (!readNumber(pair, shape.vertices.back().y))
                shape.flat = false;
        } else if (c == groupcode::Bulge && !shape.vertices.empty()) {
            if (!readNumber(pair, shape.vertices.back().bulge))
                shape.flat = false;
        } else if (c == groupcode::Elevation) {
            if (!readNumber(pair, elevation))
                shape.flat = false;
        } else if (c == groupcode::Flags) {
            if (!parseFlag(pair.trimmedValue, flags))
                shape.flat = false;
        } else if (c == groupcode::StartWidth || c == groupcode::EndWidth || c == "43") {
            takeWidth(shape, pair);
        }
    });
    shape.flat = shape.flat && upright(extrusion);
    shape.closed = (flags & polylineflag::Closed) != 0;
    takeZ(shape, elevation);
}

void readPolylineShape(PairReader& reader, EntityShape& shape, EntityEnd& end, HandleScan& handles) {
    Point3 extrusion{0, 0, 1};
    double elevation = 0;
    std::int32_t flags = 0;
    end = readLinePairs(reader, [&](const ReadPair& pair) {
        scanHandle(handles, pair, false);
        if (takeCommon(shape, pair, extrusion))
            return;
        const std::string_view c = pair.trimmedCode;
        if (c == groupcode::Z) {
            if (!readNumber(pair, elevation))
                shape.flat = false;
        } else if (c == groupcode::Flags) {
            if (!parseFlag(pair.trimmedValue, flags))
                shape.flat = false;
        } else if (c == groupcode::StartWidth || c == groupcode::EndWidth) {
            takeWidth(shape, pair);
        }
    });
    // Curve-fit (2), spline-fit (4), 3D (8), mesh (16) and polyface (64) polylines are no 2D paths.
    if ((flags &
         (2 | 4 | polylineflag::Polyline3D | polylineflag::PolygonMesh | polylineflag::PolyfaceMesh)) != 0)
        shape.flat = false;
    shape.closed = (flags & polylineflag::Closed) != 0;
    while (end.pending && end.endingPair.is(groupcode::Entity, "VERTEX")) {
        OutlineVertex vertex;
        std::int32_t vertexFlags = 0;
        end = readLinePairs(reader, [&](const ReadPair& pair) {
            scanHandle(handles, pair, false);
            const std::string_view c = pair.trimmedCode;
            if (c == groupcode::X) {
                if (!readNumber(pair, vertex.x))
                    shape.flat = false;
            } else if (c == groupcode::Y) {
                if (!readNumber(pair, vertex.y))
                    shape.flat = false;
            } else if (c == groupcode::Bulge) {
                if (!readNumber(pair, vertex.bulge))
                    shape.flat = false;
            } else if (c == groupcode::Flags) {
                if (!parseFlag(pair.trimmedValue, vertexFlags))
                    shape.flat = false;
            } else if (c == groupcode::StartWidth || c == groupcode::EndWidth) {
                takeWidth(shape, pair);
            }
        });
        // Vertices made by curve fitting (1), spline vertices (8) and frames (16), mesh and face vertices.
        if ((vertexFlags & (1 | 8 | 16 | 64 | 128)) != 0)
            shape.flat = false;
        shape.vertices.push_back(vertex);
    }
    if (end.pending && end.endingPair.is(groupcode::Entity, "SEQEND"))
        end = readLinePairs(reader, [&](const ReadPair& pair) { scanHandle(handles, pair, false); });
    else
        shape.flat = false; // no SEQEND: where the polyline ends is not known
    shape.flat = shape.flat && upright(extrusion);
    takeZ(shape, elevation);
}

// Room for the pieces, so that the arrays are placed once rather than grown (growing the vertices of a
// million LINEs held 75 MB at once). Every entity that takes part has its kind's word in the input, and
// every vertex a group 10 code line (or a polyline's closing vertex, which needs its word too).
void reserveFor(PrepareDrawing& drawing) {
    const std::string_view bytes = drawing.text.bytes();
    std::size_t words = 0, xCodes = 0;
    for (std::size_t at = bytes.find("LINE"); at != std::string_view::npos; at = bytes.find("LINE", at + 4))
        ++words;
    for (std::size_t at = bytes.find("ARC"); at != std::string_view::npos; at = bytes.find("ARC", at + 3))
        ++words;
    for (std::size_t at = bytes.find("10"); at != std::string_view::npos; at = bytes.find("10", at + 2)) {
        const std::size_t after = at + 2;
        if ((after < bytes.size() && (bytes[after] == '\n' || bytes[after] == '\r')) &&
            (at == 0 || bytes[at - 1] == '\n' || bytes[at - 1] == ' '))
            ++xCodes;
    }
    drawing.entities.reserve(words);
    drawing.pieces.pieces.reserve(words);
    drawing.pieces.vertices.reserve(xCodes + words);
}

// Reads the drawing: the handles, the version and units, and the pieces of the entities that take part.
bool readPieces(PrepareDrawing& drawing, ProgressGate& gate) {
    PairReader reader(drawing.text);
    SectionWalker walker(reader);
    HeaderVariables header;
    ReadPair pair;
    bool afterSeedName = false;
    std::map<std::pair<std::string_view, double>, std::uint32_t> groups;
    reserveFor(drawing);
    while (walker.next(pair)) {
        if (gate.stop(pair.pair.code.offset))
            return false;
        scanHandle(drawing.handles, pair, afterSeedName);
        afterSeedName = pair.is(groupcode::HeaderVariable, "$HANDSEED");
        header.take(pair);
        if (!walker.inEntities() || !pair.is(groupcode::Entity))
            continue;
        const std::string_view kind = pair.trimmedValue;
        const bool isLine = kind == "LINE", isArc = kind == "ARC", isLw = kind == "LWPOLYLINE",
                   isPolyline = kind == "POLYLINE";
        if (!isLine && !isArc && !isLw && !isPolyline)
            continue;
        PreparedEntity entity;
        entity.begin = pair.pair.code.offset;
        EntityShape shape;
        EntityEnd end;
        if (isLine)
            readLineShape(reader, shape, end, drawing.handles);
        else if (isArc)
            readArcShape(reader, shape, end, drawing.handles);
        else if (isLw)
            readLwPolylineShape(reader, shape, end, drawing.handles);
        else
            readPolylineShape(reader, shape, end, drawing.handles);
        entity.end =
            end.pending ? end.endingPair.pair.code.offset : static_cast<std::uint32_t>(reader.position());
        if (end.pending)
            walker.setPending(end.endingPair);
        if (shape.closed && shape.vertices.size() >= 2) {
            // The closing segment is a segment like the others; its bulge is the last vertex's.
            OutlineVertex first = shape.vertices.front();
            first.bulge = 0;
            shape.vertices.push_back(first);
        }
        bool finite = true;
        for (const OutlineVertex& v : shape.vertices)
            finite = finite && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.bulge);
        if (!shape.flat || !finite || shape.vertices.size() < 2 || !std::isfinite(shape.z))
            continue;
        // A piece whose vertices all lie on one point draws a dot, not a path: it stays as it is.
        bool dot = true;
        for (const OutlineVertex& v : shape.vertices)
            dot = dot && v.x == shape.vertices.front().x && v.y == shape.vertices.front().y;
        if (dot)
            continue;
        if (drawing.entities.size() >= std::size_t(INT32_MAX))
            continue;
        shape.vertices.back().bulge = 0;
        entity.closed = shape.closed;
        const auto group =
            groups.try_emplace({shape.layer, shape.z}, static_cast<std::uint32_t>(groups.size()))
                .first->second;
        OutlinePiece piece;
        piece.firstVertex = static_cast<std::uint32_t>(drawing.pieces.vertices.size());
        piece.vertexCount = static_cast<std::uint32_t>(shape.vertices.size());
        piece.entity = static_cast<std::uint32_t>(drawing.entities.size());
        piece.group = group;
        drawing.pieces.vertices.insert(
            drawing.pieces.vertices.end(), shape.vertices.begin(), shape.vertices.end());
        drawing.pieces.pieces.push_back(piece);
        drawing.entities.push_back(entity);
    }
    drawing.cadver = header.cadver();
    drawing.insunits = header.insunits();
    return true;
}

// The pairs of an outline's first entity that it takes over: handle, owner, layer, line type, colour,
// line weight and true colour, values as read.
struct EntityLook {
    std::string_view handle, owner, layer = "0", linetype, colour, lineweight, trueColour, z;
    bool subclassMarkers = false;
};

EntityLook lookOf(const DxfText& text, const PreparedEntity& entity) {
    EntityLook look;
    PairReader reader(text, entity.begin);
    reader.read();
    bool inGroup = false; // inside a 102 group, whose 330 pairs are reactors, not the owner
    // Its own pairs end with the first pair of code 0: the next entity, or a POLYLINE's first VERTEX.
    while (reader.position() < entity.end && !reader.atEnd()) {
        const ReadPair pair = reader.read();
        const std::string_view c = pair.trimmedCode;
        if (c == groupcode::Entity)
            break;
        if (c == groupcode::ApplicationGroup)
            inGroup = !pair.trimmedValue.starts_with("}");
        else if (c == groupcode::Handle && look.handle.empty())
            look.handle = pair.value;
        else if (c == groupcode::SoftOwner && !inGroup && look.owner.empty())
            look.owner = pair.value;
        else if (c == groupcode::Layer)
            look.layer = pair.value;
        else if (c == "6")
            look.linetype = pair.value;
        else if (c == "62")
            look.colour = pair.value;
        else if (c == "370")
            look.lineweight = pair.value;
        else if (c == "420")
            look.trueColour = pair.value;
        else if (c == groupcode::SubclassMarker)
            look.subclassMarkers = true;
        else if (c == groupcode::ExtendedData)
            break;
    }
    return look;
}

class OutlineMaker {
  public:
    OutlineMaker(const PrepareDrawing& drawing,
                 const OutlineChains& chains,
                 const ConversionSettings& settings)
        : m_drawing(drawing), m_chains(chains), m_settings(settings), m_exact(exactArcSettings(settings)),
          m_sampling(arcTestSettings(settings)) {}

    // The vertices outline o is written with; false when it stays as read (one piece, nothing changed).
    bool make(std::size_t o, std::vector<OutlineVertex>& vertices) {
        const Outline& outline = m_chains.outlines[o];
        outlineVertices(m_drawing.pieces, m_chains, outline, vertices);
        const OutlinePiece& first = m_drawing.pieces.pieces[outline.firstPiece];
        const PreparedEntity& entity = m_drawing.entities[first.entity];
        bool changed = outline.linkCount > 1 || first.changed || outline.closed != entity.closed;
        if (m_settings.fitArcs || m_settings.removeDuplicates)
            changed = mergeArcs(vertices, outline.closed, m_settings.AbweichLinEd) > 0 || changed;
        if (m_settings.fitArcs)
            changed = fit(vertices, outline.closed) || changed;
        return changed;
    }

  private:
    // Fits arcs on runs of straight segments; true when a vertex went.
    bool fit(std::vector<OutlineVertex>& vertices, bool closed) {
        const std::size_t n = vertices.size();
        if (n < 3)
            return false;
        m_poly.ps.assign(n, Tmypoi{});
        m_poly.anzp = static_cast<std::int32_t>(n);
        m_poly.headerFlags = closed ? polylineflag::Closed : 0;
        m_poly.isclosed = closed;
        m_poly.kind = PolylineKind::Polyline;
        for (std::size_t i = 0; i < n; ++i) {
            Tmypoi& p = m_poly.ps[i];
            p.x = vertices[i].x;
            p.y = vertices[i].y;
            p.hasInputBulge = vertices[i].bulge != 0 && i + 1 < n + (closed ? 1 : 0);
        }
        const ArcFinder& finder = m_settings.exactArcs ? static_cast<const ArcFinder&>(m_exact) : m_sampling;
        WholePolyline whole(m_poly);
        m_runs.clear();
        finder.findRuns(whole, m_runs);
        const std::int32_t kept = markRuns(m_poly, m_runs);
        if (kept == static_cast<std::int32_t>(n))
            return false;
        std::size_t at = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Tmypoi& p = m_poly.ps[i];
            if (p.delit)
                continue;
            OutlineVertex v = vertices[i];
            if (p.writebulge)
                v.bulge = p.bulge;
            vertices[at++] = v;
        }
        vertices.resize(at);
        return true;
    }

    const PrepareDrawing& m_drawing;
    const OutlineChains& m_chains;
    const ConversionSettings& m_settings;
    ExactArcFinder m_exact;
    SamplingArcFinder m_sampling;
    tpoly m_poly;
    std::vector<ArcRun> m_runs;
};

void writeCount(OutputText& out, std::string_view code, std::int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.writeLine(code);
    out.writeLine(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void writePairIf(OutputText& out, std::string_view code, std::string_view value) {
    if (value.empty())
        return;
    out.writeLine(code);
    out.writeLine(value);
}

class OutlineWriter {
  public:
    // New handles come after `last`, which holds the last one given out; with `newHandles` off the
    // outline takes only the handle it keeps.
    OutlineWriter(OutputText& out,
                  const PrepareDrawing& drawing,
                  const ConversionSettings& settings,
                  bool newHandles,
                  std::uint64_t& last)
        : m_out(out), m_limit{settings.LimitDecimalCheck, settings.limitDecimals()},
          m_lw(drawing.cadver >= 1010), m_handles(newHandles), m_maxhandle(last) {}

    // The handles the outlines will take: one per entity that cannot keep its first piece's, and in
    // POLYLINE form one per VERTEX.
    std::uint64_t handlesFor(std::size_t vertexCount, bool reusesHandle) const {
        if (!m_handles)
            return 0;
        return (reusesHandle ? 0 : 1) + (m_lw ? 0 : vertexCount);
    }

    void write(const std::vector<OutlineVertex>& vertices,
               bool closed,
               double z,
               const EntityLook& look,
               bool reuseHandle) {
        const bool markers = m_lw || look.subclassMarkers;
        m_out.writeLine(writtencode::Entity);
        m_out.writeLine(m_lw ? "LWPOLYLINE" : "POLYLINE");
        writeHandle(reuseHandle ? look.handle : std::string_view());
        writePairIf(m_out, writtencode::OwnerHandle, look.owner);
        if (markers) {
            m_out.writeLine(writtencode::SubclassMarker);
            m_out.writeLine("AcDbEntity");
        }
        m_out.writeLine(writtencode::Layer);
        m_out.writeLine(look.layer);
        writePairIf(m_out, writtencode::Linetype, look.linetype);
        writePairIf(m_out, writtencode::Colour, look.colour);
        writePairIf(m_out, writtencode::Lineweight, look.lineweight);
        writePairIf(m_out, writtencode::TrueColour, look.trueColour);
        const std::string zText = myfloattostr(z, m_limit);
        if (m_lw) {
            m_out.writeLine(writtencode::SubclassMarker);
            m_out.writeLine("AcDbPolyline");
            writeCount(m_out, writtencode::VertexCount, static_cast<std::int64_t>(vertices.size()));
            writeCount(m_out, writtencode::Flags, closed ? 1 : 0);
            if (z != 0) {
                m_out.writeLine(writtencode::Elevation);
                m_out.writeLine(zText);
            }
            for (const OutlineVertex& v : vertices)
                writeVertexPairs(v, nullptr);
            return;
        }
        if (markers) {
            m_out.writeLine(writtencode::SubclassMarker);
            m_out.writeLine("AcDb2dPolyline");
        }
        writeCount(m_out, writtencode::EntitiesFollow, 1);
        m_out.writeLine(writtencode::X);
        m_out.writeLine("0.0");
        m_out.writeLine(writtencode::Y);
        m_out.writeLine("0.0");
        m_out.writeLine(writtencode::Z);
        m_out.writeLine(zText);
        writeCount(m_out, writtencode::Flags, closed ? 1 : 0);
        for (const OutlineVertex& v : vertices) {
            m_out.writeLine(writtencode::Entity);
            m_out.writeLine("VERTEX");
            writeHandle({});
            if (markers) {
                m_out.writeLine(writtencode::SubclassMarker);
                m_out.writeLine("AcDbEntity");
            }
            m_out.writeLine(writtencode::Layer);
            m_out.writeLine(look.layer);
            if (markers) {
                m_out.writeLine(writtencode::SubclassMarker);
                m_out.writeLine("AcDbVertex");
                m_out.writeLine(writtencode::SubclassMarker);
                m_out.writeLine("AcDb2dVertex");
            }
            writeVertexPairs(v, &zText);
        }
        m_out.writeLine(writtencode::Entity);
        m_out.writeLine("SEQEND");
        m_out.writeLine(writtencode::Layer);
        m_out.writeLine(look.layer);
    }

  private:
    void writeHandle(std::string_view kept) {
        if (!kept.empty()) {
            m_out.writeLine(writtencode::Handle);
            m_out.writeLine(kept);
        } else if (m_handles) {
            m_out.writeLine(writtencode::Handle);
            m_out.writeLine(handleText(++m_maxhandle).text());
        }
    }
    void writeVertexPairs(const OutlineVertex& v, const std::string* zText) {
        m_out.writeLine(writtencode::X);
        m_out.writeLine(myfloattostr(v.x, m_limit));
        m_out.writeLine(writtencode::Y);
        m_out.writeLine(myfloattostr(v.y, m_limit));
        if (zText) {
            m_out.writeLine(writtencode::Z);
            m_out.writeLine(*zText);
        }
        if (v.bulge != 0) {
            m_out.writeLine(writtencode::Bulge);
            m_out.writeLine(myfloattostr(v.bulge, m_limit));
        }
    }

    OutputText& m_out;
    DecimalLimit m_limit;
    bool m_lw;
    bool m_handles;
    std::uint64_t& m_maxhandle;
};

// Writes an outline in the arc conversion's entity forms (LINE and ARC entities, or one CIRCLE) where
// they are asked for and the outline can take them, and returns true; false when it is to be written as
// a polyline. The outline is written as a polyline into a scratch text first and read back, so that the
// forms are made from the same numbers as the polyline form would write, by the same code as convert1's.
class OutlineForms {
  public:
    OutlineForms(const PrepareDrawing& drawing,
                 const ConversionSettings& settings,
                 const EntityFormSettings& forms,
                 EntityHandles& handles)
        : m_drawing(drawing), m_settings(settings), m_forms(forms), m_handles(handles) {}

    bool write(OutputText& out,
               const std::vector<OutlineVertex>& vertices,
               bool closed,
               double z,
               const EntityLook& look,
               bool reuseHandle) {
        OutputText scratch;
        std::uint64_t unused = 0;
        OutlineWriter polyline(scratch, m_drawing, m_settings, false, unused);
        polyline.write(vertices, closed, z, look, reuseHandle);
        m_bytes = scratch.take();
        DxfText text;
        text.borrow(m_bytes);
        PairReader reader(text);
        const ReadPair opening = reader.read();
        tpoly poly;
        m_vertexPairs.clear();
        if (opening.trimmedValue == "LWPOLYLINE")
            readLwPolyline(reader, opening, poly, m_vertexPairs);
        else
            readPolyline(reader, opening, poly, m_vertexPairs);
        return writeEntityForms(out, text, m_vertexPairs, poly, true, m_forms, m_handles);
    }

  private:
    const PrepareDrawing& m_drawing;
    const ConversionSettings& m_settings;
    const EntityFormSettings& m_forms;
    EntityHandles& m_handles;
    std::string m_bytes;
    std::vector<GroupPair> m_vertexPairs;
};

// The plane of an outline's group: the z of its first vertex's entity, read again.
double zOf(const PrepareDrawing& drawing, const PreparedEntity& entity, std::string_view kind) {
    PairReader reader(drawing.text, entity.begin);
    reader.read();
    double z = 0;
    const std::string_view code = kind == "LWPOLYLINE" ? groupcode::Elevation : groupcode::Z;
    while (reader.position() < entity.end && !reader.atEnd()) {
        const ReadPair pair = reader.read();
        if (pair.trimmedCode == groupcode::Entity)
            break;
        if (pair.trimmedCode == code) {
            parseCoordinate(pair.value, z);
            break;
        }
    }
    return z;
}

// Where the line after the value line `value` starts.
std::size_t lineAfter(std::string_view bytes, const TextLine& value) {
    const std::size_t lineEnd = bytes.find('\n', value.offset + value.length);
    return lineEnd == std::string_view::npos ? bytes.size() : lineEnd + 1;
}

ConversionResult prepareOrThrow(std::string_view input,
                                const ConversionSettings& settings,
                                Progress& progress,
                                OutputSink sink,
                                bool drawPicture) {
    ConversionStep step(input, progress);
    PrepareDrawing drawing;
    drawing.text.borrow(input);
    if (!readPieces(drawing, step.gate()))
        return ConversionStep::cancelled();
    ConversionFigures& figures = step.figures();
    figures.insunits = drawing.insunits;
    if (drawing.entities.empty())
        return step.nothingFound();
    figures.piecesIn = static_cast<std::int64_t>(drawing.entities.size());
    const double tolerance = settings.AbweichLinEd;
    if (settings.removeDuplicates)
        figures.duplicatesRemoved = removeDuplicates(drawing.pieces, tolerance);
    const OutlineChains chains = chainOutlines(drawing.pieces, tolerance, settings.closeOutlines);
    figures.junctions = chains.junctions;
    for (const OpenEnd& end : chains.openEnds)
        figures.openEnds.push_back({end.x, end.y});
    figures.outlinesOut = static_cast<std::int64_t>(chains.outlines.size());
    for (const Outline& outline : chains.outlines)
        figures.outlinesClosed += outline.closed ? 1 : 0;

    OutlineMaker maker(drawing, chains, settings);
    std::vector<OutlineVertex> vertices;
    auto entityOf = [&](std::size_t o) {
        return drawing.pieces.pieces[chains.outlines[o].firstPiece].entity;
    };
    // Which outlines are written anew, and which entities stay as read; an entity with a handle gives it to
    // the first outline written in its place.
    std::vector<char> rewritten(chains.outlines.size(), 0);
    std::uint64_t handlesNeeded = 0;
    // In the entity forms the number of new handles is known once the outlines are written: the output is
    // held, and its $HANDSEED raised afterwards, as convert1 does.
    const EntityFormSettings forms = entityFormSettings(settings);
    EntityHandles handles{drawing.handles.found, drawing.handles.highest};
    OutputText out;
    if (sink && !forms.any())
        out.streamTo(std::move(sink));
    else
        out.reserve(input.size() + input.size() / 4);
    OutlineWriter writer(out, drawing, settings, drawing.handles.found, handles.last);
    OutlineForms formWriter(drawing, settings, forms, handles);
    const bool lw = drawing.cadver >= 1010;
    {
        std::uint32_t previousEntity = UINT32_MAX;
        for (std::size_t o = 0; o < chains.outlines.size(); ++o) {
            const std::uint32_t e = entityOf(o);
            // In LWPOLYLINE form an outline of several pieces needs no vertex count to know its handles.
            const bool needsVertices = !(lw && chains.outlines[o].linkCount > 1) || !drawing.handles.found;
            bool again = chains.outlines[o].linkCount > 1;
            if (needsVertices || !again)
                again = maker.make(o, vertices);
            rewritten[o] = again ? 1 : 0;
            if (!again) {
                drawing.entities[e].kept = true;
            } else if (drawing.handles.hasSeed && !forms.any()) {
                const bool reuses =
                    e != previousEntity && !lookOf(drawing.text, drawing.entities[e]).handle.empty();
                handlesNeeded += writer.handlesFor(vertices.size(), reuses);
            }
            if (again)
                previousEntity = e;
        }
    }
    std::optional<HandleText> seed;
    const std::uint64_t lastHandle = drawing.handles.highest + handlesNeeded;
    if (drawing.handles.hasSeed && lastHandle > drawing.handles.highest)
        seed = handleText(lastHandle + 1);

    const DxfText& text = drawing.text;
    const std::string_view bytes = text.bytes();
    std::size_t cursor = 0;
    std::size_t seedAt = SIZE_MAX; // where the output's $HANDSEED value starts, to be raised afterwards
    if (forms.any() && drawing.handles.hasSeed) {
        out.copyLines(text, 0, drawing.handles.seedValue.offset);
        seedAt = out.text().size();
        cursor = drawing.handles.seedValue.offset;
    } else if (seed) {
        out.copyLines(text, 0, drawing.handles.seedValue.offset);
        out.writeLine(seed->text());
        cursor = lineAfter(bytes, drawing.handles.seedValue);
    }
    OutlinePicture picture;
    auto show = [&picture](const std::vector<OutlineVertex>& shown, bool closed) {
        std::vector<std::array<double, 3>> points;
        points.reserve(shown.size());
        for (const OutlineVertex& v : shown)
            points.push_back({v.x, v.y, v.bulge});
        picture.add(points, closed);
    };
    if (drawPicture)
        picture.openEnds = figures.openEnds;
    step.gate().start(chains.outlines.size(), 1);
    std::size_t o = 0;
    for (std::uint32_t e = 0; e < drawing.entities.size(); ++e) {
        const PreparedEntity& entity = drawing.entities[e];
        if (entity.begin < cursor)
            continue; // cannot happen: the header lies before the entities
        out.copyLines(text, cursor, entity.begin);
        cursor = entity.end;
        bool first = true;
        for (; o < chains.outlines.size() && entityOf(o) == e; ++o) {
            if (step.gate().stop(o))
                return ConversionStep::cancelled();
            const Outline& outline = chains.outlines[o];
            if (!rewritten[o]) {
                if (drawPicture) {
                    outlineVertices(drawing.pieces, chains, outline, vertices);
                    show(vertices, outline.closed);
                }
                continue;
            }
            maker.make(o, vertices);
            const EntityLook look = lookOf(text, entity);
            const std::string_view kind = PairReader(text, entity.begin).read().trimmedValue;
            const double z = zOf(drawing, entity, kind);
            const bool reuseHandle = first && !look.handle.empty();
            if (!forms.any() || !formWriter.write(out, vertices, outline.closed, z, look, reuseHandle))
                writer.write(vertices, outline.closed, z, look, reuseHandle);
            first = false;
            if (drawPicture)
                show(vertices, outline.closed);
        }
        if (entity.kept)
            out.copyLines(text, entity.begin, entity.end);
    }
    out.copyLines(text, cursor, bytes.size());
    if (!forms.any()) {
        ConversionResult result = step.found(out);
        result.picture = std::move(picture);
        return result;
    }
    std::string held = out.take();
    if (seedAt != SIZE_MAX && handles.last > drawing.handles.highest) {
        const std::size_t lineEnd = held.find_first_of("\r\n", seedAt);
        held.replace(seedAt, lineEnd - seedAt, handleText(handles.last + 1).text());
    }
    OutputText patched;
    if (sink)
        patched.streamTo(std::move(sink));
    patched.writeText(held);
    ConversionResult result = step.found(patched);
    result.picture = std::move(picture);
    return result;
}

} // namespace

ConversionResult prepareOutlines(std::string_view input,
                                 const ConversionSettings& settings,
                                 Progress& progress,
                                 OutputSink sink,
                                 bool drawPicture) {
    return ConversionStep::guarded(
        [&] { return prepareOrThrow(input, settings, progress, std::move(sink), drawPicture); });
}

} // namespace ostrelo
