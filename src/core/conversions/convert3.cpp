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
#include "output/PolylineWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>
#include <stdexcept>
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
        return planeNumber(key);
    }

    // The same from an outline, which read the same pairs.
    std::uint32_t planeOf(const PolylineOutline& poly) {
        if (poly.anzp < 2 || poly.unreadableCoordinates || (poly.headerFlags & notJoinable) != 0 ||
            !poly.planeReadable)
            return noPlane;
        return planeNumber(poly.plane);
    }

  private:
    std::uint32_t planeNumber(std::array<double, 4> key) {
        for (double& value : key)
            value += 0.0; // -0 and 0 are one plane
        auto found = m_planes.try_emplace(key, static_cast<std::uint32_t>(m_planes.size()));
        return found.first->second;
    }

    std::map<std::array<double, 4>, std::uint32_t> m_planes;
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

// What the joining keeps of each polyline: its start for the join passes and where its text lies; the
// last vertices of those that take part go to the passes' index, which releases them once it has joined.
struct Outlines {
    LargeVector<JoinStart> starts;
    LargeVector<PolylineText> texts;
    LargeVector<EndIndex::Point> ends;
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
        : m_text(text), m_polys(polys.texts), m_starts(polys.starts), m_chains(chains), m_limit(limit) {
        m_model.text.borrow(text.bytes());
        prepareHandles(polys.handleSeed);
    }

    bool write(OutputText& out, ProgressGate* gate);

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
    const LargeVector<PolylineText>& m_polys;
    const LargeVector<JoinStart>& m_starts;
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
                converted += static_cast<std::uint64_t>(m_starts[r].anzp - 1);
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
    const std::int32_t receiverLast = m_starts[head].anzp - 1;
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
        const std::int32_t last = m_starts[r].anzp - 1;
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

// Reads the outlines, keeping of each polyline its join record and where its text lies; false when the
// gate said to stop.
bool readOutlines(const DxfText& text, Outlines& outlines, std::optional<int>& insunits, ProgressGate& gate) {
    // Reserved for the bound, so that the arrays do not grow by copying, but for no more than one polyline
    // in 32 bytes, so that text full of "POLYLINE" reserves no huge arrays. A polyline as drawing programs
    // write it (layer, two vertices with x and y) takes more; a file of even shorter ones only makes the
    // arrays grow.
    const std::size_t bound = std::min(polylineCountBound(text), text.bytes().size() / 32 + 1);
    outlines.starts.reserve(bound);
    outlines.texts.reserve(bound);
    outlines.ends.reserve(bound);
    PolylineOutlineReader reader(text);
    PolylineOutline poly;
    Planes planes;
    while (reader.next(poly, &gate)) {
        const JoinStart& start = outlines.starts.emplace_back(
            JoinStart{poly.first[0], poly.first[1], poly.first[2], poly.anzp, planes.planeOf(poly)});
        if (start.anzp >= 2 && start.plane != noPlane)
            outlines.ends.push_back({poly.last[0],
                                     poly.last[1],
                                     poly.last[2],
                                     start.plane,
                                     static_cast<std::uint32_t>(outlines.starts.size() - 1)});
        outlines.texts.push_back({poly.begin, poly.headerEnd, poly.end, poly.kind, poly.inFileOrder});
    }
    insunits = reader.insunits();
    outlines.handleSeed = reader.handleSeed();
    return !reader.stopped();
}

// The join passes on the outlines; the indexed ones take the last vertices over, the literal ones get
// the records put together.
JoinChains joinOutlines(Outlines& outlines, double tolerance, JoinMethod method, int threads) {
    if (method == JoinMethod::Indexed)
        return joinIndexed(outlines.starts, std::move(outlines.ends), tolerance, threads);
    std::vector<JoinEnds> records(outlines.starts.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const JoinStart& start = outlines.starts[i];
        records[i] = {start.x, start.y, start.z, 0, 0, 0, start.anzp, start.plane};
    }
    for (const EndIndex::Point& end : outlines.ends) {
        JoinEnds& record = records[end.record];
        record.lastX = end.x, record.lastY = end.y, record.lastZ = end.z;
    }
    return joinRecords(records, tolerance, method);
}

} // namespace

namespace {

ConversionResult convertPolylinesOrThrow(std::string_view input,
                                         const ConversionSettings& settings,
                                         Progress& progress,
                                         JoinMethod method,
                                         OutputSink sink) {
    ConversionStep step(input, progress);
    DxfText text;
    text.borrow(input);
    Outlines polys;
    ConversionFigures& figures = step.figures();
    if (!readOutlines(text, polys, figures.insunits, step.gate()))
        return ConversionStep::cancelled();
    figures.polylines = static_cast<std::int64_t>(polys.starts.size());
    if (polys.starts.empty())
        return step.nothingFound();
    const JoinChains chains = joinOutlines(polys, settings.AbweichLinEd, method, conversionThreads(settings));
    for (std::size_t i = 0; i < polys.starts.size(); ++i) {
        figures.polylinesJoined += polys.starts[i].anzp >= 2 && chains.anzp[i] == 0 ? 1 : 0;
        figures.polylinesLeftOut += polys.starts[i].anzp < 2 ? 1 : 0;
    }
    OutputText out;
    if (sink)
        out.streamTo(std::move(sink));
    else
        out.reserve(input.size() + input.size() / 8);
    step.gate().start(static_cast<std::uint64_t>(polys.starts.size()), 1);
    JoinedDrawingWriter writer(
        text, polys, chains, DecimalLimit{settings.LimitDecimalCheck, settings.limitDecimals()});
    if (!writer.write(out, &step.gate()))
        return ConversionStep::cancelled();
    return step.found(out);
}

} // namespace

ConversionResult convertPolylines(std::string_view input,
                                  const ConversionSettings& settings,
                                  Progress& progress,
                                  JoinMethod method,
                                  OutputSink sink) {
    return ConversionStep::guarded(
        [&] { return convertPolylinesOrThrow(input, settings, progress, method, std::move(sink)); });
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
