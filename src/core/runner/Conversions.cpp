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
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace ostrelo {

ConversionResult convertArcs(std::string_view input, const ConversionSettings& settings, Progress& progress) {
    return convertArcs(input, settings, progress, ArcFinding::AsSet);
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
    if (!file.reason())
        reporter.failure(message::OutputCannotBeCreated, out.string());
    else
        reporter.failureBecause(message::OutputCannotBeCreated, out.string(), file.reason());
}

// Reports why the input could not be read; false when it was read.
bool reportLoadFailure(DxfText::LoadResult result,
                       const std::filesystem::path& fname,
                       const FailureReason& reason,
                       Reporter& reporter) {
    switch (result) {
    case DxfText::LoadResult::Ok:
        return false;
    case DxfText::LoadResult::CannotOpen:
        if (!reason)
            reporter.failure(message::InputCannotBeOpened, fname.string());
        else
            reporter.failureBecause(message::InputCannotBeOpened, fname.string(), reason);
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
        return convertArcs(input, settings, progress, ArcFinding::AsSet, std::move(sink));
    case ConversionKind::Lines:
        return convertLines(input, settings, progress, JoinMethod::Indexed, std::move(sink));
    case ConversionKind::Polylines:
        return convertPolylines(input, settings, progress, JoinMethod::Indexed, std::move(sink));
    case ConversionKind::Outlines:
        return prepareOutlines(input, settings, progress, std::move(sink), drawPicture);
    }
    return {};
}

// The caller's progress, and a stop as soon as the output can no longer be kept: the input lost pages to
// a cut or changed (its size and times are looked at each time the step asks whether to stop, a few
// hundred times a run), or the output could not be written (a full disk). The step ends there rather
// than at the end; a cut 1 s into a run of convert2 was once refused only 76 s later.
class RunProgress : public Progress {
  public:
    RunProgress(Progress& caller, const DxfText& input, const bool& writeFailed)
        : m_caller(caller), m_input(input), m_writeFailed(writeFailed) {}
    void advance(std::uint64_t done, std::uint64_t total) override { m_caller.advance(done, total); }
    bool cancelled() const override { return m_caller.cancelled() || m_writeFailed || !m_input.unchanged(); }

  private:
    Progress& m_caller;
    const DxfText& m_input;
    const bool& m_writeFailed;
};

// Looks at a mapped input's size and times every tenth of a second while the step runs. A file cut,
// grown or saved over then stops the step within that time also where no reader touches its pages (the
// arc search on a circle of vertices read before the cut went on for 14 s), and a cut is noticed before
// a reader meets its zeros.
class InputWatch {
  public:
    explicit InputWatch(const DxfText& input) : m_input(input) {
        if (input.mapped())
            m_thread = std::thread([this] { watch(); });
    }
    ~InputWatch() {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    InputWatch(const InputWatch&) = delete;
    InputWatch& operator=(const InputWatch&) = delete;

  private:
    void watch() {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_done; }))
            if (!m_input.unchanged()) {
                m_input.noteChanged();
                return;
            }
    }

    const DxfText& m_input;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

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
                                               std::string* picture,
                                               const PictureFrame& frame) {
    if (picture != nullptr)
        picture->clear();
    const auto start = std::chrono::steady_clock::now();
    DxfText input;
    FailureReason reason;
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
    PictureOutput written;
    bool writeFailed = false;
    RunProgress run(progress, input, writeFailed);
    const InputWatch watch(input); // until the picture is drawn too
    ConversionResult result = runStep(
        kind,
        input.bytes(),
        settings,
        run,
        [&file, &written, &writeFailed, drawn](std::string_view bytes) {
            if (drawn)
                written.add(bytes);
            if (!writeFailed && !file.write(bytes))
                writeFailed = true;
            return !writeFailed;
        },
        outlinesDrawn);
    if (result.cancelled && progress.cancelled())
        return std::nullopt;
    // What was read from a file that changed meanwhile may be neither the old drawing nor the new one.
    auto inputChanged = [&] {
        if (input.unchanged())
            return false;
        reporter.failureBecause(message::OutputCannotBeCreated, out.string(), FailureCode::InputChanged);
        return true;
    };
    if (inputChanged())
        return std::nullopt;
    if (writeFailed) {
        reportOutputFailure(out, file, reporter);
        return std::nullopt;
    }
    if (result.cancelled)
        return std::nullopt;
    if (result.failure) {
        reporter.failureBecause(message::OutputCannotBeCreated, out.string(), result.failure);
        return std::nullopt;
    }
    if (!result.found) {
        reportNothingFound(kind, reporter);
        return std::nullopt;
    }
    if (result.writeFailed) {
        reportOutputFailure(out, file, reporter);
        return std::nullopt;
    }
    // The picture is drawn before the output is kept: an input cut while it is read again for the
    // picture keeps neither.
    result.figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string drawing;
    if (drawn) {
        // The picture pairs the polylines of input and output; where the output has entities in their
        // place, it shows the polylines the conversion would have written (what it reads of them kept
        // as they are made, as of the output itself).
        if (settings.arcsAs == ArcOutput::Entities || settings.circles) {
            ConversionSettings polylineForm = settings;
            polylineForm.arcsAs = ArcOutput::Bulge;
            polylineForm.circles = false;
            NoProgress quiet;
            RunProgress again(quiet, input, writeFailed);
            PictureOutput polylines;
            runStep(
                kind,
                input.bytes(),
                polylineForm,
                again,
                [&polylines](std::string_view bytes) {
                    polylines.add(bytes);
                    return true;
                },
                false);
            written = std::move(polylines);
        }
        // A picture that finds no memory costs the picture, not the conversion.
        try {
            drawing = conversionPicture(input.bytes(), written.bytes(), result.figures, settings, frame);
        } catch (const std::bad_alloc&) {
            drawing.clear();
        }
        if (inputChanged())
            return std::nullopt;
    }
    std::string outlines;
    if (outlinesDrawn)
        outlines = drawOutlinePicture(
            result.picture,
            frame.titled ? toUtf8(conversionSummary(ConversionKind::Outlines, result.figures, settings))
                         : std::string());
    if (!file.commit()) {
        reportOutputFailure(out, file, reporter);
        return std::nullopt;
    }
    if (drawn)
        *picture = std::move(drawing);
    if (outlinesDrawn)
        *picture = std::move(outlines);
    return result.figures;
}

std::string conversionPicture(std::string_view input,
                              std::string_view output,
                              const ConversionFigures& figures,
                              const ConversionSettings& settings,
                              const PictureFrame& frame) {
    const std::string title =
        frame.titled ? toUtf8(conversionSummary(ConversionKind::Arcs, figures, settings)) : std::string();
    return drawChangePicture(input, output, title, frame);
}

std::string redrawPicture(const std::filesystem::path& in,
                          const std::filesystem::path& out,
                          const ConversionFigures& figures,
                          const ConversionSettings& settings,
                          const PictureFrame& frame,
                          Progress& progress) {
    DxfText input;
    if (input.load(in) != DxfText::LoadResult::Ok || !hasDxfStructure(input))
        return {};
    std::string drawing;
    bool stopped = false;
    RunProgress run(progress, input, stopped);
    if (settings.arcsAs == ArcOutput::Entities || settings.circles) {
        ConversionSettings polylineForm = settings;
        polylineForm.arcsAs = ArcOutput::Bulge;
        polylineForm.circles = false;
        PictureOutput polylines;
        const ConversionResult again = runStep(
            ConversionKind::Arcs,
            input.bytes(),
            polylineForm,
            run,
            [&polylines](std::string_view bytes) {
                polylines.add(bytes);
                return true;
            },
            false);
        if (again.cancelled || !again.found)
            return {};
        drawing = conversionPicture(input.bytes(), polylines.bytes(), figures, settings, frame);
    } else {
        DxfText output;
        if (output.load(out) != DxfText::LoadResult::Ok)
            return {};
        drawing = conversionPicture(input.bytes(), output.bytes(), figures, settings, frame);
    }
    if (!input.unchanged() || progress.cancelled())
        return {};
    return drawing;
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
