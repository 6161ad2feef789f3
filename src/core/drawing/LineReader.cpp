// SPDX-License-Identifier: Apache-2.0
// The line reader: the handles, the drawing's version, and one record per LINE entity, in one pass.
#include "drawing/LineReader.h"

#include "drawing/HeaderVariables.h"

#include <algorithm>

namespace ostrelo {

namespace {

struct Point3 {
    double x = 0, y = 0, z = 0;
};

double& coordinateOf(Point3& point, std::string_view code, std::string_view x, std::string_view y) {
    return code == x ? point.x : code == y ? point.y : point.z;
}

// Reads a LINE after its opening pair into `record` and its two points. Every pair goes to onPair as well
// (the handle scan).
template <class OnPair>
void readLine(PairReader& reader,
              const ReadPair& opening,
              ChainForm form,
              LineRecord& record,
              LinePoint points[2],
              EntityEnd& end,
              OnPair&& onPair) {
    record.entity = opening.pair.code.offset;
    record.form = form;
    Point3 ps[2];
    std::int32_t anzp = 1;
    bool unreadable = false;
    Point3 extrusion{0, 0, 1};
    end = readLinePairs(reader, [&](const ReadPair& pair) {
        onPair(pair);
        const std::string_view code = pair.trimmedCode;
        double* coordinate = nullptr;
        if (code == groupcode::X || code == groupcode::Y || code == groupcode::Z) {
            // After the first end point pair, start point pairs set the end point: the last vertex made.
            coordinate = &coordinateOf(ps[anzp - 1], code, groupcode::X, groupcode::Y);
        } else if (code == groupcode::EndX || code == groupcode::EndY || code == groupcode::EndZ) {
            if (anzp == 1) {
                anzp = 2;
                record.endPoint = pair.pair.code.offset;
            }
            coordinate = &coordinateOf(ps[1], code, groupcode::EndX, groupcode::EndY);
        } else if (code == groupcode::ExtrusionX || code == groupcode::ExtrusionY ||
                   code == groupcode::ExtrusionZ) {
            coordinate = &coordinateOf(extrusion, code, groupcode::ExtrusionX, groupcode::ExtrusionY);
        } else if (code == groupcode::Handle) {
            record.hasHandle = true;
        } else if (code == groupcode::SubclassMarker) {
            record.hasSubclassMarkers = true;
        }
        if (coordinate && !parseCoordinate(pair.value, *coordinate))
            unreadable = true;
    });
    record.end =
        end.pending ? end.endingPair.pair.code.offset : static_cast<std::uint32_t>(reader.position());
    if (anzp == 1)
        record.endPoint = record.end;
    record.anzp = anzp;
    points[0] = {ps[0].x, ps[0].y};
    points[1] = {ps[1].x, ps[1].y};
    // A LINE that a polyline would not reproduce stays a LINE and joins nothing: one with a z other than
    // 0 (an LWPOLYLINE has no z per vertex, a 2D POLYLINE takes its z from its header), one whose
    // extrusion is not (0, 0, 1) (its polyline would lie mirrored or tilted), one whose numbers did not
    // all convert (its geometry is not known), and one without an end point (DXF readers draw it to the
    // origin; as a polyline of one vertex it would vanish).
    const bool flat =
        ps[0].z == 0 && ps[1].z == 0 && extrusion.x == 0 && extrusion.y == 0 && extrusion.z == 1;
    record.keptAsLine = anzp < 2 || unreadable || !flat;
}

// An upper bound of the LINEs, so that the records are placed once: every LINE's opening value holds
// the word.
std::size_t lineWords(std::string_view bytes) {
    std::size_t count = 0;
    for (std::size_t at = bytes.find("LINE"); at != std::string_view::npos; at = bytes.find("LINE", at + 4))
        ++count;
    return count;
}

} // namespace

bool LoadDxf2(LineDrawing& drawing, ProgressGate* gate) {
    drawing.polys.clear();
    drawing.starts.clear();
    drawing.ends.clear();
    drawing.vertexHandles.clear();
    drawing.anzpoly = 0;
    drawing.cadver = 0;
    drawing.handles = HandleScan{};
    const std::size_t words = lineWords(drawing.text.bytes());
    drawing.polys.reserve(words);
    drawing.starts.reserve(words);
    drawing.ends.reserve(words);

    PairReader reader(drawing.text);
    SectionWalker walker(reader);
    HeaderVariables header;
    ReadPair pair;
    bool afterSeedName = false;
    bool polylineForm = false;
    auto scan = [&](const ReadPair& linePair) { scanHandle(drawing.handles, linePair, false); };
    while (walker.next(pair)) {
        if (gate && gate->stop(pair.pair.code.offset))
            return false;
        scanHandle(drawing.handles, pair, afterSeedName);
        afterSeedName = pair.is(groupcode::HeaderVariable, "$HANDSEED");
        header.take(pair);
        drawing.cadver = header.cadver();
        if (!walker.inEntities() || !opensLine(pair))
            continue;
        const ChainForm form = drawing.cadver >= 1010 ? ChainForm::LwPolyline : ChainForm::Polyline;
        EntityEnd end;
        LineRecord& record = drawing.polys.emplace_back();
        LinePoint points[2];
        readLine(reader, pair, form, record, points, end, scan);
        drawing.starts.push_back(points[0]);
        drawing.ends.push_back(points[1]);
        polylineForm = polylineForm || (!record.keptAsLine && form == ChainForm::Polyline);
        ++drawing.anzpoly;
        if (end.pending)
            walker.setPending(end.endingPair);
    }
    drawing.insunits = header.insunits();
    // The VERTEX heads of the POLYLINE form take the handles after the highest one, in reading order.
    drawing.maxhandle = drawing.handles.highest;
    if (polylineForm) {
        drawing.vertexHandles.assign(drawing.polys.size(), 0);
        for (std::size_t k = 0; k < drawing.polys.size(); ++k) {
            const LineRecord& record = drawing.polys[k];
            if (!record.keptAsLine && record.form == ChainForm::Polyline) {
                drawing.vertexHandles[k] = drawing.maxhandle + 1;
                drawing.maxhandle += 2;
            }
        }
    }
    return true;
}

} // namespace ostrelo
