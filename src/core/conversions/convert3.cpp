// SPDX-License-Identifier: Apache-2.0
// Polyline joining: polylines whose first vertex meets another polyline's last vertex are appended to it.
#include "conversions/convert3.h"

#include "basics/FileKind.h"
#include "conversions/ConversionStep.h"
#include "conversions/StretchWalk.h"

#include "drawing/Handles.h"
#include "drawing/HugePageAllocator.h"
#include "drawing/PolylineOutlines.h"
#include "drawing/PolylineReader.h"
#include "geometry/EndIndex.h"
#include "geometry/JoinGrid.h"
#include "output/PolylineWriter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <map>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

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
        return planeNumber(key);
    }

    // The same from an outline, which read the same pairs.
    std::uint32_t planeOf(const PolylineOutline& poly) {
        if (poly.anzp < 2 || poly.unreadableCoordinates || (poly.headerFlags & notJoinable) != 0 ||
            !poly.planeReadable)
            return noPlane;
        return planeNumber(poly.plane);
    }

    // The planes numbered so far, in the order of their numbers.
    const std::vector<std::array<double, 4>>& keys() const { return m_keys; }

    std::uint32_t planeNumber(std::array<double, 4> key) {
        for (double& value : key)
            value += 0.0; // -0 and 0 are one plane
        auto found = m_planes.try_emplace(key, static_cast<std::uint32_t>(m_planes.size()));
        if (found.second)
            m_keys.push_back(key);
        return found.first->second;
    }

  private:
    std::map<std::array<double, 4>, std::uint32_t> m_planes;
    std::vector<std::array<double, 4>> m_keys;
};

// Puts the vertices of each chain in order behind its receiving polyline, in that polyline's form.
class ChainWriter {
  public:
    // New handles follow `highestHandle`, the highest one of the drawing.
    ChainWriter(Drawing& drawing, std::uint64_t highestHandle)
        : m_drawing(drawing), m_maxhandle(highestHandle) {}

    // The receiver's vertices, then those of each appended polyline but its first, all read into
    // m_drawing.vertexPairs.
    std::vector<Tmypoi>
    chainVertices(const tpoly& receiver, std::span<const tpoly* const> appended, std::int32_t count);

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

std::vector<Tmypoi> ChainWriter::chainVertices(const tpoly& receiver,
                                               std::span<const tpoly* const> appended,
                                               std::int32_t count) {
    m_receiver = &receiver;
    std::vector<Tmypoi> vertices;
    vertices.reserve(static_cast<std::size_t>(count));
    for (std::int32_t v = 0; v + 1 < receiver.anzp; ++v)
        vertices.push_back(receiver.ps[static_cast<std::size_t>(v)]);
    std::vector<GroupPair> tail;
    if (receiver.kind == PolylineKind::LwPolyline) {
        const Tmypoi& last = receiver.ps[static_cast<std::size_t>(receiver.anzp - 1)];
        std::span<const GroupPair> pairs = pairsOf(m_drawing, last);
        tail.assign(pairs.begin() + static_cast<std::ptrdiff_t>(ownPairCount(m_drawing, last)), pairs.end());
    }
    Source joint{&receiver, receiver.anzp - 1};
    for (const tpoly* poly : appended) {
        const Source first{poly, 0};
        vertices.push_back(makeVertex(joint, &first, {}));
        for (std::int32_t v = 1; v + 1 < poly->anzp; ++v)
            vertices.push_back(makeVertex(Source{poly, v}, nullptr, {}));
        joint = Source{poly, poly->anzp - 1};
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
    ChainWriter writer(drawing, drawing.handles.highest);
    std::vector<std::pair<std::uint32_t, std::vector<Tmypoi>>> joined;
    std::vector<const tpoly*> appendedPolys;
    for (std::size_t i = 0; i < drawing.polys.size(); ++i) {
        if (chains.next[i] == noRecord || chains.anzp[i] == 0)
            continue;
        appendedPolys.clear();
        for (std::uint32_t r = chains.next[i]; r != noRecord; r = chains.next[r])
            appendedPolys.push_back(&drawing.polys[r]);
        joined.emplace_back(static_cast<std::uint32_t>(i),
                            writer.chainVertices(drawing.polys[i], appendedPolys, chains.anzp[i]));
    }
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

namespace {

// Where a polyline's text lies, as its outline told.
struct PolylineText {
    std::uint32_t begin = 0;
    std::uint32_t headerEnd = 0;
    std::uint32_t end = 0;
    PolylineKind kind = PolylineKind::Polyline;
    bool inFileOrder = true;
};

// Where each polyline's text lies, in 11 bytes a polyline where PolylineText takes 16: its beginning and
// end, the length of its header (the few longer than 65,534 bytes apart) and a byte for its form.
class PolylineTexts {
  public:
    void reserve(std::size_t n) {
        m_spans.reserve(n);
        m_headerLength.reserve(n);
        m_forms.reserve(n);
    }
    void push_back(const PolylineText& poly) {
        const std::uint32_t header = poly.headerEnd - poly.begin;
        if (header >= longHeader)
            m_longHeaders.push_back({static_cast<std::uint32_t>(m_spans.size()), header});
        m_spans.push_back({poly.begin, poly.end});
        m_headerLength.push_back(static_cast<std::uint16_t>(std::min(header, longHeader)));
        m_forms.push_back(static_cast<std::uint8_t>((poly.kind == PolylineKind::LwPolyline ? lwForm : 0) |
                                                    (poly.inFileOrder ? inFileOrderForm : 0)));
    }
    std::size_t size() const { return m_spans.size(); }
    std::uint32_t begin(std::size_t i) const { return m_spans[i][0]; }
    // The first polyline that begins at or after `offset`.
    std::size_t firstAtOrAfter(std::size_t offset) const {
        return static_cast<std::size_t>(
            std::partition_point(
                m_spans.begin(), m_spans.end(), [offset](const auto& span) { return span[0] < offset; }) -
            m_spans.begin());
    }
    PolylineText operator[](std::size_t i) const {
        const std::array<std::uint32_t, 2>& span = m_spans[i];
        std::uint32_t header = m_headerLength[i];
        if (header == longHeader) {
            const auto found = std::lower_bound(
                m_longHeaders.begin(), m_longHeaders.end(), std::pair<std::uint32_t, std::uint32_t>{i, 0});
            header = found->second;
        }
        const std::uint8_t form = m_forms[i];
        return {span[0],
                span[0] + header,
                span[1],
                (form & lwForm) != 0 ? PolylineKind::LwPolyline : PolylineKind::Polyline,
                (form & inFileOrderForm) != 0};
    }

  private:
    static constexpr std::uint32_t longHeader = 0xFFFF;
    static constexpr std::uint8_t lwForm = 1;
    static constexpr std::uint8_t inFileOrderForm = 2;
    LargeVector<std::array<std::uint32_t, 2>> m_spans;
    LargeVector<std::uint16_t> m_headerLength;
    LargeVector<std::uint8_t> m_forms;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_longHeaders; // polyline, header length
};

// What the joining keeps of each polyline: where its text lies, its vertex count and plane, and until the
// join passes have their candidates its last vertex. Its first vertex is read again from the input where
// the passes ask for it (outlineFirstVertex): kept, it would be a fifth of the peak on drawings of short
// polylines (2 million LWPOLYLINEs of two vertices, bench/run_memory.sh).
struct Outlines {
    PolylineTexts texts;
    LargeVector<std::int32_t> anzp;
    LargeVector<std::uint32_t> plane;
    JoinLastVertices last;
    std::optional<TextLine> handleSeed; // the header's $HANDSEED value, as LoadDxf finds it
};

// A pair of a vertex held back until its vertex is written, with its trimmed group code.
struct HeldPair {
    GroupPair pair;
    std::string_view code;
};

std::size_t ownPairCount(std::span<const HeldPair> pairs) {
    for (std::size_t i = 1; i < pairs.size(); ++i)
        if (!isLwVertexCode(pairs[i].code))
            return i;
    return pairs.size();
}

// The copy of the input with the joined polylines: the text between polylines and of the polylines left
// alone copied as bytes, chains of one form written from the input with only their joints made anew, and
// the rest (chains of mixed forms) read into the model one chain at a time and written from it.
class JoinedDrawingWriter {
  public:
    JoinedDrawingWriter(const DxfText& text,
                        const Outlines& polys,
                        const JoinChains& chains,
                        const DecimalLimit& limit)
        : m_text(text), m_polys(polys.texts), m_anzp(polys.anzp), m_chains(chains), m_limit(limit) {
        m_model.text.borrow(text.bytes());
        prepareHandles(polys.handleSeed);
    }
    // A writer of a stretch of a drawing whose chains give out no handles (see givesHandles).
    struct NoHandles {};
    JoinedDrawingWriter(const DxfText& text,
                        const Outlines& polys,
                        const JoinChains& chains,
                        const DecimalLimit& limit,
                        NoHandles)
        : m_text(text), m_polys(polys.texts), m_anzp(polys.anzp), m_chains(chains), m_limit(limit) {
        m_model.text.borrow(text.bytes());
        m_chainWriter.emplace(m_model, 0);
    }

    bool write(OutputText& out, ProgressGate* gate);
    // The input from `begin` (where a polyline opens, or 0) up to `stopAt` (the same, or past the
    // input's end) as write() writes it there; stop(offset) is asked before each polyline. Needs a
    // drawing whose chains give out no handles.
    template <class Stop>
    bool writeRange(OutputText& out, std::size_t begin, std::size_t stopAt, Stop&& stop);
    // Whether the chains give out handles (LWPOLYLINE vertices that become VERTEX entities with handles):
    // then they are counted from the drawing's start, and the drawing is written in one walk.
    bool givesHandles() const { return m_givesHandles; }

  private:
    void copyText(OutputText& out, std::size_t begin, std::size_t end);
    void copyInput(OutputText& out, std::size_t begin, std::size_t end);
    void writeHeader(OutputText& out, const PolylineText& poly, std::int32_t count);
    void readIntoModel(std::uint32_t record, tpoly& poly);
    void writeFromModel(OutputText& out, std::uint32_t record);
    bool canWriteAsRead(std::uint32_t head) const;
    void writeChain(OutputText& out, std::uint32_t head);
    template <class OnPair> std::size_t forEachVertexPair(std::uint32_t record, OnPair&& onPair);
    void writeVertex(OutputText& out,
                     std::span<const HeldPair> pairs,
                     bool lw,
                     const std::vector<HeldPair>* segmentFrom,
                     std::span<const HeldPair> tail);
    void prepareHandles(const std::optional<TextLine>& handleSeed);

    const DxfText& m_text;
    const PolylineTexts& m_polys;
    const LargeVector<std::int32_t>& m_anzp; // each polyline's vertex count as read
    const JoinChains& m_chains;
    DecimalLimit m_limit;
    Drawing m_model; // the polylines of one chain, read again
    std::vector<tpoly> m_members;
    std::optional<ChainWriter> m_chainWriter;
    std::vector<HeldPair> m_joint; // the pairs of the vertex where the next polyline of a chain joins
    std::vector<HeldPair> m_first; // the pairs of an appended polyline's first vertex
    std::vector<HeldPair> m_tail;  // the pairs after an LWPOLYLINE receiver's last vertex
    std::optional<std::uint32_t> m_seedValue; // where the header's $HANDSEED value lies, when it changes
    std::string m_seedText;                   // its value after the handles that the chains give out
    bool m_givesHandles = false;
};

// An LWPOLYLINE vertex appended to a POLYLINE becomes a VERTEX entity, with a new handle for each handle
// pair of the receiver's first vertex before its extended data. The header's $HANDSEED, raised past the
// handles given out, is written before the chains that give them out, so those are counted first.
void JoinedDrawingWriter::prepareHandles(const std::optional<TextLine>& handleSeed) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < m_polys.size(); ++i) {
        if (m_chains.next[i] == noRecord || m_chains.anzp[i] == 0 ||
            m_polys[i].kind != PolylineKind::Polyline)
            continue;
        std::uint64_t converted = 0;
        for (std::uint32_t r = m_chains.next[i]; r != noRecord; r = m_chains.next[r])
            if (m_polys[r].kind != PolylineKind::Polyline)
                converted += static_cast<std::uint64_t>(m_anzp[r] - 1);
        if (converted == 0)
            continue;
        // The receiver's first vertex: from its first VERTEX to the next entity pair, as readPolyline
        // reads it.
        std::uint64_t handlePairs = 0;
        bool inFirstVertex = false;
        PairReader reader(m_text, m_polys[i].begin);
        reader.read();
        while (reader.position() < m_polys[i].end) {
            const ReadPair pair = reader.read();
            if (pair.trimmedCode == groupcode::Entity) {
                if (inFirstVertex)
                    break;
                inFirstVertex = pair.trimmedValue == "VERTEX";
            } else if (inFirstVertex && pair.trimmedCode == groupcode::ExtendedData) {
                break;
            } else if (inFirstVertex && pair.trimmedCode == groupcode::Handle) {
                ++handlePairs;
            }
        }
        count += handlePairs * converted;
    }
    if (count == 0) {
        m_chainWriter.emplace(m_model, 0);
        return;
    }
    m_givesHandles = true;
    // The highest handle anywhere, polylines included, as LoadDxf finds it.
    const std::uint64_t highest = scanHandles(m_text).highest;
    m_chainWriter.emplace(m_model, highest);
    if (handleSeed) {
        m_seedText = formatHandle(highest + count + 1);
        m_seedValue = handleSeed->offset;
    }
}

void JoinedDrawingWriter::readIntoModel(std::uint32_t record, tpoly& poly) {
    PairReader reader(m_text, m_polys[record].begin);
    const ReadPair opening = reader.read();
    if (m_polys[record].kind == PolylineKind::Polyline)
        readPolyline(reader, opening, poly, m_model.vertexPairs);
    else
        readLwPolyline(reader, opening, poly, m_model.vertexPairs);
}

// Input text from `begin` to `end`, both where a pair starts: as bytes, but pair by pair where the text
// reaches the input's end, whose last pair may lack its value line (the reader gives an empty one).
void JoinedDrawingWriter::copyText(OutputText& out, std::size_t begin, std::size_t end) {
    if (end < m_text.bytes().size()) {
        out.copyLines(m_text, begin, end);
        return;
    }
    PairReader reader(m_text, begin);
    while (!reader.atEnd())
        out.copyPair(m_text, reader.read().pair);
}

// Input text between polylines: the $HANDSEED value replaced.
void JoinedDrawingWriter::copyInput(OutputText& out, std::size_t begin, std::size_t end) {
    if (m_seedValue && *m_seedValue >= begin && *m_seedValue < end) {
        const std::size_t valueAt = *m_seedValue;
        copyText(out, begin, valueAt);
        out.writeLine(m_seedText);
        // On after the value line and its line end.
        const std::string_view bytes = m_text.bytes();
        std::size_t next = valueAt;
        while (next < bytes.size() && bytes[next] != '\n')
            ++next;
        begin = std::min(next + 1, end);
        m_seedValue.reset();
    }
    copyText(out, begin, end);
}

// The header pairs of a polyline that is written as read, its vertex-count values set to `count`.
void JoinedDrawingWriter::writeHeader(OutputText& out, const PolylineText& poly, std::int32_t count) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, count);
    const std::string_view countText(digits, static_cast<std::size_t>(result.ptr - digits));
    PairReader reader(m_text, poly.begin);
    while (reader.position() < poly.headerEnd) {
        const ReadPair pair = reader.read();
        // A count that reads the same stays the input's line (as setVertexCount leaves it).
        if (pair.trimmedCode == groupcode::VertexCount && pair.value != countText) {
            out.writeLine(pair.code);
            out.writeLine(countText);
        } else {
            out.copyPair(m_text, pair.pair);
        }
    }
}

// A chain's receiver with its chain's vertices, or a polyline whose pairs the model keeps in another
// order than the input: read into the model and written from it.
void JoinedDrawingWriter::writeFromModel(OutputText& out, std::uint32_t record) {
    std::size_t length = 1;
    for (std::uint32_t r = m_chains.next[record]; r != noRecord; r = m_chains.next[r])
        ++length;
    if (m_members.size() < length)
        m_members.resize(length);
    // Read again, the polylines must have the vertices they were outlined with: in a file that changed
    // while it was mapped they may not (the runner then keeps no output).
    std::int64_t total = 1;
    std::size_t member = 0;
    for (std::uint32_t r = record; r != noRecord; r = m_chains.next[r], ++member) {
        readIntoModel(r, m_members[member]);
        const std::int32_t count = m_members[member].anzp;
        total = count < 1 || total < 0 ? -1 : total + count - 1;
    }
    if (total != m_chains.anzp[record])
        throw InputChangedError();
    tpoly& receiver = m_members[0];
    if (length > 1) {
        std::vector<const tpoly*> appended;
        for (std::size_t m = 1; m < length; ++m)
            appended.push_back(&m_members[m]);
        receiver.ps = m_chainWriter->chainVertices(receiver, appended, m_chains.anzp[record]);
    }
    receiver.anzp = m_chains.anzp[record];
    setVertexCount(m_model.text, receiver, receiver.anzp);
    writePolyline(out, m_model.text, m_model.vertexPairs, receiver, m_limit);
    for (std::size_t k = 0; k < length; ++k)
        m_members[k] = tpoly{};
    m_model.vertexPairs.clear();
    m_model.text.clearMade();
}

// Whether a chain's polylines all have the receiver's form and lie in the input as the model writes
// them: then only the vertices at its joints and its end change, and the rest is copied as read.
bool JoinedDrawingWriter::canWriteAsRead(std::uint32_t head) const {
    for (std::uint32_t r = head; r != noRecord; r = m_chains.next[r])
        if (m_polys[r].kind != m_polys[head].kind || !m_polys[r].inFileOrder)
            return false;
    return true;
}

// Hands each pair of the vertices of `record` (a polyline of a chain, in file order) to
// onPair(vertex index, pair), and returns where the pairs after its vertices (a POLYLINE's SEQEND) start.
template <class OnPair>
std::size_t JoinedDrawingWriter::forEachVertexPair(std::uint32_t record, OnPair&& onPair) {
    const PolylineText& poly = m_polys[record];
    PairReader reader(m_text, poly.headerEnd);
    std::int32_t vertex = -1;
    while (reader.position() < poly.end) {
        const std::size_t at = reader.position();
        const ReadPair pair = reader.read();
        if (poly.kind == PolylineKind::Polyline) {
            if (pair.trimmedCode == groupcode::Entity) {
                if (pair.trimmedValue != "VERTEX")
                    return at;
                ++vertex;
            }
        } else if (pair.trimmedCode == groupcode::X || pair.trimmedCode == groupcode::EndX) {
            // Each x starts a vertex: a polyline with an x that does not convert takes no part in joining.
            ++vertex;
        }
        onPair(vertex, pair);
    }
    return poly.end;
}

// A vertex of a chain in the same form, as ChainWriter::makeVertex makes it from a polyline's last vertex:
// an LWPOLYLINE's keeps its own pairs only; at a joint the segment pairs (widths, bulge) are those of the
// appended polyline's first vertex, and they go before any extended data; `tail` follows the rest.
void JoinedDrawingWriter::writeVertex(OutputText& out,
                                      std::span<const HeldPair> pairs,
                                      bool lw,
                                      const std::vector<HeldPair>* segmentFrom,
                                      std::span<const HeldPair> tail) {
    const std::size_t own = lw ? ownPairCount(pairs) : pairs.size();
    if (!segmentFrom && tail.empty() && own == pairs.size()) {
        for (const HeldPair& held : pairs)
            out.copyPair(m_text, held.pair);
        return;
    }
    std::span<const HeldPair> segmentPairs = pairs.first(own);
    if (segmentFrom) {
        segmentPairs = *segmentFrom;
        if (lw)
            segmentPairs = segmentPairs.first(ownPairCount(segmentPairs));
    }
    bool segmentWritten = false;
    auto writeSegment = [&] {
        for (const HeldPair& held : segmentPairs)
            if (isSegmentCode(held.code))
                out.copyPair(m_text, held.pair);
        segmentWritten = true;
    };
    for (const HeldPair& held : pairs.first(own)) {
        if (isSegmentCode(held.code))
            continue;
        if (!segmentWritten && held.code == groupcode::ExtendedData)
            writeSegment();
        out.copyPair(m_text, held.pair);
    }
    if (!segmentWritten)
        writeSegment();
    for (const HeldPair& held : tail)
        out.copyPair(m_text, held.pair);
}

// A chain whose polylines all have one form, written without the model: the receiver's header with the
// chain's count, its vertices but the last as read, then at each joint the vertex made from the last one
// before it, the appended polyline's vertices after its first as read, and its trailer.
void JoinedDrawingWriter::writeChain(OutputText& out, std::uint32_t head) {
    const PolylineText& receiver = m_polys[head];
    const bool lw = receiver.kind == PolylineKind::LwPolyline;
    writeHeader(out, receiver, m_chains.anzp[head]);
    m_joint.clear();
    const std::int32_t receiverLast = m_anzp[head] - 1;
    const std::size_t trailer = forEachVertexPair(head, [&](std::int32_t v, const ReadPair& pair) {
        if (v < receiverLast)
            out.copyPair(m_text, pair.pair);
        else
            m_joint.push_back({pair.pair, pair.trimmedCode});
    });
    // The pairs after an LWPOLYLINE's last vertex (extrusion, extended data) close the whole chain.
    m_tail.clear();
    if (lw)
        m_tail.assign(m_joint.begin() + static_cast<std::ptrdiff_t>(ownPairCount(m_joint)), m_joint.end());
    for (std::uint32_t r = m_chains.next[head]; r != noRecord; r = m_chains.next[r]) {
        const std::int32_t last = m_anzp[r] - 1;
        m_first.clear();
        bool jointWritten = false;
        forEachVertexPair(r, [&](std::int32_t v, const ReadPair& pair) {
            if (v == 0) {
                m_first.push_back({pair.pair, pair.trimmedCode});
                return;
            }
            if (!jointWritten) {
                writeVertex(out, m_joint, lw, &m_first, {});
                m_joint.clear();
                jointWritten = true;
            }
            if (v < last)
                out.copyPair(m_text, pair.pair);
            else
                m_joint.push_back({pair.pair, pair.trimmedCode});
        });
    }
    writeVertex(out, m_joint, lw, nullptr, m_tail);
    if (!lw)
        copyText(out, trailer, receiver.end);
}

bool JoinedDrawingWriter::write(OutputText& out, ProgressGate* gate) {
    std::size_t at = 0; // where the input not yet written starts
    for (std::size_t j = 0; j < m_polys.size(); ++j) {
        if (gate && gate->stop(j))
            return false;
        const PolylineText& poly = m_polys[j];
        copyInput(out, at, poly.begin);
        at = poly.end;
        const std::int32_t count = m_chains.anzp[j];
        if (count < 2)
            continue; // appended to another, or too short to be a polyline
        const auto record = static_cast<std::uint32_t>(j);
        if (m_chains.next[j] != noRecord && canWriteAsRead(record)) {
            writeChain(out, record);
        } else if (m_chains.next[j] != noRecord || !poly.inFileOrder) {
            writeFromModel(out, record);
        } else {
            writeHeader(out, poly, count);
            copyText(out, poly.headerEnd, poly.end);
        }
    }
    copyInput(out, at, m_text.bytes().size());
    return true;
}

template <class Stop>
bool JoinedDrawingWriter::writeRange(OutputText& out, std::size_t begin, std::size_t stopAt, Stop&& stop) {
    const std::size_t size = m_text.bytes().size();
    const std::size_t end = std::min(stopAt, size);
    std::size_t at = begin;
    for (std::size_t j = m_polys.firstAtOrAfter(begin); j < m_polys.size(); ++j) {
        const PolylineText poly = m_polys[j];
        if (poly.begin >= end)
            break;
        if (stop(poly.begin))
            return false;
        copyText(out, at, poly.begin);
        at = poly.end;
        const std::int32_t count = m_chains.anzp[j];
        if (count < 2)
            continue;
        const auto record = static_cast<std::uint32_t>(j);
        if (m_chains.next[j] != noRecord && canWriteAsRead(record)) {
            writeChain(out, record);
        } else if (m_chains.next[j] != noRecord || !poly.inFileOrder) {
            writeFromModel(out, record);
        } else {
            writeHeader(out, poly, count);
            copyText(out, poly.headerEnd, poly.end);
        }
    }
    copyText(out, at, end);
    return true;
}

// The outlines of a stretch of the drawing, with its own numbers for the planes (Planes::keys).
struct OutlineStretch {
    Outlines outlines;
    Planes planes;
    OutlineWalk walk; // how the walk stood where the stretch ended
    bool whole = false;
};

void reserveOutlines(Outlines& outlines, std::size_t n) {
    outlines.texts.reserve(n);
    outlines.anzp.reserve(n);
    outlines.plane.reserve(n);
    outlines.last.x.reserve(n);
    outlines.last.y.reserve(n);
}

// Reads the outlines from where `walk` stands up to the first pair at or after `stopAt` into `outlines`,
// numbering the planes with `planes`; `walk` then stands where it stopped. False when the gate said to
// stop.
bool readOutlineStretch(const DxfText& text,
                        OutlineWalk& walk,
                        std::size_t stopAt,
                        Outlines& outlines,
                        Planes& planes,
                        ProgressGate* gate) {
    PolylineOutlineReader reader(text, walk, stopAt);
    PolylineOutline poly;
    while (reader.next(poly, gate)) {
        outlines.texts.push_back({poly.begin, poly.headerEnd, poly.end, poly.kind, poly.inFileOrder});
        outlines.anzp.push_back(poly.anzp);
        outlines.plane.push_back(planes.planeOf(poly));
        outlines.last.x.push_back(poly.last[0]);
        outlines.last.y.push_back(poly.last[1]);
        // The z of most drawings is 0 throughout; a z array is made only when one is not.
        LargeVector<double>& z = outlines.last.z;
        if (poly.last[2] != 0 && z.empty()) {
            z.reserve(outlines.anzp.capacity());
            z.resize(outlines.anzp.size() - 1, 0.0);
        }
        if (!z.empty())
            z.push_back(poly.last[2]);
    }
    if (reader.stopped())
        return false;
    walk = reader.walk();
    return true;
}

// Puts a stretch's outlines behind the others, its planes numbered as the one walk numbers them.
void appendStretch(Outlines& outlines, Planes& planes, OutlineStretch& stretch) {
    const Outlines& from = stretch.outlines;
    std::vector<std::uint32_t> number;
    for (const std::array<double, 4>& key : stretch.planes.keys())
        number.push_back(planes.planeNumber(key));
    const std::size_t before = outlines.anzp.size();
    for (std::size_t i = 0; i < from.anzp.size(); ++i) {
        outlines.texts.push_back(from.texts[i]);
        outlines.anzp.push_back(from.anzp[i]);
        outlines.plane.push_back(from.plane[i] == noPlane ? noPlane : number[from.plane[i]]);
    }
    outlines.last.x.insert(outlines.last.x.end(), from.last.x.begin(), from.last.x.end());
    outlines.last.y.insert(outlines.last.y.end(), from.last.y.begin(), from.last.y.end());
    LargeVector<double>& z = outlines.last.z;
    if (!from.last.z.empty() && z.empty()) {
        z.reserve(outlines.anzp.capacity());
        z.resize(before, 0.0);
    }
    if (!z.empty()) {
        if (from.last.z.empty())
            z.resize(outlines.anzp.size(), 0.0);
        else
            z.insert(z.end(), from.last.z.begin(), from.last.z.end());
    }
    stretch.outlines = Outlines{};
}

// Where a polyline seems to open: a code line 0, then a value line POLYLINE or LWPOLYLINE.
std::size_t polylineOpeningFrom(std::string_view input, std::size_t from) {
    return pairFrom(input, from, "POLYLINE", groupcode::Entity, [](std::string_view name) {
        return name == "POLYLINE" || name == "LWPOLYLINE";
    });
}

// Reads the outlines, keeping of each polyline what Outlines holds; false when the gate said to stop.
// With more than one thread, stretches that begin where a polyline seems to open are read side by side;
// one after the other, a stretch is kept only when the walk so far ends exactly where it begins, in
// ENTITIES, with no header variable waiting for its value and none named in the stretch. Any other is
// read again from where the walk stands. So the outlines are those of one walk for every set of cuts and
// every number of threads.
bool readOutlines(const DxfText& text,
                  Outlines& outlines,
                  std::optional<int>& insunits,
                  ProgressGate& gate,
                  int threads,
                  std::size_t stretchBytes) {
    // Reserved for the bound, so that the arrays do not grow by copying, but for no more than one polyline
    // in 32 bytes, so that text full of "POLYLINE" reserves no huge arrays. A polyline as drawing programs
    // write it (layer, two vertices with x and y) takes more; a file of even shorter ones only makes the
    // arrays grow.
    const std::size_t bound = std::min(polylineCountBound(text), text.bytes().size() / 32 + 1);
    reserveOutlines(outlines, bound);
    const std::string_view input = text.bytes();
    // Stretches of 512 KB, put together as they are read: the records of the stretches read and not yet
    // put together (those of a few stretches per thread) are all that the reading holds twice.
    const std::size_t length = stretchBytes > 0 ? stretchBytes : std::size_t(512) << 10;
    const std::vector<std::size_t> starts =
        threads > 1 ? stretchStarts(input, length, polylineOpeningFrom) : std::vector<std::size_t>{};
    Planes planes;
    OutlineWalk walk;
    if (starts.empty()) {
        if (!readOutlineStretch(text, walk, SIZE_MAX, outlines, planes, &gate))
            return false;
        insunits = walk.header.insunits();
        outlines.handleSeed = walk.handleSeed;
        return true;
    }
    const std::size_t count = starts.size() + 1;
    auto beginOf = [&](std::size_t i) { return i == 0 ? 0 : starts[i - 1]; };
    auto stopOf = [&](std::size_t i) { return i + 1 < count ? starts[i] : SIZE_MAX; };
    std::vector<OutlineStretch> stretches(count);
    std::vector<char> finished(count, 0);
    std::size_t putTogether = 0;
    bool cancelled = false;
    std::mutex mutex;
    std::condition_variable changed;
    // Workers read at most this many stretches ahead of those put together.
    const std::size_t ahead = 2 * static_cast<std::size_t>(threads);
    std::size_t nextStretch = 0;
    auto work = [&] {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return cancelled || nextStretch < putTogether + ahead; });
                if (cancelled || nextStretch >= count)
                    return;
                i = nextStretch++;
            }
            OutlineStretch& stretch = stretches[i];
            stretch.walk.at = beginOf(i);
            stretch.walk.inEntities = i != 0;
            // A throw is left for the reading again on the conversion's thread, where it ends the conversion.
            try {
                const std::size_t stop = std::min(stopOf(i), input.size());
                std::size_t bound = 0;
                for (std::size_t at = input.find("POLYLINE", beginOf(i)); at < stop;
                     at = input.find("POLYLINE", at + 8))
                    ++bound;
                reserveOutlines(stretch.outlines, bound + 1);
                stretch.whole = readOutlineStretch(
                    text, stretch.walk, stopOf(i), stretch.outlines, stretch.planes, nullptr);
            } catch (...) {
                stretch.whole = false;
            }
            {
                std::lock_guard lock(mutex);
                finished[i] = 1;
            }
            changed.notify_all();
        }
    };
    std::vector<std::jthread> workers;
    auto stopWorkers = [&] {
        {
            std::lock_guard lock(mutex);
            cancelled = true;
        }
        changed.notify_all();
        workers.clear();
    };
    for (int t = 0; t < threads && static_cast<std::size_t>(t) < count; ++t)
        workers.emplace_back(work);
    for (std::size_t i = 0; i < count; ++i) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return finished[i] != 0; });
        }
        OutlineStretch& stretch = stretches[i];
        const bool kept =
            stretch.whole && (i == 0 || (beginOf(i) == walk.at && walk.inEntities && !walk.afterSeedName &&
                                         !walk.header.waiting() && !stretch.walk.header.sawVariable()));
        if (kept) {
            if (i == 0) {
                walk = stretch.walk;
            } else {
                walk.at = stretch.walk.at;
                walk.inEntities = stretch.walk.inEntities;
            }
            appendStretch(outlines, planes, stretch);
        } else {
            stretch.outlines = Outlines{};
            if (walk.at < std::min(stopOf(i), input.size())) {
                OutlineStretch again;
                again.walk = walk;
                if (!readOutlineStretch(text, again.walk, stopOf(i), again.outlines, again.planes, &gate)) {
                    stopWorkers();
                    return false;
                }
                walk = again.walk;
                appendStretch(outlines, planes, again);
            }
        }
        {
            std::lock_guard lock(mutex);
            putTogether = i + 1;
        }
        changed.notify_all();
        if (gate.stop(std::min(walk.at, input.size()))) {
            stopWorkers();
            return false;
        }
    }
    stopWorkers();
#if defined(__GLIBC__)
    // The stretches' records were made on the workers and released here: their memory stays with the
    // workers' arenas (11 MB on 2 million short polylines read on 15 threads) unless it is handed back.
    malloc_trim(0);
#endif
    insunits = walk.header.insunits();
    outlines.handleSeed = walk.handleSeed;
    return true;
}

// The join passes on the outlines: the grid's candidates where the grid suits them, otherwise the k-d
// tree of joinIndexed, or the literal passes on the records put together. The last vertices are
// released before the passes.
JoinChains
joinOutlines(const DxfText& text, Outlines& outlines, double tolerance, JoinMethod method, int threads) {
    const std::size_t n = outlines.anzp.size();
    const PolylineTexts& texts = outlines.texts;
    auto firstOf = [&](std::size_t i) { return outlineFirstVertex(text, texts.begin(i)); };
    auto takesPart = [&](std::size_t i) { return outlines.anzp[i] >= 2 && outlines.plane[i] != noPlane; };
    auto lastZ = [&](std::size_t i) { return outlines.last.z.empty() ? 0.0 : outlines.last.z[i]; };
    if (method == JoinMethod::Indexed) {
        std::optional<JoinCandidates> candidates =
            gatherOnGrid(outlines.anzp, outlines.plane, outlines.last, firstOf, tolerance, threads);
        if (candidates) {
            outlines.last = JoinLastVertices{};
            return joinCandidates(outlines.anzp, outlines.plane, *candidates, tolerance);
        }
        LargeVector<JoinStart> starts(n);
        LargeVector<EndIndex::Point> ends;
        for (std::size_t i = 0; i < n; ++i) {
            starts[i].anzp = outlines.anzp[i];
            starts[i].plane = outlines.plane[i];
            if (!takesPart(i))
                continue;
            const std::array<double, 3> first = firstOf(i);
            starts[i].x = first[0], starts[i].y = first[1], starts[i].z = first[2];
            ends.push_back({outlines.last.x[i],
                            outlines.last.y[i],
                            lastZ(i),
                            outlines.plane[i],
                            static_cast<std::uint32_t>(i)});
        }
        outlines.last = JoinLastVertices{};
        return joinIndexed(starts, std::move(ends), tolerance, threads);
    }
    std::vector<JoinEnds> records(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::array<double, 3> first =
            outlines.anzp[i] > 0 ? firstOf(i) : std::array<double, 3>{0, 0, 0};
        records[i] = {first[0],
                      first[1],
                      first[2],
                      outlines.last.x[i],
                      outlines.last.y[i],
                      lastZ(i),
                      outlines.anzp[i],
                      outlines.plane[i]};
    }
    return joinRecords(records, tolerance, method);
}

} // namespace

namespace {

ConversionResult convertPolylinesOrThrow(std::string_view input,
                                         const ConversionSettings& settings,
                                         Progress& progress,
                                         JoinMethod method,
                                         OutputSink sink,
                                         std::size_t stretchBytes) {
    ConversionStep step(input, progress);
    DxfText text;
    text.borrow(input);
    Outlines polys;
    ConversionFigures& figures = step.figures();
    const int threads = conversionThreads(settings);
    if (!readOutlines(text, polys, figures.insunits, step.gate(), threads, stretchBytes))
        return ConversionStep::cancelled();
    figures.polylines = static_cast<std::int64_t>(polys.anzp.size());
    if (polys.anzp.empty())
        return step.nothingFound();
    const JoinChains chains = joinOutlines(text, polys, settings.AbweichLinEd, method, threads);
    for (std::size_t i = 0; i < polys.anzp.size(); ++i) {
        figures.polylinesJoined += polys.anzp[i] >= 2 && chains.anzp[i] == 0 ? 1 : 0;
        figures.polylinesLeftOut += polys.anzp[i] < 2 ? 1 : 0;
    }
    OutputText out;
    if (sink)
        out.streamTo(std::move(sink));
    else
        out.reserve(input.size() + input.size() / 8);
    const DecimalLimit limit{settings.LimitDecimalCheck, settings.limitDecimals()};
    JoinedDrawingWriter writer(text, polys, chains, limit);
    // With more than one thread, in stretches side by side (the walk of StretchWalk.h) that begin where a
    // polyline opens; every chain is written where its first polyline lies, whichever stretch holds the
    // polylines appended to it.
    const std::size_t length = stretchBytes > 0 ? stretchBytes : defaultStretchBytes;
    std::vector<std::size_t> starts;
    if (threads > 1 && !writer.givesHandles()) {
        std::size_t next = length;
        for (std::size_t j = 0; j < polys.texts.size(); ++j) {
            if (polys.texts.begin(j) >= next) {
                starts.push_back(polys.texts.begin(j));
                next = std::size_t(polys.texts.begin(j)) + length;
            }
        }
    }
    if (starts.empty()) {
        step.gate().start(static_cast<std::uint64_t>(polys.anzp.size()), 1);
        if (!writer.write(out, &step.gate()))
            return ConversionStep::cancelled();
        return step.found(out);
    }
    step.gate().start(input.size(), bytesPerProgressStep);
    const ConvertRange writeRange = [&](std::size_t begin,
                                        bool,
                                        std::size_t stopAt,
                                        StretchGate& stretchGate,
                                        OutputText& stretchOut,
                                        ConversionFigures&,
                                        HeaderVariables&,
                                        StretchEnd& end) {
        JoinedDrawingWriter stretchWriter(text, polys, chains, limit, JoinedDrawingWriter::NoHandles{});
        if (!stretchWriter.writeRange(
                stretchOut, begin, stopAt, [&](std::size_t at) { return stretchGate.stop(at); }))
            return false;
        end = {std::min(stopAt, input.size()), true, true};
        return true;
    };
    ConversionFigures noFigures;
    HeaderVariables noHeader;
    if (!walkInStretches(input, starts, length, threads, writeRange, step.gate(), out, noFigures, noHeader))
        return ConversionStep::cancelled();
    return step.found(out);
}

} // namespace

ConversionResult convertPolylines(std::string_view input,
                                  const ConversionSettings& settings,
                                  Progress& progress,
                                  JoinMethod method,
                                  OutputSink sink,
                                  std::size_t stretchBytes) {
    return ConversionStep::guarded([&] {
        return convertPolylinesOrThrow(input, settings, progress, method, std::move(sink), stretchBytes);
    });
}

ConversionResult convertPolylinesWithModel(std::string_view input,
                                           const ConversionSettings& settings,
                                           Progress& progress,
                                           JoinMethod method) {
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
    for (const tpoly& poly : drawing.polys)
        figures.polylinesLeftOut += poly.anzp < 2 ? 1 : 0;
    figures.polylinesJoined = joinPolylines(drawing, settings.AbweichLinEd, method);
    OutputText out;
    out.reserve(input.size() + input.size() / 8);
    step.gate().start(static_cast<std::uint64_t>(drawing.anzpoly), 1);
    if (!savedxf4(
            drawing, out, DecimalLimit{settings.LimitDecimalCheck, settings.limitDecimals()}, &step.gate()))
        return ConversionStep::cancelled();
    return step.found(out);
}

} // namespace ostrelo
