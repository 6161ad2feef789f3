// Polyline joining: polylines whose first vertex meets another polyline's last vertex are appended to it.
#include "geometry/convert3.h"

#include "drawing/Handles.h"
#include "drawing/PolylineReader.h"
#include "geometry/ConversionStep.h"
#include "output/PolylineWriter.h"

#include <array>
#include <map>
#include <optional>
#include <string>

namespace ostrelo {

namespace {

// Header flags of polylines whose vertices are not a path that another polyline may continue: a closed
// polyline would change its closing segment, the fit vertices of a curve-fit or spline-fit polyline
// belong to its curve, a 3D polyline leaves its plane, a mesh's vertices are nodes of its faces.
constexpr std::int32_t curveFit = 2;
constexpr std::int32_t splineFit = 4;
constexpr std::int32_t notJoinable = polylineflag::Closed | curveFit | splineFit | polylineflag::Polyline3D |
                                     polylineflag::PolygonMesh | polylineflag::PolyfaceMesh;

std::string_view codeOf(const Drawing& drawing, const GroupPair& pair) {
    return trimDxf(drawing.text.line(pair.code));
}

bool isSegmentCode(std::string_view code) {
    return code == groupcode::StartWidth || code == groupcode::EndWidth || code == groupcode::Bulge;
}

bool isLwVertexCode(std::string_view code) {
    return code == groupcode::X || code == groupcode::EndX || code == groupcode::Y ||
           code == groupcode::EndY || code == groupcode::Z || code == groupcode::EndZ ||
           isSegmentCode(code) || code == groupcode::VertexId;
}

std::span<const GroupPair> pairsOf(const Drawing& drawing, const Tmypoi& vertex) {
    return std::span<const GroupPair>(drawing.vertexPairs).subspan(vertex.code.first, vertex.code.count);
}

// The pairs after an LWPOLYLINE's last vertex (extrusion direction, extended data) are stored with that
// vertex; its own pairs end at the first pair that no vertex has.
std::size_t ownPairCount(const Drawing& drawing, const Tmypoi& vertex) {
    std::span<const GroupPair> pairs = pairsOf(drawing, vertex);
    for (std::size_t i = 1; i < pairs.size(); ++i)
        if (!isLwVertexCode(codeOf(drawing, pairs[i])))
            return i;
    return pairs.size();
}

// Polylines join only with polylines of the same plane: the same extrusion direction and elevation (the
// header's 30 of a POLYLINE, the 38 of an LWPOLYLINE). Their vertices are coordinates in that plane, so
// vertices moved between planes would land mirrored, tilted or at another height.
class Planes {
  public:
    std::uint32_t planeOf(const Drawing& drawing, const tpoly& poly) {
        if (poly.anzp < 2 || poly.unreadableCoordinates || (poly.headerFlags & notJoinable) != 0)
            return noPlane;
        std::array<double, 4> key{0, 0, 0, 1}; // elevation, extrusion x, y, z
        const std::string_view elevation =
            poly.kind == PolylineKind::LwPolyline ? groupcode::Elevation : groupcode::Z;
        bool readable = true;
        auto take = [&](const GroupPair& pair, bool header) {
            const std::string_view code = codeOf(drawing, pair);
            double* value = header && code == elevation     ? &key[0]
                            : code == groupcode::ExtrusionX ? &key[1]
                            : code == groupcode::ExtrusionY ? &key[2]
                            : code == groupcode::ExtrusionZ ? &key[3]
                                                            : nullptr;
            if (value && !parseCoordinate(drawing.text.line(pair.value), *value))
                readable = false;
        };
        for (const GroupPair& pair : poly.code)
            take(pair, true);
        if (poly.kind == PolylineKind::LwPolyline)
            for (const GroupPair& pair : pairsOf(drawing, poly.ps[static_cast<std::size_t>(poly.anzp - 1)]))
                take(pair, false);
        if (!readable)
            return noPlane;
        for (double& value : key)
            value += 0.0; // -0 and 0 are one plane
        auto found = m_planes.try_emplace(key, static_cast<std::uint32_t>(m_planes.size()));
        return found.first->second;
    }

  private:
    std::map<std::array<double, 4>, std::uint32_t> m_planes;
};

// Puts the vertices of each chain in order behind its receiving polyline, in that polyline's form.
class ChainWriter {
  public:
    explicit ChainWriter(Drawing& drawing) : m_drawing(drawing) {}

    std::vector<Tmypoi> chainVertices(std::uint32_t head, const JoinChains& chains);

    // The handles given out, for the header's $HANDSEED.
    std::optional<std::uint64_t> lastHandle() const {
        return m_handlesGiven ? std::optional<std::uint64_t>(m_maxhandle) : std::nullopt;
    }

  private:
    struct Source {
        const tpoly* poly;
        std::int32_t index;
        const Tmypoi& vertex() const { return poly->ps[static_cast<std::size_t>(index)]; }
        bool isLast() const { return index == poly->anzp - 1; }
    };

    Tmypoi makeVertex(const Source& source, const Source* segmentFrom, std::span<const GroupPair> tail);
    void convertToPolylineVertex(std::span<const GroupPair> from, std::vector<GroupPair>& to);
    std::uint64_t nextHandle();

    Drawing& m_drawing;
    const tpoly* m_receiver = nullptr;
    bool m_handlesGiven = false;
    std::uint64_t m_maxhandle = 0;
};

std::uint64_t ChainWriter::nextHandle() {
    if (!m_handlesGiven)
        m_maxhandle = m_drawing.handles.highest;
    m_handlesGiven = true;
    return ++m_maxhandle;
}

// An LWPOLYLINE vertex becomes a VERTEX entity shaped like the receiver's first one (its subclass
// markers, layer, owner and flags, not its extended data), with a new handle where that one has one.
void ChainWriter::convertToPolylineVertex(std::span<const GroupPair> from, std::vector<GroupPair>& to) {
    std::optional<GroupPair> x, y, z;
    for (const GroupPair& pair : from) {
        const std::string_view code = codeOf(m_drawing, pair);
        if (code == groupcode::X || code == groupcode::EndX)
            x = pair;
        else if (code == groupcode::Y || code == groupcode::EndY)
            y = pair;
        else if (code == groupcode::Z || code == groupcode::EndZ)
            z = pair;
    }
    bool wroteX = false, wroteY = false;
    for (const GroupPair& pair : pairsOf(m_drawing, m_receiver->ps[0])) {
        const std::string_view code = codeOf(m_drawing, pair);
        if (code == groupcode::ExtendedData)
            break; // that vertex's own application data
        if (isSegmentCode(code) || code == groupcode::VertexId)
            continue;
        GroupPair made = pair;
        if (code == groupcode::Handle) {
            made.value = m_drawing.text.make(formatHandle(nextHandle()));
        } else if (code == groupcode::X && x) {
            made.value = x->value, wroteX = true;
        } else if (code == groupcode::Y && y) {
            made.value = y->value, wroteY = true;
        } else if (code == groupcode::Z) {
            // Joined polylines share their plane: the vertex lies at the receiver's own z.
            made.value = z ? z->value : m_drawing.text.make("0.0");
        }
        to.push_back(made);
    }
    if (!wroteX && x)
        to.push_back(*x);
    if (!wroteY && y)
        to.push_back(*y);
}

Tmypoi
ChainWriter::makeVertex(const Source& source, const Source* segmentFrom, std::span<const GroupPair> tail) {
    const Drawing& d = m_drawing;
    const tpoly& from = *source.poly;
    Tmypoi vertex = source.vertex();
    std::span<const GroupPair> pairs = pairsOf(d, vertex);
    // A last LWPOLYLINE vertex carries its polyline's closing pairs: the receiver's move to the chain's
    // end (`tail`), an appended polyline's go with it.
    if (from.kind == PolylineKind::LwPolyline && source.isLast())
        pairs = pairs.first(ownPairCount(d, vertex));
    const bool sameForm = from.kind == m_receiver->kind;
    if (sameForm && !segmentFrom && tail.empty() && pairs.size() == vertex.code.count)
        return vertex;

    std::vector<GroupPair> made;
    std::vector<GroupPair> segment;
    for (const GroupPair& pair : pairs)
        if (isSegmentCode(codeOf(d, pair)))
            segment.push_back(pair);
    // At a joint the receiving vertex's widths and bulge served no segment; the segment that now starts
    // there is the appended polyline's first, so it takes that one's.
    if (segmentFrom) {
        segment.clear();
        const Tmypoi& first = segmentFrom->vertex();
        std::span<const GroupPair> firstPairs = pairsOf(d, first);
        if (segmentFrom->poly->kind == PolylineKind::LwPolyline)
            firstPairs = firstPairs.first(ownPairCount(d, first));
        for (const GroupPair& pair : firstPairs)
            if (isSegmentCode(codeOf(d, pair)))
                segment.push_back(pair);
    }
    if (sameForm) {
        for (const GroupPair& pair : pairs)
            if (!isSegmentCode(codeOf(d, pair)))
                made.push_back(pair);
    } else if (m_receiver->kind == PolylineKind::LwPolyline) {
        // A VERTEX entity becomes an LWPOLYLINE vertex: its x and y; its z is the plane's.
        for (const GroupPair& pair : pairs) {
            const std::string_view code = codeOf(d, pair);
            if (code == groupcode::X || code == groupcode::Y)
                made.push_back(pair);
        }
    } else {
        convertToPolylineVertex(pairs, made);
    }
    // The segment pairs go before any extended data, which must end an entity.
    auto at = made.begin();
    while (at != made.end() && codeOf(d, *at) != groupcode::ExtendedData)
        ++at;
    made.insert(at, segment.begin(), segment.end());
    made.insert(made.end(), tail.begin(), tail.end());

    vertex.code.first = static_cast<std::uint32_t>(m_drawing.vertexPairs.size());
    vertex.code.count = static_cast<std::uint32_t>(made.size());
    m_drawing.vertexPairs.insert(m_drawing.vertexPairs.end(), made.begin(), made.end());
    return vertex;
}

std::vector<Tmypoi> ChainWriter::chainVertices(std::uint32_t head, const JoinChains& chains) {
    const tpoly& receiver = m_drawing.polys[head];
    m_receiver = &receiver;
    std::vector<Tmypoi> vertices;
    vertices.reserve(static_cast<std::size_t>(chains.anzp[head]));
    for (std::int32_t v = 0; v + 1 < receiver.anzp; ++v)
        vertices.push_back(receiver.ps[static_cast<std::size_t>(v)]);
    std::vector<GroupPair> tail;
    if (receiver.kind == PolylineKind::LwPolyline) {
        const Tmypoi& last = receiver.ps[static_cast<std::size_t>(receiver.anzp - 1)];
        std::span<const GroupPair> pairs = pairsOf(m_drawing, last);
        tail.assign(pairs.begin() + static_cast<std::ptrdiff_t>(ownPairCount(m_drawing, last)), pairs.end());
    }
    Source joint{&receiver, receiver.anzp - 1};
    for (std::uint32_t r = chains.next[head]; r != noRecord; r = chains.next[r]) {
        const tpoly& appended = m_drawing.polys[r];
        const Source first{&appended, 0};
        vertices.push_back(makeVertex(joint, &first, {}));
        for (std::int32_t v = 1; v + 1 < appended.anzp; ++v)
            vertices.push_back(makeVertex(Source{&appended, v}, nullptr, {}));
        joint = Source{&appended, appended.anzp - 1};
    }
    vertices.push_back(makeVertex(joint, nullptr, tail));
    return vertices;
}

} // namespace

std::vector<JoinEnds> polylineEnds(const Drawing& drawing) {
    Planes planes;
    std::vector<JoinEnds> ends(drawing.polys.size());
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const tpoly& poly = drawing.polys[i];
        JoinEnds& e = ends[i];
        e.anzp = poly.anzp;
        e.plane = planes.planeOf(drawing, poly);
        if (poly.anzp > 0) {
            const Tmypoi& first = poly.ps.front();
            const Tmypoi& last = poly.ps[static_cast<std::size_t>(poly.anzp - 1)];
            e.firstX = first.x, e.firstY = first.y, e.firstZ = first.z;
            e.lastX = last.x, e.lastY = last.y, e.lastZ = last.z;
        }
    }
    return ends;
}

std::int64_t joinPolylines(Drawing& drawing, double tolerance, JoinMethod method) {
    const std::vector<JoinEnds> ends = polylineEnds(drawing);
    const JoinChains chains = joinRecords(ends, tolerance, method);
    std::int64_t appended = 0;
    for (std::size_t i = 0; i < ends.size(); ++i)
        appended += ends[i].anzp >= 2 && chains.anzp[i] == 0 ? 1 : 0;
    ChainWriter writer(drawing);
    std::vector<std::pair<std::uint32_t, std::vector<Tmypoi>>> joined;
    for (std::size_t i = 0; i < drawing.polys.size(); ++i)
        if (chains.next[i] != noRecord && chains.anzp[i] > 0)
            joined.emplace_back(static_cast<std::uint32_t>(i),
                                writer.chainVertices(static_cast<std::uint32_t>(i), chains));
    // Only now, with every chain built from the vertices as read, do the polylines change.
    for (auto& [head, vertices] : joined)
        drawing.polys[head].ps = std::move(vertices);
    for (std::size_t i = 0; i < drawing.polys.size(); ++i) {
        tpoly& poly = drawing.polys[i];
        poly.anzp = chains.anzp[i];
        if (poly.anzp == 0)
            poly.ps.clear();
        setVertexCount(drawing.text, poly, poly.anzp);
        if (poly.anzp < 2)
            poly.delpoly = true;
    }
    if (const std::optional<std::uint64_t> last = writer.lastHandle()) {
        if (drawing.handles.hasSeed)
            drawing.replacedValues.push_back(
                {drawing.handles.seedValue.offset, drawing.text.make(formatHandle(*last + 1))});
    }
    return appended;
}

ConversionResult convertPolylines(std::string_view input,
                                  const ConversionSettings& settings,
                                  Progress& progress,
                                  JoinMethod method,
                                  OutputSink sink) {
    ConversionStep step(input, progress);
    Drawing drawing;
    drawing.text.borrow(input);
    if (!LoadDxf(drawing, &step.gate()))
        return ConversionStep::cancelled();
    ConversionFigures& figures = step.figures();
    figures.insunits = drawing.insunits;
    figures.polylines = drawing.anzpoly;
    if (drawing.anzpoly == 0)
        return step.nothingFound();
    figures.polylinesJoined = joinPolylines(drawing, settings.AbweichLinEd, method);
    OutputText out;
    if (sink)
        out.streamTo(std::move(sink));
    else
        out.reserve(input.size() + input.size() / 8);
    step.gate().start(static_cast<std::uint64_t>(drawing.anzpoly), 1);
    if (!savedxf4(
            drawing, out, DecimalLimit{settings.LimitDecimalCheck, settings.limitDecimals()}, &step.gate()))
        return ConversionStep::cancelled();
    return step.found(out);
}

} // namespace ostrelo
