// The chained line writer: polylines made again from the pairs of the LINEs they replace.
#include "output/LineWriter.h"

#include <charconv>
#include <string>

namespace ostrelo {

namespace {

bool isStartPoint(std::string_view code) {
    return code == groupcode::X || code == groupcode::Y || code == groupcode::Z;
}
bool isEndPoint(std::string_view code) {
    return code == groupcode::EndX || code == groupcode::EndY || code == groupcode::EndZ;
}

void writePair(OutputText& out, const ReadPair& pair) {
    out.writeLine(pair.code);
    out.writeLine(pair.value);
}

// Hands the pairs of the input from `from` up to `to` (pair boundaries met before) to onPair.
template <class OnPair>
void forEachPair(const DxfText& text, std::uint32_t from, std::uint32_t to, OnPair&& onPair) {
    PairReader reader(text, from);
    while (reader.position() < to && !reader.atEnd())
        onPair(reader.read());
}

std::string_view layerOf(const DxfText& text, const LineRecord& record) {
    return record.hasLayer ? text.line(record.layer) : std::string_view("0");
}

// The LINE's pairs that become head pairs: all but its opening pair and its coordinates. Extended data
// (from the first 1001 pair on) must end the entity, so it is written on its own after what the writer
// adds. With entityMarker, the entity's subclass marker goes before the first pair that is not one of the
// common pairs every entity starts with (handle, owner, reactors). Returns whether it is still to be
// written (the LINE has no other pairs).
bool writeHeadPairs(OutputText& out,
                    const DxfText& text,
                    const LineRecord& record,
                    bool extendedData,
                    bool entityMarker = false) {
    bool opening = !extendedData;
    const std::uint32_t from = extendedData ? record.extendedData : record.entity;
    const std::uint32_t to = extendedData ? record.end : record.extendedData;
    forEachPair(text, from, to, [&](const ReadPair& pair) {
        if (opening || isStartPoint(pair.trimmedCode) || isEndPoint(pair.trimmedCode)) {
            opening = false;
            return;
        }
        const std::string_view code = pair.trimmedCode;
        if (entityMarker && code != groupcode::Handle && code != groupcode::ApplicationGroup &&
            code != groupcode::SoftOwner && code != groupcode::HardOwner) {
            out.writeLine(writtencode::SubclassMarker);
            out.writeLine("AcDbEntity");
            entityMarker = false;
        }
        out.writeLine(pair.code);
        out.writeLine(pair.is(groupcode::SubclassMarker) && pair.value == "AcDbLine" ? "AcDbPolyline"
                                                                                     : pair.value);
    });
    return entityMarker;
}

// Vertex 0 carries the start point pairs before the LINE's first end point pair; vertex 1 every
// coordinate pair from there on, end point codes written as start point codes.
// In a drawing without any handle, new entities get none either: readers give handle-less entities
// handles of their own, which would collide with ours.
void writeVertex(
    OutputText& out, const DxfText& text, const LineRecord& record, int vertex, bool withHandle) {
    if (record.form == ChainForm::Polyline) {
        out.writeLine(writtencode::Entity);
        out.writeLine("VERTEX");
        if (withHandle) {
            out.writeLine(writtencode::Handle);
            out.writeLine(formatHandle(record.vertexHandle + static_cast<std::uint64_t>(vertex)));
        }
        out.writeLine(writtencode::Layer);
        out.writeLine(layerOf(text, record));
    }
    const std::uint32_t from = vertex == 0 ? record.entity : record.endPoint;
    const std::uint32_t to = vertex == 0 ? record.endPoint : record.end;
    bool opening = vertex == 0;
    forEachPair(text, from, to, [&](const ReadPair& pair) {
        const std::string_view code = pair.trimmedCode;
        if (opening) {
            opening = false;
        } else if (isEndPoint(code)) {
            out.writeLine(code == groupcode::EndX   ? writtencode::X
                          : code == groupcode::EndY ? writtencode::Y
                                                    : writtencode::Z);
            out.writeLine(pair.value);
        } else if (isStartPoint(code)) {
            writePair(out, pair);
        }
    });
}

void writeRecord(LineDrawing& drawing, OutputText& out, const LineRecord& record) {
    const DxfText& text = drawing.text;
    const bool lw = record.form == ChainForm::LwPolyline;
    out.writeLine(PairReader(text, record.entity).read().code);
    out.writeLine(lw ? "LWPOLYLINE" : "POLYLINE");
    out.writeLine(writtencode::EntitiesFollow);
    out.writeLine("1");
    // A LINE of a drawing written without subclass markers still becomes an LWPOLYLINE, which readers
    // only accept with its two markers: the entity's before the LINE's pairs, the polyline's after.
    const bool addMarkers = lw && !record.hasSubclassMarkers;
    const bool entityMarkerLeft = writeHeadPairs(out, text, record, false, addMarkers);
    if (entityMarkerLeft) {
        out.writeLine(writtencode::SubclassMarker);
        out.writeLine("AcDbEntity");
    }
    if (addMarkers) {
        out.writeLine(writtencode::SubclassMarker);
        out.writeLine("AcDbPolyline");
    }
    if (lw) {
        char digits[16];
        auto result = std::to_chars(digits, digits + sizeof digits, record.anzp);
        out.writeLine(writtencode::VertexCount);
        out.writeLine(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
    }
    const bool withHandles = drawing.handles.found;
    if (!record.hasHandle && withHandles) {
        ++drawing.maxhandle;
        out.writeLine(writtencode::Handle);
        out.writeLine(formatHandle(drawing.maxhandle));
    }
    if (!lw)
        writeHeadPairs(out, text, record, true);
    writeVertex(out, text, record, 0, withHandles);
    writeVertex(out, text, record, 1, withHandles);
    for (std::uint32_t r = record.next; r != noRecord; r = drawing.polys[r].next)
        writeVertex(out, text, drawing.polys[r], 1, withHandles);
    if (lw) {
        writeHeadPairs(out, text, record, true);
    } else {
        out.writeLine(writtencode::Entity);
        out.writeLine("SEQEND");
    }
}

} // namespace

bool writeChainedLines(LineDrawing& drawing, OutputText& out, ProgressGate* gate) {
    const DxfText& text = drawing.text;
    // The header comes first, so the handles that the polylines will need are counted before it is copied.
    std::uint64_t lastHandle = drawing.maxhandle;
    for (const LineRecord& record : drawing.polys)
        if (writesPolyline(record) && !record.hasHandle)
            ++lastHandle;
    std::string seed;
    if (drawing.handles.hasSeed && lastHandle > drawing.handles.highest)
        seed = formatHandle(lastHandle + 1);

    PairReader reader(text);
    SectionWalker walker(reader);
    ReadPair pair;
    std::size_t k = 0;
    while (walker.next(pair)) {
        if (gate && gate->stop(k))
            return false;
        if (!seed.empty() && pair.is(groupcode::Handle) &&
            pair.pair.value.offset == drawing.handles.seedValue.offset) {
            out.writeLine(pair.code);
            out.writeLine(seed);
            continue;
        }
        if (!walker.inEntities() || !opensLine(pair)) {
            writePair(out, pair);
            continue;
        }
        // The model was read from these bytes, so record k is this LINE; past the model a LINE is copied.
        const LineRecord* record = k < drawing.polys.size() ? &drawing.polys[k] : nullptr;
        ++k;
        EntityEnd end;
        if (!record || record->keptAsLine) {
            writePair(out, pair);
            end = readLinePairs(reader, [&](const ReadPair& linePair) { writePair(out, linePair); });
        } else {
            // Nothing of the LINE is copied: the reader knows where it ends.
            reader.seek(record->end);
            if (!reader.atEnd()) {
                end.pending = true;
                end.endingPair = reader.read();
            }
            if (writesPolyline(*record))
                writeRecord(drawing, out, *record);
        }
        if (end.pending)
            walker.setPending(end.endingPair);
    }
    return true;
}

} // namespace ostrelo
