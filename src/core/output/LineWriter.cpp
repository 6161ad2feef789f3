// The chained line writer: polylines made again from the pairs of the LINEs they replace.
#include "output/LineWriter.h"

#include "localisation/MessageNumbers.h"

#include <charconv>
#include <string>

namespace ostrelo {

namespace {

inline constexpr std::string_view ExtendedData = "1001";

bool isStartPoint(std::string_view code) {
    return code == groupcode::X || code == groupcode::Y || code == groupcode::Z;
}
bool isEndPoint(std::string_view code) {
    return code == groupcode::EndX || code == groupcode::EndY || code == groupcode::EndZ;
}

void writePair(OutputFile& out, const ReadPair& pair) {
    out.writeLine(pair.code);
    out.writeLine(pair.value);
}

// What writing a record takes from its LINE besides the pairs it copies.
struct LineFacts {
    std::string_view opening; // the code line of the opening pair, as read
    std::string_view layer = "0";
    bool hasHandle = false;
};

LineFacts lineFacts(const DxfText& text, std::uint32_t entity) {
    PairReader reader(text, entity);
    LineFacts facts;
    facts.opening = reader.read().code;
    readLinePairs(reader, [&](const ReadPair& pair) {
        if (pair.is(groupcode::Layer))
            facts.layer = pair.value;
        else if (pair.is(groupcode::Handle))
            facts.hasHandle = true;
    });
    return facts;
}

// The LINE's pairs that become head pairs: all but its coordinates. Extended data (from the first 1001
// pair on) must end the entity, so it is written on its own after what the writer adds.
void writeHeadPairs(OutputFile& out, const DxfText& text, std::uint32_t entity, bool extendedData) {
    PairReader reader(text, entity);
    reader.read();
    bool inExtendedData = false;
    readLinePairs(reader, [&](const ReadPair& pair) {
        if (isStartPoint(pair.trimmedCode) || isEndPoint(pair.trimmedCode))
            return;
        if (pair.trimmedCode == ExtendedData)
            inExtendedData = true;
        if (inExtendedData != extendedData)
            return;
        out.writeLine(pair.code);
        out.writeLine(pair.is(groupcode::SubclassMarker) && pair.value == "AcDbLine" ? "AcDbPolyline"
                                                                                     : pair.value);
    });
}

// Vertex 0 carries the start point pairs before the LINE's first end point pair; vertex 1 every
// coordinate pair from there on, end point codes written as start point codes.
void writeVertex(OutputFile& out, const DxfText& text, const LineRecord& record, int vertex) {
    if (record.form == ChainForm::Polyline) {
        out.writeLine(" 0");
        out.writeLine("VERTEX");
        out.writeLine(" 5");
        out.writeLine(formatHandle(record.vertexHandle + static_cast<std::uint64_t>(vertex)));
        out.writeLine(" 8");
        out.writeLine(lineFacts(text, record.entity).layer);
    }
    PairReader reader(text, record.entity);
    reader.read();
    int current = 0;
    readLinePairs(reader, [&](const ReadPair& pair) {
        const std::string_view code = pair.trimmedCode;
        if (isEndPoint(code)) {
            current = 1;
            if (vertex == 1) {
                out.writeLine(code == groupcode::EndX ? " 10" : code == groupcode::EndY ? " 20" : " 30");
                out.writeLine(pair.value);
            }
        } else if (isStartPoint(code) && current == vertex) {
            writePair(out, pair);
        }
    });
}

void writeRecord(LineDrawing& drawing, OutputFile& out, const LineRecord& record) {
    const DxfText& text = drawing.text;
    const LineFacts facts = lineFacts(text, record.entity);
    const bool lw = record.form == ChainForm::LwPolyline;
    out.writeLine(facts.opening);
    out.writeLine(lw ? "LWPOLYLINE" : "POLYLINE");
    out.writeLine(" 66");
    out.writeLine("1");
    writeHeadPairs(out, text, record.entity, false);
    if (lw) {
        char digits[16];
        auto result = std::to_chars(digits, digits + sizeof digits, record.anzp);
        out.writeLine(" 90");
        out.writeLine(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
    }
    if (!facts.hasHandle) {
        ++drawing.maxhandle;
        out.writeLine(" 5");
        out.writeLine(formatHandle(drawing.maxhandle));
    }
    if (!lw)
        writeHeadPairs(out, text, record.entity, true);
    writeVertex(out, text, record, 0);
    writeVertex(out, text, record, 1);
    for (std::uint32_t r = record.next; r != noRecord; r = drawing.polys[r].next)
        writeVertex(out, text, drawing.polys[r], 1);
    if (lw) {
        writeHeadPairs(out, text, record.entity, true);
    } else {
        out.writeLine(" 0");
        out.writeLine("SEQEND");
    }
}

bool writesPolyline(const LineRecord& record) {
    return !record.keptAsLine && !record.delpoly && record.anzp >= 2;
}

} // namespace

void writeChainedLines(LineDrawing& drawing, OutputFile& out) {
    const DxfText& text = drawing.text;
    // The header comes first, so the handles that the polylines will need are counted before it is copied.
    std::uint64_t lastHandle = drawing.maxhandle;
    for (const LineRecord& record : drawing.polys)
        if (writesPolyline(record) && !lineFacts(text, record.entity).hasHandle)
            ++lastHandle;
    std::string seed;
    if (drawing.handles.hasSeed && lastHandle > drawing.handles.highest)
        seed = formatHandle(lastHandle + 1);

    PairReader reader(text);
    SectionWalker walker(reader);
    ReadPair pair;
    std::size_t k = 0;
    while (walker.next(pair)) {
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
        const bool copy = !record || record->keptAsLine;
        if (copy)
            writePair(out, pair);
        const EntityEnd end = readLinePairs(reader, [&](const ReadPair& linePair) {
            if (copy)
                writePair(out, linePair);
        });
        if (record && writesPolyline(*record))
            writeRecord(drawing, out, *record);
        ++k;
        if (end.pending)
            walker.setPending(end.endingPair);
    }
}

bool savedxf2(LineDrawing& drawing, const std::filesystem::path& fname2, Reporter& reporter) {
    OutputFile out;
    if (!out.open(fname2)) {
        reporter.failure(message::OutputCannotBeCreated, fname2.string());
        return false;
    }
    writeChainedLines(drawing, out);
    if (!out.commit()) {
        reporter.failure(message::OutputCannotBeCreated, fname2.string());
        return false;
    }
    return true;
}

} // namespace ostrelo
