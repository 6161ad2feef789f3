// The line reader: the handle scan, the drawing's version, and one record per LINE entity.
#include "drawing/LineReader.h"

namespace ostrelo {

namespace {

namespace linecode {
inline constexpr std::string_view ExtrusionX = "210";
inline constexpr std::string_view ExtrusionY = "220";
inline constexpr std::string_view ExtrusionZ = "230";
} // namespace linecode

double* coordinateOf(LinePoint& point, std::string_view code, std::string_view x, std::string_view y) {
    if (code == x)
        return &point.x;
    if (code == y)
        return &point.y;
    return &point.z;
}

LineRecord readLine(PairReader& reader, const ReadPair& opening, ChainForm form, EntityEnd& end) {
    LineRecord record;
    record.entity = opening.pair.code.offset;
    record.anzp = 1;
    record.form = form;
    bool unreadable = false;
    LinePoint extrusion{0, 0, 1};
    end = readLinePairs(reader, [&](const ReadPair& pair) {
        const std::string_view code = pair.trimmedCode;
        double* coordinate = nullptr;
        if (code == groupcode::X || code == groupcode::Y || code == groupcode::Z) {
            // After the first end point pair, start point pairs set the end point: the last vertex made.
            coordinate = coordinateOf(record.ps[record.anzp - 1], code, groupcode::X, groupcode::Y);
        } else if (code == groupcode::EndX || code == groupcode::EndY || code == groupcode::EndZ) {
            record.anzp = 2;
            coordinate = coordinateOf(record.ps[1], code, groupcode::EndX, groupcode::EndY);
        } else if (code == linecode::ExtrusionX || code == linecode::ExtrusionY ||
                   code == linecode::ExtrusionZ) {
            coordinate = coordinateOf(extrusion, code, linecode::ExtrusionX, linecode::ExtrusionY);
        }
        if (coordinate && !parseCoordinate(pair.value, *coordinate))
            unreadable = true;
    });
    // A LINE that a polyline would not reproduce stays a LINE and joins nothing: one with a z other than
    // 0 (an LWPOLYLINE has no z per vertex, a 2D POLYLINE takes its z from its header), one whose
    // extrusion is not (0, 0, 1) (its polyline would lie mirrored or tilted), one whose numbers did not
    // all convert (its geometry is not known), and one without an end point (DXF readers draw it to the
    // origin; as a polyline of one vertex it would vanish).
    const bool flat = record.ps[0].z == 0 && record.ps[1].z == 0 && extrusion.x == 0 && extrusion.y == 0 &&
                      extrusion.z == 1;
    record.keptAsLine = record.anzp < 2 || unreadable || !flat;
    return record;
}

} // namespace

void LoadDxf2(LineDrawing& drawing) {
    drawing.polys.clear();
    drawing.anzpoly = 0;
    drawing.cadver = 0;
    drawing.handles = scanHandles(drawing.text);
    drawing.maxhandle = drawing.handles.highest;
    drawing.polys.reserve(drawing.handles.lineOpenings);

    PairReader reader(drawing.text);
    SectionWalker walker(reader);
    ReadPair pair;
    bool versionNext = false;
    while (walker.next(pair)) {
        if (pair.is(groupcode::HeaderVariable))
            versionNext = pair.trimmedValue == "$ACADVER";
        if (versionNext && pair.is("1")) {
            versionNext = false;
            // AC1015 gives 1015; a text that is not AC and a number leaves the version as it was.
            if (pair.trimmedValue.size() > 2)
                parseFlag(pair.trimmedValue.substr(2), drawing.cadver);
        }
        if (!walker.inEntities() || !opensLine(pair))
            continue;
        const ChainForm form = drawing.cadver >= 1010 ? ChainForm::LwPolyline : ChainForm::Polyline;
        EntityEnd end;
        LineRecord record = readLine(reader, pair, form, end);
        if (!record.keptAsLine && form == ChainForm::Polyline) {
            record.vertexHandle = drawing.maxhandle + 1;
            drawing.maxhandle += 2;
        }
        drawing.polys.push_back(record);
        ++drawing.anzpoly;
        if (end.pending)
            walker.setPending(end.endingPair);
    }
}

bool LoadDxf2(LineDrawing& drawing, const std::filesystem::path& fname, Reporter& reporter) {
    const DxfText::LoadResult result = drawing.text.load(fname);
    if (reportLoadFailure(result, fname, reporter)) {
        drawing.polys.clear();
        drawing.anzpoly = 0;
        return false;
    }
    LoadDxf2(drawing);
    return true;
}

} // namespace ostrelo
