// SPDX-License-Identifier: Apache-2.0
// Reading POLYLINE and LWPOLYLINE entities of the ENTITIES section into the polyline model.
#pragma once

#include "basics/ProgressGate.h"

#include "drawing/Handles.h"
#include "drawing/Model.h"

#include <vector>

namespace ostrelo {

// Walks a drawing's pairs with the section flag and the pending pair that every reader and writer share:
// the pair that ended an entity goes through the loop again as the next pair, also when it is the last
// pair of the file.
class SectionWalker {
  public:
    explicit SectionWalker(PairReader& reader) : m_reader(reader) {}
    // Walks on from where the reader stands, within the ENTITIES section or outside it.
    SectionWalker(PairReader& reader, bool inEntities) : m_reader(reader), m_inEntities(inEntities) {}
    // The next pair, with the section flag updated; false when the input is done.
    bool next(ReadPair& pair);
    bool inEntities() const { return m_inEntities; }
    void setPending(const ReadPair& pair) {
        m_pendingPair = pair;
        m_pending = true;
    }

  private:
    PairReader& m_reader;
    ReadPair m_pendingPair;
    bool m_pending = false;
    bool m_inEntities = false;
};

// How a polyline entity ended: by a pair with code 0 (pending: it belongs to what follows), or by the end
// of the file.
struct EntityEnd {
    bool pending = false;
    ReadPair endingPair;
};

// Read the rest of a polyline entity whose opening pair has just been read into a fresh record. Vertex
// pairs are appended to `vertexPairs`, which the vertices' ranges index. With `handles`, every pair read
// goes into that scan too.
EntityEnd readPolyline(PairReader& reader,
                       const ReadPair& opening,
                       tpoly& poly,
                       std::vector<GroupPair>& vertexPairs,
                       HandleScan* handles = nullptr);
EntityEnd readLwPolyline(PairReader& reader,
                         const ReadPair& opening,
                         tpoly& poly,
                         std::vector<GroupPair>& vertexPairs,
                         HandleScan* handles = nullptr);

// Reads the rest of one polyline entity a stretch of vertices at a time, so that a polyline too long to
// hold whole can be worked through in windows: the record and the pair list hold the vertices read and not
// yet dropped. Read in one go (readOn without a limit), it is readPolyline or readLwPolyline.
class PolylineEntityReader {
  public:
    // The entity's opening pair has just been read; `poly` becomes a fresh record of `kind`.
    PolylineEntityReader(PairReader& reader,
                         const ReadPair& opening,
                         PolylineKind kind,
                         tpoly& poly,
                         std::vector<GroupPair>& vertexPairs,
                         HandleScan* handles = nullptr);
    PolylineEntityReader(const PolylineEntityReader&) = delete;
    PolylineEntityReader& operator=(const PolylineEntityReader&) = delete;

    // Reads on until the entity ends (true: the record is finished, end() says how), or until the record
    // holds `vertexLimit` vertices and the next pair would begin another (false: every vertex held is
    // whole, its pairs all read).
    bool readOn(std::int32_t vertexLimit);
    // Takes the first `count` vertices held out of the record and their pairs out of the pair list; only
    // between calls of readOn that returned false.
    void dropVertices(std::int32_t count);
    // Vertices dropped so far: the record's first vertex is the entity's vertex number dropped().
    std::int32_t dropped() const { return m_dropped; }
    const EntityEnd& end() const { return m_end; }

  private:
    bool opensVertex(const ReadPair& pair) const;
    // Each takes one pair into the record; true when the pair ends the entity (it then belongs to what
    // follows).
    bool takePolylinePair(const ReadPair& pair);
    bool takeLwPolylinePair(const ReadPair& pair);
    enum class Taken { No, Yes, StopBefore };
    Taken takeCoordinate(const GroupPair& lines, std::size_t before, std::int32_t vertexLimit);

    PairReader& m_reader;
    tpoly& m_poly;
    std::vector<GroupPair>& m_vertexPairs;
    HandleScan* m_handles;
    EntityEnd m_end;
    std::int32_t m_dropped = 0;
    bool m_inVertex = false; // POLYLINE: the pairs go to the last VERTEX
    bool m_afterSeqend = false;
    bool m_inHeader = true;
};

// Whether a pair opens a polyline entity that the readers take (in the ENTITIES section).
inline bool opensPolyline(const ReadPair& pair) {
    return pair.trimmedCode == groupcode::Entity &&
           (pair.trimmedValue == "POLYLINE" || pair.trimmedValue == "LWPOLYLINE");
}

// Walks every pair of `text`. Each POLYLINE or LWPOLYLINE entity of the ENTITIES section is read into a
// fresh record and handed to onPolyline(tpoly&); every other pair goes to onOther(const ReadPair&).
// Polylines elsewhere (in BLOCKS) are other pairs. Before each pair, stop(position) may end the walk
// (where the pair starts in the bytes); the walk then returns false. With `handles`, the pairs of the
// polylines go into that scan as they are read (the other pairs are the caller's).
template <class OnPolyline, class OnOther, class Stop>
bool walkPolylines(const DxfText& text,
                   std::vector<GroupPair>& vertexPairs,
                   OnPolyline&& onPolyline,
                   OnOther&& onOther,
                   Stop&& stop,
                   HandleScan* handles = nullptr) {
    PairReader reader(text);
    SectionWalker walker(reader);
    ReadPair pair;
    while (walker.next(pair)) {
        if (stop(pair.pair.code.offset))
            return false;
        if (walker.inEntities() && opensPolyline(pair)) {
            tpoly poly;
            EntityEnd end = pair.trimmedValue == "POLYLINE"
                                ? readPolyline(reader, pair, poly, vertexPairs, handles)
                                : readLwPolyline(reader, pair, poly, vertexPairs, handles);
            onPolyline(poly);
            if (end.pending)
                walker.setPending(end.endingPair);
        } else {
            onOther(pair);
        }
    }
    return true;
}

// Loads the polylines of the bytes in drawing.text into the model, the header variables and the handles,
// in one pass. With a
// gate, stops when it says so and returns false.
bool LoadDxf(Drawing& drawing, ProgressGate* gate = nullptr);

} // namespace ostrelo
