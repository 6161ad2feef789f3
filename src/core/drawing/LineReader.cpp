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

} // namespace

// An upper bound of the LINEs, so that the records are placed once: every LINE's opening value holds
// the word.
std::size_t lineWords(std::string_view bytes) {
    std::size_t count = 0;
    for (std::size_t at = bytes.find("LINE"); at != std::string_view::npos; at = bytes.find("LINE", at + 4))
        ++count;
    return count;
}

bool readLineStretch(const DxfText& text,
                     LineReadState& state,
                     std::size_t stopAt,
                     const std::function<bool(std::size_t)>& stop,
                     LineStretch& stretch) {
    PairReader reader(text, state.at);
    SectionWalker walker(reader, state.inEntities);
    ReadPair pair;
    auto scan = [&](const ReadPair& linePair) { scanHandle(stretch.handles, linePair, false); };
    for (;;) {
        state.inEntities = walker.inEntities();
        if (!walker.next(pair)) {
            state.at = text.bytes().size();
            return true;
        }
        state.at = pair.pair.code.offset;
        if (state.at >= stopAt)
            return true;
        if (stop && stop(state.at))
            return false;
        scanHandle(stretch.handles, pair, state.afterSeedName);
        state.afterSeedName = pair.is(groupcode::HeaderVariable, "$HANDSEED");
        state.header.take(pair);
        if (!walker.inEntities() || !opensLine(pair))
            continue;
        const ChainForm form = state.header.cadver() >= 1010 ? ChainForm::LwPolyline : ChainForm::Polyline;
        EntityEnd end;
        LineRecord& record = stretch.polys.emplace_back();
        LinePoint points[2];
        readLine(reader, pair, form, record, points, end, scan);
        stretch.starts.push_back(points[0]);
        stretch.ends.push_back(points[1]);
        // The pairs of a LINE take no header variable's value: none waits once its opening pair is taken.
        state.afterSeedName = false;
        if (end.pending)
            walker.setPending(end.endingPair);
    }
}

void finishLineDrawing(LineDrawing& drawing, const HeaderVariables& header) {
    drawing.cadver = header.cadver();
    drawing.insunits = header.insunits();
    drawing.anzpoly = static_cast<std::int32_t>(drawing.polys.size());
    // The VERTEX heads of the POLYLINE form take the handles after the highest one, in reading order.
    drawing.maxhandle = drawing.handles.highest;
    const bool polylineForm =
        std::any_of(drawing.polys.begin(), drawing.polys.end(), [](const LineRecord& r) {
            return !r.keptAsLine && r.form == ChainForm::Polyline;
        });
    drawing.vertexHandles.clear();
    if (polylineForm) {
        std::uint64_t heads = 0;
        drawing.vertexHandles.assign(drawing.polys.size(), drawing.maxhandle + 1, [&](std::size_t k) {
            const LineRecord& record = drawing.polys[k];
            const bool inForm = !record.keptAsLine && record.form == ChainForm::Polyline;
            heads += inForm ? 1 : 0;
            return inForm;
        });
        drawing.maxhandle += 2 * heads;
    }
}

bool LoadDxf2(LineDrawing& drawing, ProgressGate* gate) {
    drawing.handles = HandleScan{};
    LineStretch whole;
    const std::size_t words = lineWords(drawing.text.bytes());
    whole.polys.reserve(words);
    whole.starts.reserve(words);
    whole.ends.reserve(words);
    LineReadState state;
    std::function<bool(std::size_t)> stop;
    if (gate)
        stop = [gate](std::size_t at) { return gate->stop(at); };
    const bool read = readLineStretch(drawing.text, state, SIZE_MAX, stop, whole);
    drawing.polys = std::move(whole.polys);
    drawing.starts = std::move(whole.starts);
    drawing.ends = std::move(whole.ends);
    drawing.handles = whole.handles;
    if (!read)
        return false;
    finishLineDrawing(drawing, state.header);
    return true;
}

} // namespace ostrelo
