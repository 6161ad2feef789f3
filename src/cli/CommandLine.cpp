// The command line: runs one conversion and reports failures on the error stream it is given.
#include "CommandLine.h"

#include "app/CommandLineArguments.h"
#include "app/Conversions.h"
#include "app/Options.h"
#include "app/ProgramFolder.h"
#include "localisation/Halvern.h"
#include "localisation/MessageNumbers.h"
#include "localisation/Messages.h"
#include "localisation/TextEncoding.h"
#include "localisation/translateunit.h"

#include <ostream>

namespace ostrelo {

namespace {

// Failures go to the error stream as one line: the message in the chosen language, a blank, the file name.
class StreamReporter : public Reporter {
  public:
    explicit StreamReporter(std::ostream& stream) : m_stream(stream) {}
    void failure(int message, const std::string& fileName) override {
        m_stream << messageText(message);
        if (!fileName.empty())
            m_stream << ' ' << fileName;
        m_stream << '\n';
    }
    void notice(int message, int caption) override {
        m_stream << messageText(caption) << ": " << messageText(message) << '\n';
    }
    void failureText(const std::string& text) override { m_stream << text << '\n'; }

  private:
    static std::string messageText(int message) {
        std::u16string text;
        Msg(message, text);
        return toUtf8(text);
    }

    std::ostream& m_stream;
};

// The messages come from the translation table in the language of the options, as in the window.
void prepareMessages(Reporter& reporter) {
    setArrayReporter(&reporter);
    const std::filesystem::path progpath = programFolder();
    initProgramTranslation(progpath, reporter);
    language = 1;
    RegisterMessages();
    language = LoadOptions(progpath);
}

} // namespace

std::string usageText() {
    return "Usage: ostrelo [convert1|convert2|convert3 INPUT.dxf OUTPUT.dxf [numbers]]\n"
           "\n"
           "Without arguments Ostrelo opens its window.\n"
           "\n"
           "  convert1 IN OUT [AbweichEd [TestEd [Test2Ed]]]\n"
           "      replace runs of short polyline segments that lie on one circle by arc segments;\n"
           "      AbweichEd: largest deviation between segment and arc (default 0.1),\n"
           "      TestEd: test places on the arc (default 100), Test2Ed: on each segment (default 100)\n"
           "  convert2 IN OUT [AbweichLinEd]\n"
           "      chain LINE entities that follow each other head to tail into polylines;\n"
           "      AbweichLinEd: end-point tolerance (default 0.01)\n"
           "  convert3 IN OUT [AbweichLinEd]\n"
           "      append polylines whose start meets another polyline's end to that polyline\n"
           "\n"
           "Numbers use the point as decimal separator; a number that cannot be read is ignored.\n"
           "The input is never changed; the output is written whole or not at all.\n"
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
    StreamReporter reporter(err);
    prepareMessages(reporter);
    NoProgress progress;
    const bool converted =
        runConversion(request->kind, request->inputFile, request->outputFile, settings, reporter, progress)
            .has_value();
    setArrayReporter(nullptr);
    return converted ? exitcode::Success : exitcode::ConversionFailed;
}

// No window exists yet, so what the table has to say goes to the error stream as well.
int explainMissingDisplay(const std::filesystem::path& progpath, std::ostream& err) {
    StreamReporter reporter(err);
    Reporter* previous = setArrayReporter(&reporter);
    initProgramTranslation(progpath, reporter);
    language = LoadOptions(progpath);
    std::u16string text;
    Msg(message::NeedsDisplay, text);
    err << toUtf8(text) << '\n';
    setArrayReporter(previous);
    return exitcode::Usage;
}

} // namespace ostrelo
