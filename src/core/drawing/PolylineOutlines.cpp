// SPDX-License-Identifier: Apache-2.0
// The outline reader: the same walk as LoadDxf's readers, keeping per polyline only a few numbers.
#include "drawing/PolylineOutlines.h"

namespace ostrelo {

namespace {

// The values of the plane pairs, for the joining's comparison: a value that does not convert makes the
// plane unknown.
void takePlaneValue(const ReadPair& pair, double& to, bool& readable) {
    // A failed conversion can turn `readable` to false but a good one does not turn it back, so
    // one bad value marks the plane unknown for good.
    if (!parseCoordinate(pair.value, to))
        readable = false;
}

// Where the extrusion direction lies in PolylineOutline::plane, or -1 for another code.
int extrusionSlot(std::string_view code) {
    // Slot 0 of the plane is the elevation, so the extrusion components start at 1;
    // outlineLwPolyline takes 1 off again to index its three-element arrays.
    return code == groupcode::ExtrusionX   ? 1
           : code == groupcode::ExtrusionY ? 2
           : code == groupcode::ExtrusionZ ? 3
                                           : -1;
}

// The caller names the elevation's code because it differs by entity: groupcode::Z for a POLYLINE
// header, groupcode::Elevation for an LWPOLYLINE. When a code comes twice, the later value stands.
void takeHeaderPair(PolylineOutline& o, const ReadPair& pair, std::string_view elevation) {
    const int slot = pair.trimmedCode == elevation ? 0 : extrusionSlot(pair.trimmedCode);
    if (slot >= 0)
        takePlaneValue(pair, o.plane[static_cast<std::size_t>(slot)], o.planeReadable);
}

// A vertex coordinate of the vertex being read; the first vertex's also goes to `first`.
void takeCoordinate(PolylineOutline& o, const ReadPair& pair, std::size_t axis) {
    // The value goes to `last` in each case; while the count is 1 that vertex is the first one
    // too, so `first` follows it, also when a coordinate is repeated.
    if (!parseCoordinate(pair.value, o.last[axis]))
        o.unreadableCoordinates = true;
    if (o.anzp == 1)
        o.first[axis] = o.last[axis];
}

// Back to zeros, as a fresh Tmypoi would be, so that a vertex that gives no z does not inherit the
// previous one's: after (5, 5, 5), a vertex with nothing but x = 7 ends as (7, 0, 0).
void startVertex(PolylineOutline& o) {
    ++o.anzp;
    o.last = {0, 0, 0};
    if (o.anzp == 1)
        o.first = o.last;
}

// As readPolyline; with firstOnly, it stops where a second vertex begins (the first one is whole).
EntityEnd outlinePolyline(PairReader& reader, PolylineOutline& o, bool firstOnly = false) {
    o.kind = PolylineKind::Polyline;
    EntityEnd end;
    bool inVertex = false;
    bool afterSeqend = false;
    bool inHeader = true;
    bool headerDone = false;
    bool trailerStarted = false;
    while (!reader.atEnd()) {
        ReadPair pair = reader.read();
        const bool isEntity = pair.trimmedCode == groupcode::Entity;
        if (isEntity && pair.trimmedValue == "VERTEX") {
            if (firstOnly && o.anzp == 1)
                break;
            inVertex = true;
            inHeader = false;
            startVertex(o);
            // The model puts every vertex before the trailer pairs.
            if (trailerStarted)
                o.inFileOrder = false;
        } else if (isEntity) {
            inVertex = false;
        }

        const bool isHeaderPair = !inVertex && !isEntity && pair.trimmedValue != "SEQEND" && !afterSeqend;
        if (!inVertex && isEntity && pair.trimmedValue != "SEQEND") {
            end.pending = true;
            end.endingPair = pair;
            break;
        }
        if (!inVertex && pair.trimmedValue == "SEQEND") {
            afterSeqend = true;
            inHeader = false;
        }
        if (!isHeaderPair && !headerDone) {
            o.headerEnd = pair.pair.code.offset;
            headerDone = true;
        }
        if (!inVertex && afterSeqend)
            trailerStarted = true;
        if (isHeaderPair)
            takeHeaderPair(o, pair, groupcode::Z);

        if (pair.trimmedCode == groupcode::Flags && inHeader) {
            std::int32_t flags = 0;
            if (parseFlag(pair.value, flags))
                o.headerFlags = flags;
        }
        if (inVertex) {
            const std::string_view code = pair.trimmedCode;
            if (code == groupcode::X)
                takeCoordinate(o, pair, 0);
            else if (code == groupcode::Y)
                takeCoordinate(o, pair, 1);
            else if (code == groupcode::Z)
                takeCoordinate(o, pair, 2);
        }
    }
    o.end = end.pending ? end.endingPair.pair.code.offset : static_cast<std::uint32_t>(reader.position());
    if (!headerDone)
        o.headerEnd = o.end;
    return end;
}

// As readLwPolyline. The plane's extrusion pairs count in the header and among the last vertex's pairs
// (everything after its x), as the joining reads them from the model. With firstOnly, it stops where a
// second vertex begins.
EntityEnd outlineLwPolyline(PairReader& reader, PolylineOutline& o, bool firstOnly = false) {
    o.kind = PolylineKind::LwPolyline;
    EntityEnd end;
    std::array<double, 3> vertexExtrusion{};
    std::array<bool, 3> vertexHasExtrusion{};
    bool vertexExtrusionReadable = true;
    auto takeOther = [&](const ReadPair& pair) {
        if (o.anzp == 0) {
            takeHeaderPair(o, pair, groupcode::Elevation);
            return;
        }
        const int slot = extrusionSlot(pair.trimmedCode);
        if (slot > 0) {
            const auto at = static_cast<std::size_t>(slot - 1);
            takePlaneValue(pair, vertexExtrusion[at], vertexExtrusionReadable);
            vertexHasExtrusion[at] = true;
        }
    };
    while (!reader.atEnd()) {
        ReadPair pair = reader.read();
        const std::string_view code = pair.trimmedCode;
        if (code == groupcode::Entity) {
            end.pending = true;
            end.endingPair = pair;
            break;
        }
        if (code == groupcode::X || code == groupcode::EndX) {
            double x = 0;
            if (parseCoordinate(pair.value, x)) {
                if (firstOnly && o.anzp == 1)
                    break;
                if (o.anzp == 0)
                    o.headerEnd = pair.pair.code.offset;
                startVertex(o);
                o.last[0] = x;
                if (o.anzp == 1)
                    o.first[0] = x;
                vertexHasExtrusion = {false, false, false};
                vertexExtrusionReadable = true;
            } else {
                takeOther(pair);
                o.unreadableCoordinates = true;
            }
        } else if (o.anzp > 0 && (code == groupcode::Y || code == groupcode::EndY || code == groupcode::Z ||
                                  code == groupcode::EndZ)) {
            takeCoordinate(o, pair, (code == groupcode::Y || code == groupcode::EndY) ? 1 : 2);
        } else {
            if (code == groupcode::Flags && o.anzp == 0) {
                std::int32_t flags = 0;
                if (parseFlag(pair.value, flags))
                    o.headerFlags = flags;
            }
            takeOther(pair);
        }
    }
    o.end = end.pending ? end.endingPair.pair.code.offset : static_cast<std::uint32_t>(reader.position());
    if (o.anzp == 0)
        o.headerEnd = o.end;
    for (std::size_t i = 0; i < 3; ++i)
        if (vertexHasExtrusion[i])
            o.plane[i + 1] = vertexExtrusion[i];
    if (!vertexExtrusionReadable)
        o.planeReadable = false;
    return end;
}

} // namespace

bool PolylineOutlineReader::next(PolylineOutline& outline, ProgressGate* gate) {
    ReadPair pair;
    while (!m_stopped) {
        const bool inEntities = m_walker.inEntities();
        if (!m_walker.next(pair)) {
            m_endAt = m_reader.position();
            m_endInEntities = inEntities;
            break;
        }
        if (pair.pair.code.offset >= m_stopAt) {
            m_endAt = pair.pair.code.offset;
            m_endInEntities = inEntities;
            break;
        }
        if (gate && gate->stop(pair.pair.code.offset)) {
            m_stopped = true;
            break;
        }
        if (m_walker.inEntities() && opensPolyline(pair)) {
            outline = PolylineOutline{};
            outline.begin = pair.pair.code.offset;
            const EntityEnd end = pair.trimmedValue == "POLYLINE" ? outlinePolyline(m_reader, outline)
                                                                  : outlineLwPolyline(m_reader, outline);
            if (end.pending)
                m_walker.setPending(end.endingPair);
            m_afterSeedName = false;
            return true;
        }
        m_header.take(pair);
        if (m_afterSeedName && !m_handleSeed && pair.is(groupcode::Handle))
            m_handleSeed = pair.pair.value;
        m_afterSeedName = pair.is(groupcode::HeaderVariable, "$HANDSEED");
    }
    return false;
}

std::array<double, 3> outlineFirstVertex(const DxfText& text, std::uint32_t begin) {
    PairReader reader(text, begin);
    const ReadPair opening = reader.read();
    PolylineOutline outline;
    if (opening.trimmedValue == "POLYLINE")
        outlinePolyline(reader, outline, true);
    else
        outlineLwPolyline(reader, outline, true);
    return outline.first;
}

std::optional<int> PolylineOutlineReader::insunits() const {
    return m_header.insunits();
}

// One search counts both kinds, since "LWPOLYLINE" contains "POLYLINE". Polylines in BLOCKS and
// other texts with the word count too, so the result can be too high but not too low.
std::size_t polylineCountBound(const DxfText& text) {
    constexpr std::string_view name = "POLYLINE";
    const std::string_view bytes = text.bytes();
    std::size_t count = 0;
    for (std::size_t at = bytes.find(name); at != std::string_view::npos;
         at = bytes.find(name, at + name.size()))
        ++count;
    return count;
}

} // namespace ostrelo
