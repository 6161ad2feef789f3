// The command line: runs one conversion and reports failures on the error stream it is given.
#include "CommandLine.h"

#include "app/CommandLineArguments.h"
#include "app/Conversions.h"
#include "app/ProgramFolder.h"
#include "app/StreamReporter.h"
#include "localisation/Halvern.h"
#include "localisation/MessageNumbers.h"
#include "localisation/Messages.h"

#include <cstdlib>
#include <ostream>
#include <string>

namespace ostrelo {

std::string usageText() {
    return "Usage: ostrelo [--exact] [--jobs=N] [convert1|convert2|convert3 INPUT.dxf OUTPUT.dxf [numbers] "
           "[--exact] [--jobs=N]]\n"
           "\n"
           "Without arguments Ostrelo opens its window.\n"
           "\n"
           "  convert1 IN OUT [AbweichEd [TestEd [Test2Ed]]]\n"
           "      replace runs of short polyline segments that lie on one circle by arc segments;\n"
           "      AbweichEd: largest deviation between segment and arc (default 0.1),\n"
           "      TestEd: test places on the arc (default 100), Test2Ed: on each segment (default 100)\n"
           "  --exact\n"
           "      before convert1 or after its numbers (which keep their places): the exact arc test;\n"
           "      every point of a written arc or line lies within AbweichEd of the segments it\n"
           "      replaces and the other way round; straight runs become one line, closed circles\n"
           "      two arcs; TestEd and Test2Ed are not used\n"
           "  --jobs=N\n"
           "      where --exact may stand: the arc search uses N threads (default: one per core); the\n"
           "      output is the same for every N\n"
           "  convert2 IN OUT [AbweichLinEd]\n"
           "      chain LINE entities that follow each other head to tail into polylines;\n"
           "      AbweichLinEd: end-point tolerance (default 0.01)\n"
           "  convert3 IN OUT [AbweichLinEd]\n"
           "      append polylines whose start meets another polyline's end to that polyline\n"
           "\n"
           "Numbers use the point as decimal separator; a number that cannot be read is ignored.\n"
           "IN may be - for standard input, OUT - for standard output.\n"
           "The input is never changed; the output is written whole or not at all (a pipe or\n"
           "device named as OUT is written straight through).\n"
           "\n"
           "Exit codes: 0 converted, 1 the conversion failed (the reason is on standard error),\n"
           "2 the arguments name no conversion.\n"
           "  --help     show this text\n"
           "  --version  show the version\n";
}

bool wantsCommandLineOnly(const std::vector<std::string>& arguments) {
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "--version"))
        return true;
    ConversionSettings scratch;
    return parseConversionCommand(arguments, scratch).has_value();
}

int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    if (!arguments.empty() && arguments[0] == "--help") {
        out << usageText();
        return exitcode::Success;
    }
    if (!arguments.empty() && arguments[0] == "--version") {
        out << "ostrelo " << OSTRELO_VERSION << '\n';
        return exitcode::Success;
    }
    ConversionSettings settings;
    std::optional<ConversionRequest> request = parseConversionCommand(arguments, settings);
    if (!request) {
        err << usageText();
        return exitcode::Usage;
    }
    // Failures go to the error stream as one line each, in the language of the options, as in the window.
    StreamReporter reporter(err, &messageUtf8);
    setArrayReporter(&reporter);
    startMessages(programFolder(), reporter);
    NoProgress progress;
    const bool converted =
        runConversion(request->kind, request->inputFile, request->outputFile, settings, reporter, progress)
            .has_value();
    setArrayReporter(nullptr);
    return converted ? exitcode::Success : exitcode::ConversionFailed;
}

// No window exists yet, so what the table has to say goes to the error stream as well.
int explainMissingDisplay(const std::filesystem::path& progpath, std::ostream& err) {
    StreamReporter reporter(err, &messageUtf8);
    Reporter* previous = setArrayReporter(&reporter);
    startMessages(progpath, reporter);
    err << messageUtf8(message::NeedsDisplay) << '\n';
    setArrayReporter(previous);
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
