// SPDX-License-Identifier: Apache-2.0
// The polyline reader: POLYLINE entities with their VERTEX and SEQEND entities, and LWPOLYLINE entities.
#include "drawing/PolylineReader.h"

#include "drawing/HeaderVariables.h"

#include <algorithm>
#include <climits>

namespace ostrelo {

bool SectionWalker::next(ReadPair& pair) {
    // The pending pair comes before the end test, so that it is still delivered when the reader
    // has nothing more.
    if (m_pending) {
        pair = m_pendingPair;
        m_pending = false;
    } else if (m_reader.atEnd()) {
        return false;
    } else {
        pair = m_reader.read();
    }
    // The flag changes with the pair being returned, so the caller sees it as it stands after that
    // pair. Section pairs that end a polyline were read past the walker and reach this test
    // through setPending.
    if (pair.trimmedCode == groupcode::Entity &&
        (pair.trimmedValue == "SECTION" || pair.trimmedValue == "ENDSEC"))
        m_inEntities = false;
    if (pair.is(groupcode::Name, "ENTITIES"))
        m_inEntities = true;
    return true;
}

namespace {

void startPolyline(tpoly& poly, const ReadPair& opening, PolylineKind kind) {
    // Assigning a fresh record drops whatever the caller's held; the opening pair then becomes the
    // first of the header pairs.
    poly = tpoly{};
    poly.kind = kind;
    poly.code.push_back(opening.pair);
}

// Puts the vertex at index anzp but leaves raising anzp to the caller. Its pair range starts at
// the list's present end. The reference holds until the vertex storage next grows or is erased.
Tmypoi& addVertex(tpoly& poly, const std::vector<GroupPair>& vertexPairs) {
    Tmypoi vertex;
    vertex.code.first = static_cast<std::uint32_t>(vertexPairs.size());
    if (static_cast<std::size_t>(poly.anzp) < poly.ps.size())
        poly.ps[poly.anzp] = vertex;
    else
        poly.ps.push_back(vertex);
    return poly.ps[poly.anzp];
}

void appendToVertex(Tmypoi& vertex, std::vector<GroupPair>& vertexPairs, const GroupPair& pair) {
    // A range is just a start and a count, so pairs may be appended to the newest vertex alone;
    // for an older one the count would take in a pair of its successor.
    vertexPairs.push_back(pair);
    ++vertex.code.count;
}

// A group 42 whose value is not a plain 0 makes the segment that starts here an arc already.
void noteBulge(Tmypoi& vertex, const ReadPair& pair) {
    // A value that does not convert counts as a bulge too: "0.0" leaves the flag alone, while
    // "0.5" or unreadable text sets it. A later 0 does not clear it.
    double bulge = 0;
    if (!parseCoordinate(pair.value, bulge) || bulge != 0)
        vertex.hasInputBulge = true;
}

// Called once the entity has ended. Start and end point come from the vertices still held, so
// after dropVertices the start point is that of the first one left; with no vertices both stay at
// zero. For a record marked closed the end point is the first vertex again.
void finishPolyline(tpoly& poly, const PairReader& reader, const EntityEnd& end) {
    poly.end = end.pending ? end.endingPair.pair.code.offset : static_cast<std::uint32_t>(reader.position());
    poly.ps.resize(static_cast<std::size_t>(poly.anzp));
    if (poly.anzp > 0) {
        const Tmypoi& first = poly.ps.front();
        const Tmypoi& last = poly.isclosed ? first : poly.ps.back();
        poly.reinx = first.x, poly.reiny = first.y, poly.reinz = first.z;
        poly.rausx = last.x, poly.rausy = last.y, poly.rausz = last.z;
    }
}

} // namespace

PolylineEntityReader::PolylineEntityReader(PairReader& reader,
                                           const ReadPair& opening,
                                           PolylineKind kind,
                                           tpoly& poly,
                                           std::vector<GroupPair>& vertexPairs,
                                           HandleScan* handles)
    : m_reader(reader), m_poly(poly), m_vertexPairs(vertexPairs), m_handles(handles) {
    // The record is reset here, not in readOn, so that repeated calls of readOn go on filling the
    // same one. The record, the pair list and the reader are held by reference and must outlive
    // this object.
    startPolyline(poly, opening, kind);
}

namespace {

// Which coordinate a vertex pair's code line names when it is written as most writers write it, "10",
// "20" or "30" with at most one blank before it: 'x', 'y', 'z', or 0 for every other line (which may
// still trim to one of them: those take the general way).
char plainCoordinateCode(std::string_view code) {
    if (code.size() == 3 && code[0] == ' ')
        code.remove_prefix(1);
    if (code.size() != 2 || code[1] != '0')
        return 0;
    return code[0] == '1' ? 'x' : code[0] == '2' ? 'y' : code[0] == '3' ? 'z' : 0;
}

} // namespace

bool PolylineEntityReader::readOn(std::int32_t vertexLimit) {
    const bool lw = m_poly.kind == PolylineKind::LwPolyline;
    // A POLYLINE that ends with the file: nothing more is read or stored.
    while (!m_reader.atEnd()) {
        const std::size_t before = m_reader.position();
        const GroupPair lines = m_reader.readLines();
        const Taken taken = takeCoordinate(lines, before, vertexLimit);
        if (taken == Taken::Yes)
            continue;
        if (taken == Taken::StopBefore)
            return false;
        ReadPair pair = m_reader.complete(lines);
        if (m_poly.anzp >= vertexLimit && opensVertex(pair)) {
            m_reader.seek(before);
            return false;
        }
        if (m_handles)
            scanHandle(*m_handles, pair, false);
        if (lw ? takeLwPolylinePair(pair) : takePolylinePair(pair)) {
            m_end.pending = true;
            m_end.endingPair = pair;
            break;
        }
    }
    finishPolyline(m_poly, m_reader, m_end);
    return true;
}

// The coordinate pairs of the vertices, nearly all pairs of a polyline, taken as takeLwPolylinePair and
// takePolylinePair take them, without the trimmed views: a number is read once, and no code is compared
// as text. No for any other pair, and for a coordinate that the general way must judge (one that does
// not convert, a y or z before the first vertex, a POLYLINE's pairs outside its VERTEX entities);
// StopBefore for an LWPOLYLINE's x that would open a vertex past `vertexLimit`, with the reader back
// before it, as readOn stops there. None of these pairs names a handle (scanHandle).
PolylineEntityReader::Taken
PolylineEntityReader::takeCoordinate(const GroupPair& lines, std::size_t before, std::int32_t vertexLimit) {
    const char which = plainCoordinateCode(m_reader.lineText(lines.code));
    const bool lw = m_poly.kind == PolylineKind::LwPolyline;
    if (which == 0 || (lw ? which != 'x' && m_poly.anzp == 0 : !m_inVertex))
        return Taken::No;
    double coordinate = 0;
    if (!parseCoordinate(m_reader.lineText(lines.value), coordinate))
        return Taken::No;
    if (lw && which == 'x') {
        if (m_poly.anzp >= vertexLimit) {
            m_reader.seek(before);
            return Taken::StopBefore;
        }
        Tmypoi& vertex = addVertex(m_poly, m_vertexPairs);
        appendToVertex(vertex, m_vertexPairs, lines);
        vertex.x = coordinate;
        ++m_poly.anzp;
    } else {
        Tmypoi& vertex = m_poly.ps[static_cast<std::size_t>(m_poly.anzp) - 1];
        (which == 'x' ? vertex.x : which == 'y' ? vertex.y : vertex.z) = coordinate;
        appendToVertex(vertex, m_vertexPairs, lines);
    }
    return Taken::Yes;
}

// Must agree with the conditions under which the two take functions call addVertex. For an
// LWPOLYLINE an x that does not convert begins no vertex, so it may still be read when the limit
// is reached.
bool PolylineEntityReader::opensVertex(const ReadPair& pair) const {
    if (m_poly.kind == PolylineKind::Polyline)
        return pair.trimmedCode == groupcode::Entity && pair.trimmedValue == "VERTEX";
    double x = 0;
    return (pair.trimmedCode == groupcode::X || pair.trimmedCode == groupcode::EndX) &&
           parseCoordinate(pair.value, x);
}

// Relies on the pair list starting with the pairs of the first vertex held, so that the start of a
// vertex's range equals the number of pairs before it. With ranges of 4, 5 and 4 pairs starting at
// 0, 4 and 9, dropping one vertex removes 4 pairs and leaves ranges starting at 0 and 5. A count
// out of range is clamped.
void PolylineEntityReader::dropVertices(std::int32_t count) {
    count = std::clamp(count, 0, m_poly.anzp);
    if (count == 0)
        return;
    // Worked out before the erase below, which moves the vertices to other indexes. When every
    // vertex goes, there is no next one to ask and the whole list is taken.
    const std::uint32_t pairs = count < m_poly.anzp ? m_poly.ps[static_cast<std::size_t>(count)].code.first
                                                    : static_cast<std::uint32_t>(m_vertexPairs.size());
    m_poly.ps.erase(m_poly.ps.begin(), m_poly.ps.begin() + count);
    m_poly.anzp -= count;
    // The remaining ranges move down by the number of pairs about to leave the front of the list.
    for (Tmypoi& vertex : m_poly.ps)
        vertex.code.first -= pairs;
    m_vertexPairs.erase(m_vertexPairs.begin(), m_vertexPairs.begin() + pairs);
    m_dropped += count;
}

// First settles whether the pair lies in a vertex, then stores it with the vertex, the trailer or
// the header, and last reads the values the model needs. The VERTEX pair itself becomes the first
// pair of its vertex's range.
bool PolylineEntityReader::takePolylinePair(const ReadPair& pair) {
    tpoly& poly = m_poly;
    const bool isEntity = pair.trimmedCode == groupcode::Entity;
    if (isEntity && pair.trimmedValue == "VERTEX") {
        m_inVertex = true;
        m_inHeader = false;
        addVertex(poly, m_vertexPairs);
        // Raised before the pair is stored, because the code below reaches the new vertex as anzp
        // - 1.
        ++poly.anzp;
    } else if (isEntity) {
        m_inVertex = false;
    }

    if (m_inVertex) {
        appendToVertex(poly.ps[poly.anzp - 1], m_vertexPairs, pair.pair);
    } else if (isEntity && pair.trimmedValue != "SEQEND") {
        // The pair is not stored: it belongs to the next entity or section, and readOn passes it
        // on in m_end.
        return true;
    } else if (pair.trimmedValue == "SEQEND") {
        m_afterSeqend = true;
        m_inHeader = false;
        poly.code2.push_back(pair.pair);
    } else if (m_afterSeqend) {
        poly.code2.push_back(pair.pair);
    } else {
        poly.code.push_back(pair.pair);
    }

    if (pair.trimmedCode == groupcode::Flags) {
        std::int32_t flags = 0;
        if (parseFlag(pair.value, flags)) {
            poly.isclosed = (flags & polylineflag::Closed) != 0;
            // m_inHeader stays false from the first VERTEX or SEQEND on, so a vertex's own group
            // 70 does not replace the flags that tell a 2D path from a mesh.
            if (m_inHeader)
                poly.headerFlags = flags;
        }
    }
    if (m_inVertex) {
        Tmypoi& vertex = poly.ps[poly.anzp - 1];
        double* coordinate = pair.trimmedCode == groupcode::X   ? &vertex.x
                             : pair.trimmedCode == groupcode::Y ? &vertex.y
                             : pair.trimmedCode == groupcode::Z ? &vertex.z
                                                                : nullptr;
        // A coordinate that does not convert keeps its pair as read; the polyline is then not
        // converted, since its geometry is not known.
        if (coordinate && !parseCoordinate(pair.value, *coordinate))
            poly.unreadableCoordinates = true;
        if (pair.trimmedCode == groupcode::Bulge)
            noteBulge(vertex, pair);
    }
    return false;
}

bool PolylineEntityReader::takeLwPolylinePair(const ReadPair& pair) {
    tpoly& poly = m_poly;
    std::vector<GroupPair>& vertexPairs = m_vertexPairs;
    // Pairs go to the header until the first vertex, then to the last vertex.
    auto storeOther = [&](const GroupPair& other) {
        if (poly.anzp == 0)
            poly.code.push_back(other);
        else
            appendToVertex(poly.ps[poly.anzp - 1], vertexPairs, other);
    };
    const std::string_view code = pair.trimmedCode;
    if (code == groupcode::Entity)
        return true;
    if (code == groupcode::X || code == groupcode::EndX) {
        double x = 0;
        if (parseCoordinate(pair.value, x)) {
            Tmypoi& vertex = addVertex(poly, vertexPairs);
            appendToVertex(vertex, vertexPairs, pair.pair);
            vertex.x = x;
            ++poly.anzp;
        } else {
            // No vertex without its x; the pair stays where it stood.
            storeOther(pair.pair);
            poly.unreadableCoordinates = true;
            ++poly.verticesWithoutX;
        }
    } else if (poly.anzp > 0 && (code == groupcode::Y || code == groupcode::EndY || code == groupcode::Z ||
                                 code == groupcode::EndZ)) {
        Tmypoi& vertex = poly.ps[poly.anzp - 1];
        double& coordinate = (code == groupcode::Y || code == groupcode::EndY) ? vertex.y : vertex.z;
        // A value that does not convert is kept as read (dropping it would leave a vertex without its y);
        // the polyline is then not converted.
        if (!parseCoordinate(pair.value, coordinate))
            poly.unreadableCoordinates = true;
        appendToVertex(vertex, vertexPairs, pair.pair);
    } else {
        // Also 20, 21, 30 and 31 before the first vertex: there is no vertex for them, they stay in the
        // header.
        if (code == groupcode::Flags && poly.anzp == 0 && m_dropped == 0) {
            std::int32_t flags = 0;
            if (parseFlag(pair.value, flags))
                poly.headerFlags = flags;
        }
        // The vertex count gives the vertex list its size at once (a wrong count costs nothing but
        // the reservation, which is bounded).
        if (code == groupcode::VertexCount && poly.anzp == 0 && m_dropped == 0) {
            std::int32_t count = 0;
            if (parseFlag(pair.value, count) && count > 0)
                poly.ps.reserve(static_cast<std::size_t>(std::min(count, 4096)));
        }
        if (code == groupcode::Bulge && poly.anzp > 0)
            noteBulge(poly.ps[poly.anzp - 1], pair);
        storeOther(pair.pair);
    }
    return false;
}

EntityEnd readPolyline(PairReader& reader,
                       const ReadPair& opening,
                       tpoly& poly,
                       std::vector<GroupPair>& vertexPairs,
                       HandleScan* handles) {
    PolylineEntityReader entity(reader, opening, PolylineKind::Polyline, poly, vertexPairs, handles);
    // The count does not reach this limit, so one call runs to the end of the entity and its
    // result needs no check.
    entity.readOn(INT32_MAX);
    return entity.end();
}

EntityEnd readLwPolyline(PairReader& reader,
                         const ReadPair& opening,
                         tpoly& poly,
                         std::vector<GroupPair>& vertexPairs,
                         HandleScan* handles) {
    PolylineEntityReader entity(reader, opening, PolylineKind::LwPolyline, poly, vertexPairs, handles);
    entity.readOn(INT32_MAX);
    return entity.end();
}

// Empties the model's lists but keeps drawing.text, which the walk reads. The vertices of all
// polylines share drawing.vertexPairs, each through its own range. When the gate stops the walk,
// the polylines read so far stay in the model and the result is false.
bool LoadDxf(Drawing& drawing, ProgressGate* gate) {
    drawing.polys.clear();
    drawing.vertexPairs.clear();
    drawing.anzpoly = 0;
    drawing.handles = HandleScan{};
    HeaderVariables header;
    bool afterSeedName = false;
    const bool whole = walkPolylines(
        drawing.text,
        drawing.vertexPairs,
        [&](tpoly& poly) {
            // walkPolylines makes a new record for each entity and does not use it after this
            // call, so its vertices can be moved instead of copied.
            drawing.polys.push_back(std::move(poly));
            ++drawing.anzpoly;
            afterSeedName = false;
        },
        [&](const ReadPair& pair) {
            header.take(pair);
            // Uses the flag from the previous pair; it is renewed afterwards, so that just the
            // pair directly behind $HANDSEED is scanned as the seed.
            scanHandle(drawing.handles, pair, afterSeedName);
            afterSeedName = pair.is(groupcode::HeaderVariable, "$HANDSEED");
        },
        [&](std::size_t position) { return gate && gate->stop(position); },
        &drawing.handles);
    drawing.insunits = header.insunits();
    return whole;
}

} // namespace ostrelo
