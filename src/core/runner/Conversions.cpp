// SPDX-License-Identifier: Apache-2.0
// The runner that every caller shares, and the steps with the conversions' own methods.
#include "runner/Conversions.h"

#include "basics/FileKind.h"
#include "basics/SafeWrite.h"
#include "conversions/Convert.h"
#include "conversions/Prepare.h"
#include "conversions/convert2.h"
#include "conversions/convert3.h"
#include "runner/ConversionSummary.h"

#include "drawing/DxfText.h"
#include "localisation/MessageNumbers.h"
#include "localisation/Messages.h"
#include "localisation/TextEncoding.h"
#include "localisation/translateunit.h"
#include "output/ChangePicture.h"
#include "output/OutlinePicture.h"

#include <algorithm>
#include <chrono>

namespace ostrelo {

ConversionResult convertArcs(std::string_view input, const ConversionSettings& settings, Progress& progress) {
    return convertArcs(input, settings, progress, &detectArcRuns);
}

ConversionResult
convertLines(std::string_view input, const ConversionSettings& settings, Progress& progress) {
    return convertLines(input, settings, progress, JoinMethod::Indexed);
}

ConversionResult
convertPolylines(std::string_view input, const ConversionSettings& settings, Progress& progress) {
    return convertPolylines(input, settings, progress, JoinMethod::Indexed);
}

namespace {

// Message 10 for the output, with the reason the writer gave where it knows one.
void reportOutputFailure(const std::filesystem::path& out, const SafeWrite& file, Reporter& reporter) {
    if (file.reason().empty())
        reporter.failure(message::OutputCannotBeCreated, out.string());
    else
        reporter.failureBecause(message::OutputCannotBeCreated, out.string(), reasonText(file.reason()));
}

// Reports why the input could not be read; false when it was read.
bool reportLoadFailure(DxfText::LoadResult result,
                       const std::filesystem::path& fname,
                       const std::string& reason,
                       Reporter& reporter) {
    switch (result) {
    case DxfText::LoadResult::Ok:
        return false;
    case DxfText::LoadResult::CannotOpen:
        if (reason.empty())
            reporter.failure(message::InputCannotBeOpened, fname.string());
        else
            reporter.failureBecause(message::InputCannotBeOpened, fname.string(), reasonText(reason));
        return true;
    case DxfText::LoadResult::Binary:
    case DxfText::LoadResult::TooLarge:
        reporter.failure(message::NotATextDxf, fname.string());
        return true;
    }
    return true;
}

// A DXF file is a list of group pairs that opens a section first (after comments, group 999): "0" and
// "SECTION". Anything else (a picture renamed .dxf, an empty file) is no DXF, and no conversion
// should copy it as if it were one.
bool hasDxfStructure(const DxfText& text) {
    PairReader reader(text);
    while (!reader.atEnd()) {
        const ReadPair pair = reader.read();
        if (pair.trimmedCode == "999")
            continue;
        return pair.trimmedCode == groupcode::Entity && pair.trimmedValue == "SECTION";
    }
    return false;
}

ConversionResult runStep(ConversionKind kind,
                         std::string_view input,
                         const ConversionSettings& settings,
                         Progress& progress,
                         OutputSink sink,
                         bool drawPicture) {
    switch (kind) {
    case ConversionKind::Arcs:
        return convertArcs(input, settings, progress, &detectArcRuns, std::move(sink));
    case ConversionKind::Lines:
        return convertLines(input, settings, progress, JoinMethod::Indexed, std::move(sink));
    case ConversionKind::Polylines:
        return convertPolylines(input, settings, progress, JoinMethod::Indexed, std::move(sink));
    case ConversionKind::Outlines:
        return prepareOutlines(input, settings, progress, std::move(sink), drawPicture);
    }
    return {};
}

void reportNothingFound(ConversionKind kind, Reporter& reporter) {
    if (kind == ConversionKind::Lines)
        reporter.notice(message::NoLine, message::NoLineCaption);
    else if (kind == ConversionKind::Outlines)
        reporter.notice(message::NoOutlinePiece, message::NoOutlinePieceCaption);
    else
        reporter.notice(message::NoPolyline, message::NoPolylineCaption);
}

} // namespace

std::optional<ConversionFigures> runConversion(ConversionKind kind,
                                               const std::filesystem::path& in,
                                               const std::filesystem::path& out,
                                               const ConversionSettings& settings,
                                               Reporter& reporter,
                                               Progress& progress,
                                               std::string* picture) {
    if (picture != nullptr)
        picture->clear();
    const auto start = std::chrono::steady_clock::now();
    DxfText input;
    std::string reason;
    const DxfText::LoadResult loaded = input.load(in, &reason);
    // An input that cannot be read is told once, by its own message; a second box saying that no
    // polyline was found would send the user looking for polylines in a drawing that was never read.
    if (reportLoadFailure(loaded, in, reason, reporter))
        return std::nullopt;
    if (!hasDxfStructure(input)) {
        reporter.failure(message::NotATextDxf, in.string());
        return std::nullopt;
    }
    if (sameFile(in, out)) {
        reporter.failure(message::SameFile, out.string());
        return std::nullopt;
    }
    // The output is made ready before the conversion: one that cannot be written costs no conversion.
    SafeWrite file;
    if (!file.open(out)) {
        reportOutputFailure(out, file, reporter);
        return std::nullopt;
    }
    // The output goes to the file as it is made, in large pieces, rather than being held whole in memory
    // beside the input and the model.
    const bool drawn = picture != nullptr && kind == ConversionKind::Arcs;
    const bool outlinesDrawn = picture != nullptr && kind == ConversionKind::Outlines;
    std::string written;
    ConversionResult result = runStep(
        kind,
        input.bytes(),
        settings,
        progress,
        [&file, &written, drawn](std::string_view bytes) {
            if (drawn)
                written.append(bytes);
            return file.write(bytes);
        },
        outlinesDrawn);
    if (result.cancelled)
        return std::nullopt;
    // What was read from a file that changed meanwhile may be neither the old drawing nor the new one.
    if (!input.unchanged()) {
        reporter.failureBecause(
            message::OutputCannotBeCreated, out.string(), reasonText(std::string(filekind::InputChanged)));
        return std::nullopt;
    }
    if (!result.failure.empty()) {
        reporter.failureBecause(message::OutputCannotBeCreated, out.string(), reasonText(result.failure));
        return std::nullopt;
    }
    if (!result.found) {
        reportNothingFound(kind, reporter);
        return std::nullopt;
    }
    if (result.writeFailed || !file.commit()) {
        reportOutputFailure(out, file, reporter);
        return std::nullopt;
    }
    result.figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (drawn) {
        // The picture pairs the polylines of input and output; where the output has entities in their
        // place, it shows the polylines the conversion would have written.
        if (settings.arcsAs == ArcOutput::Entities || settings.circles) {
            ConversionSettings polylineForm = settings;
            polylineForm.arcsAs = ArcOutput::Bulge;
            polylineForm.circles = false;
            NoProgress quiet;
            written = runStep(kind, input.bytes(), polylineForm, quiet, {}, false).output;
        }
        *picture = conversionPicture(input.bytes(), written, result.figures, settings);
    }
    if (outlinesDrawn)
        *picture = drawOutlinePicture(
            result.picture, toUtf8(conversionSummary(ConversionKind::Outlines, result.figures, settings)));
    return result.figures;
}

std::string conversionPicture(std::string_view input,
                              std::string_view output,
                              const ConversionFigures& figures,
                              const ConversionSettings& settings) {
    return drawChangePicture(
        input, output, toUtf8(conversionSummary(ConversionKind::Arcs, figures, settings)));
}

namespace {
bool runWithoutProgress(ConversionKind kind,
                        const ConversionSettings& settings,
                        const std::filesystem::path& fname1,
                        const std::filesystem::path& fname2,
                        Reporter& reporter) {
    NoProgress progress;
    return runConversion(kind, fname1, fname2, settings, reporter, progress).has_value();
}
} // namespace

bool Convert(const ConversionSettings& settings,
             const std::filesystem::path& fname1,
             const std::filesystem::path& fname2,
             Reporter& reporter) {
    return runWithoutProgress(ConversionKind::Arcs, settings, fname1, fname2, reporter);
}

bool convert2(const ConversionSettings& settings,
              const std::filesystem::path& fname1,
              const std::filesystem::path& fname2,
              Reporter& reporter) {
    return runWithoutProgress(ConversionKind::Lines, settings, fname1, fname2, reporter);
}

bool convert3(const ConversionSettings& settings,
              const std::filesystem::path& fname1,
              const std::filesystem::path& fname2,
              Reporter& reporter) {
    return runWithoutProgress(ConversionKind::Polylines, settings, fname1, fname2, reporter);
}

} // namespace ostrelo
