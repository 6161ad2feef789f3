// SPDX-License-Identifier: Apache-2.0
// The command line: runs one conversion and reports failures on the error stream it is given.
#include "CommandLine.h"

#include "BatchArguments.h"
#include "BatchCommandLine.h"
#include "CommandLineArguments.h"
#include "basics/ProgramFolder.h"
#include "basics/ProgressFraction.h"
#include "basics/SafeWrite.h"
#include "basics/StreamReporter.h"
#include "runner/ConversionSummary.h"
#include "runner/Conversions.h"

#include "drawing/DxfText.h"
#include "localisation/Halvern.h"
#include "localisation/MessageNumbers.h"
#include "localisation/Messages.h"
#include "localisation/TextEncoding.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrelo {

std::string usageText() {
    return "Usage: ostrelo [options] [convert1|convert2|convert3|prepare INPUT.dxf OUTPUT.dxf [numbers]]\n"
           "\n"
           "Without arguments Ostrelo opens its window.\n"
           "Options may stand anywhere among the arguments, before or after the conversion, its files and\n"
           "its numbers, which keep their order. -- ends the options: every argument after it is a file\n"
           "name or a number, also one that starts with - (ostrelo convert1 -- --exact.dxf out.dxf).\n"
           "\n"
           "  convert1 IN OUT [AbweichEd [TestEd [Test2Ed]]]\n"
           "      replace runs of short polyline segments that lie on one circle by arc segments;\n"
           "      AbweichEd: largest deviation between segment and arc (default 0.1),\n"
           "      TestEd: test places on the arc (default 100), Test2Ed: on each segment (default 100)\n"
           "  --exact\n"
           "      convert1 uses the exact arc test: every point of a written arc or line lies within\n"
           "      AbweichEd of the segments it replaces and the other way round; runs of two or more\n"
           "      segments, straight runs become one line, closed circles two arcs; TestEd and Test2Ed\n"
           "      are not used; refused with convert2 and convert3\n"
           "  --arcs-as=bulge, --arcs-as=entities\n"
           "      how convert1 writes each polyline it changed: with arc segments as bulges (the\n"
           "      default), or as LINE and ARC entities, one per segment, on the polyline's layer with\n"
           "      its colour and line type, for readers that ignore bulges; prepare writes each outline\n"
           "      it makes so too; refused with convert2 and convert3\n"
           "  --circles\n"
           "      convert1 writes a closed polyline that lies within AbweichEd of one circle, and that\n"
           "      circle within AbweichEd of it, as one CIRCLE entity, and prepare each such outline it\n"
           "      makes; refused with convert2 and convert3\n"
           "  --curves\n"
           "      convert1 also replaces every 2D SPLINE and ELLIPSE by a polyline of arcs and lines,\n"
           "      each proved within AbweichEd of the curve both ways; curves out of the plane, with\n"
           "      invalid data or without a proof stay as they are; refused with convert2 and convert3\n"
           "  --smooth, --corner=DEG\n"
           "      convert1 writes every 2D polyline of straight segments (and with --curves every\n"
           "      curve) as arcs and lines that meet with one tangent where it is smooth, within\n"
           "      AbweichEd both ways; corners that turn by more than DEG degrees (default 10) are\n"
           "      kept; with --circles or --arcs-as=entities only the curves (the polylines take\n"
           "      those forms), refused there without --curves\n"
           "  --svg FILE, --svg=FILE\n"
           "      convert1 also writes an SVG picture of the drawing's polylines, before in thin grey,\n"
           "      each replaced run as the arc (or line) written in its place in red, each kept vertex\n"
           "      as a blue dot, with the summary line as its title; FILE may be - for standard output,\n"
           "      but not the input or the output; refused with convert2 and convert3\n"
           "  --jobs=N\n"
           "      convert1 converts stretches of the drawing on N threads side by side (default: one\n"
           "      per core); the output is the same for every N\n"
           "  convert2 IN OUT [AbweichLinEd]\n"
           "      chain LINE entities that follow each other head to tail into polylines;\n"
           "      AbweichLinEd: end-point tolerance (default 0.01)\n"
           "  convert3 IN OUT [AbweichLinEd]\n"
           "      append polylines whose start meets another polyline's end to that polyline;\n"
           "      polylines of fewer than two vertices are left out\n"
           "  prepare IN OUT [AbweichEd [AbweichLinEd]]\n"
           "      in one run: remove LINE, ARC and polyline segments drawn twice, chain LINEs, ARCs\n"
           "      and open 2D polylines in either direction where their ends meet within AbweichLinEd\n"
           "      (same layer and plane; at a junction the piece that turns least), close chains\n"
           "      whose ends meet, fit arcs within AbweichEd by the exact test, and write each\n"
           "      outline as one polyline (with --arcs-as=entities as LINEs and ARCs, with --circles\n"
           "      an outline on one circle as a CIRCLE); the summary counts the open ends left\n"
           "  --sampling, --no-dedupe, --no-close, --no-fit\n"
           "      with prepare: the sampling arc test (TestEd, Test2Ed at 100), or a step left out\n"
           "  -v, --verbose\n"
           "      with prepare: one line per open end with its coordinates after the summary;\n"
           "      --svg FILE draws the outlines and rings each open end\n"
           "\n"
           "  convert1|convert2|convert3|prepare -o DIR INPUT... [numbers]\n"
           "      many drawings at once: each INPUT is a file or a folder searched for *.dxf (any\n"
           "      letter case); each output goes to DIR under its path relative to the folder given,\n"
           "      named with the conversion's suffix (part-arcs.dxf, part-polylines.dxf,\n"
           "      part-joined.dxf, part-prepared.dxf); files are converted side by side, each exactly\n"
           "      as a single run would convert it (with the same options and numbers);\n"
           "      a failure is reported and the rest go on\n"
           "  -o DIR, --output-dir=DIR   the output folder (made when missing)\n"
           "  -r, --recursive            search the folders' subfolders too\n"
           "  --suffix=TEXT              put TEXT before .dxf instead of the conversion's suffix\n"
           "  --force                    convert also where the output is newer than its input and\n"
           "                             was made with the same settings (DIR/.ostrelo-batch says so)\n"
           "  --report=FILE              one JSON object per file as it finishes (- for standard\n"
           "                             output), then {\"summary\": ...}\n"
           "  --report-format=csv        the report as CSV with a header row instead\n"
           "  --jobs=N                   threads in all, divided between files and stretches\n"
           "  --                         what follows are inputs, also names that start with -\n"
           "\n"
           "  -q, --quiet\n"
           "      do not say what the conversion did (one line on standard output, or on standard\n"
           "      error when OUTPUT is -)\n"
           "\n"
           "Numbers use the point as decimal separator; a number that cannot be read is ignored.\n"
           "IN may be - for standard input, OUT - for standard output.\n"
           "The input is never changed; the output is written whole or not at all (a pipe or\n"
           "device named as OUT is written straight through).\n"
           "What a conversion did goes to standard output as one line (to standard error when OUT is\n"
           "standard output); a conversion that takes a while shows its progress on standard error\n"
           "when that is a terminal.\n"
           "\n"
           "Exit codes: 0 converted (a batch: every file converted or skipped), 1 the conversion\n"
           "failed, found nothing or its picture could not be written (a batch: any file did)\n"
           "(the reason is on standard error; a written output stays), 2 the arguments name no\n"
           "conversion or one that cannot run, or an option that does not read (the reason is on\n"
           "standard error before this text).\n"
           "  --help     show this text\n"
           "  --version  show the version\n";
}

bool wantsCommandLineOnly(const std::vector<std::string>& given) {
    const SplitArguments split = splitArguments(given);
    if (split.help || split.version)
        return true;
    if (isBatchCommand(given))
        return true;
    ConversionSettings scratch;
    std::string problem;
    // Arguments that name a conversion that cannot run are the command line's to refuse.
    return parseConversionCommand(given, scratch, &problem).has_value() || !problem.empty();
}

namespace {

// The conversion's progress on a terminal: message 7 and the part done, on one line that is written
// over and cleared at the end. Nothing until the work has taken `display.after`.
class TerminalProgress : public Progress {
  public:
    TerminalProgress(std::ostream& err, ConversionKind kind, const ProgressDisplay& display)
        : m_err(err), m_fraction(kind), m_display(display), m_start(std::chrono::steady_clock::now()) {}

    void advance(std::uint64_t done, std::uint64_t total) override {
        const double fraction = m_fraction.advance(done, total);
        if (!m_display.onTerminal || std::chrono::steady_clock::now() - m_start < m_display.after)
            return;
        const int percent = static_cast<int>(fraction * 100);
        if (percent == m_shownPercent)
            return;
        m_shownPercent = percent;
        const std::string line = messageUtf8(message::ConversionStarts) + ' ' + std::to_string(percent) + '%';
        m_err << '\r' << line << std::flush;
        m_width = std::max(m_width, line.size());
    }
    bool cancelled() const override { return false; }

    // Clears the line, so that what follows starts on a clean one.
    void finish() {
        if (m_width > 0)
            m_err << '\r' << std::string(m_width, ' ') << '\r' << std::flush;
        m_width = 0;
    }

  private:
    std::ostream& m_err;
    ProgressFraction m_fraction;
    ProgressDisplay m_display;
    std::chrono::steady_clock::time_point m_start;
    int m_shownPercent = -1;
    std::size_t m_width = 0;
};

// Whether the drawing goes to standard output: "-", or a name for the file standard output is
// (/dev/stdout, a pipe or terminal reached by another name).
bool writesToStandardOutput(const std::string& output) {
    if (output == "-")
        return true;
    struct stat named {};
    struct stat standardOutput {};
    return stat(output.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &standardOutput) == 0 &&
           named.st_dev == standardOutput.st_dev && named.st_ino == standardOutput.st_ino;
}

// Whether two names given on the command line name the same file: one file (also through a link), the
// same path before the file exists, or standard output twice.
bool namesSameFile(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-")
        return a == b;
    if (sameFile(a, b))
        return true;
    std::error_code error;
    const std::filesystem::path fullA = std::filesystem::weakly_canonical(a, error);
    if (error)
        return false;
    const std::filesystem::path fullB = std::filesystem::weakly_canonical(b, error);
    return !error && fullA == fullB;
}

} // namespace

int RunCommandLine(const std::vector<std::string>& given,
                   std::ostream& out,
                   std::ostream& err,
                   const ProgressDisplay& display) {
    const SplitArguments split = splitArguments(given);
    if (!split.help && !split.version && isBatchCommand(given))
        return runBatchCommandLine(given, out, err, display);
    const bool quiet = split.quiet;
    if (split.help) {
        out << usageText();
        return exitcode::Success;
    }
    if (split.version) {
        out << "ostrelo " << OSTRELO_VERSION << '\n';
        return exitcode::Success;
    }
    ConversionSettings settings;
    std::string problem;
    std::optional<ConversionRequest> request = parseConversionCommand(given, settings, &problem);
    if (!request) {
        if (!problem.empty())
            err << "ostrelo: " << problem << "\n\n";
        err << usageText();
        return exitcode::Usage;
    }
    // Failures go to the error stream as one line each, in the language of the options, as in the window.
    StreamReporter reporter(err, &messageUtf8, &reasonText);
    const ArrayReporterScope arrayReporter(reporter);
    startMessages(programFolder(), reporter);
    const std::string& pictureFile = request->pictureFile;
    const bool drawsPicture = !pictureFile.empty();
    // The picture would replace the drawing it shows, or the output just written.
    if (drawsPicture &&
        (namesSameFile(pictureFile, request->inputFile) || namesSameFile(pictureFile, request->outputFile))) {
        reporter.failure(message::SameFile, pictureFile);
        return exitcode::ConversionFailed;
    }
    TerminalProgress progress(err, request->kind, display);
    std::string picture;
    const std::optional<ConversionFigures> figures = runConversion(request->kind,
                                                                   request->inputFile,
                                                                   request->outputFile,
                                                                   settings,
                                                                   reporter,
                                                                   progress,
                                                                   drawsPicture ? &picture : nullptr);
    progress.finish();
    // The summary keeps out of a drawing or a picture that goes to standard output.
    if (figures && !quiet)
        (writesToStandardOutput(request->outputFile) || (drawsPicture && writesToStandardOutput(pictureFile))
             ? err
             : out)
            << messageUtf8(message::ConversionFinished) << ' '
            << toUtf8(conversionSummary(request->kind, *figures, settings)) << '\n';
    if (figures && !quiet && request->verbose)
        for (const auto& end : figures->openEnds)
            (writesToStandardOutput(request->outputFile) ||
                     (drawsPicture && writesToStandardOutput(pictureFile))
                 ? err
                 : out)
                << toUtf8(openEndText(end[0], end[1])) << '\n';
    bool done = figures.has_value();
    // The picture comes after the drawing; one that cannot be written leaves the drawing as written.
    if (done && drawsPicture) {
        FailureReason reason;
        if (!writeWholeFile(pictureFile, picture, &reason)) {
            if (!reason)
                reporter.failure(message::PictureCannotBeCreated, pictureFile);
            else
                reporter.failureBecause(message::PictureCannotBeCreated, pictureFile, reason);
            done = false;
        }
    }
    return done ? exitcode::Success : exitcode::ConversionFailed;
}

// No window exists yet, so what the table has to say goes to the error stream as well.
int explainMissingDisplay(const std::filesystem::path& progpath, std::ostream& err) {
    StreamReporter reporter(err, &messageUtf8, &reasonText);
    const ArrayReporterScope arrayReporter(reporter);
    startMessages(progpath, reporter);
    err << messageUtf8(message::NeedsDisplay) << '\n';
    return exitcode::Usage;
}

bool hasDisplay() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

} // namespace ostrelo
