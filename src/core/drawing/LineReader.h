// Reading the LINE entities of the ENTITIES section into records for the line chaining.
#pragma once

#include "app/ProgressGate.h"
#include "drawing/Handles.h"
#include "drawing/HugePageAllocator.h"
#include "drawing/Model.h"
#include "drawing/PolylineReader.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ostrelo {

// The entity that the line conversion writes in a LINE's place: POLYLINE with VERTEX and SEQEND entities
// for drawings up to version 1009 (or without a version), LWPOLYLINE from 1010 on.
enum class ChainForm : std::uint8_t { Polyline, LwPolyline };

struct LinePoint {
    double x = 0;
    double y = 0;
};

// One LINE of the ENTITIES section. Its head lines and vertex lines are copied from its pairs in the
// input when it is written, so a record stays small whatever the LINE holds: a million LINEs fit in
// memory next to their file. What the writer needs besides those pairs is noted as the LINE is read.
struct LineRecord {
    std::array<LinePoint, 2> ps;    // start point (groups 10, 20), end point (11, 21); every LINE that may
                                    // become part of a polyline has z 0
    std::uint64_t vertexHandle = 0; // POLYLINE form: handle of vertex 0's VERTEX head; vertex 1 has the next
    std::uint32_t entity = 0;       // where the LINE's opening pair starts in the input
    std::uint32_t endPoint = 0;     // where its first end point pair starts: vertex 1's pairs start there
    std::uint32_t end = 0;          // where the pair that ends it starts (the input's size at its end)
    std::uint32_t extendedData = 0; // where its first 1001 pair starts (end when it has none)
    TextLine layer;                 // the value of its last group 8 pair (when hasLayer)
    std::uint32_t next = noRecord;  // the record appended after this one: its end point follows
    std::int32_t anzp = 0;          // 1 or 2 as read; after chaining the chain's count, 0 when appended
    bool delpoly = false;           // appended to another record
    bool keptAsLine = false;        // written back as read and never joined (see LineReader.cpp)
    bool hasLayer = false;          // without a group 8 pair the layer is "0"
    bool hasHandle = false;
    bool hasSubclassMarkers = false;
    ChainForm form = ChainForm::Polyline;
};

// The model of the line conversion.
struct LineDrawing {
    DxfText text;
    LargeVector<LineRecord> polys; // element k: the k-th LINE of the ENTITIES section
    std::int32_t anzpoly = 0;
    std::int32_t cadver = 0;     // from $ACADVER: 1015 for AC1015; 0 without one
    std::optional<int> insunits; // from $INSUNITS, when the drawing names its units
    std::uint64_t maxhandle = 0; // the input's highest handle, then the last handle given out
    HandleScan handles;          // as the input has them
};

inline bool opensLine(const ReadPair& pair) {
    return pair.is(groupcode::Entity, "LINE");
}

// Hands every pair of a LINE after its opening pair to onPair(const ReadPair&), up to the pair with code 0
// that ends it (pending: it belongs to what follows) or the end of the file.
template <class OnPair> EntityEnd readLinePairs(PairReader& reader, OnPair&& onPair) {
    EntityEnd end;
    while (!reader.atEnd()) {
        ReadPair pair = reader.read();
        if (pair.trimmedCode == groupcode::Entity) {
            end.pending = true;
            end.endingPair = pair;
            break;
        }
        onPair(pair);
    }
    return end;
}

// Loads the LINEs of the bytes in drawing.text into the model, in one pass: the handles, the header
// variables and the LINEs. With a gate, stops when it says so and returns false.
bool LoadDxf2(LineDrawing& drawing, ProgressGate* gate = nullptr);

} // namespace ostrelo
