// The command line: runs one conversion and reports failures on standard error.
#include "CommandLine.h"

#include "app/CommandLineArguments.h"
#include "app/Conversions.h"
#include "app/Options.h"
#include "app/ProgramFolder.h"
#include "localisation/Halvern.h"
#include "localisation/Messages.h"
#include "localisation/TextEncoding.h"
#include "localisation/translateunit.h"

#include <cstdio>
#include <iostream>

namespace ostrelo {

namespace {

// Failures go to standard error as one line: the message in the chosen language, a blank, the file name.
class StderrReporter : public Reporter {
  public:
    void failure(int message, const std::string& fileName) override {
        std::cerr << messageText(message);
        if (!fileName.empty())
            std::cerr << ' ' << fileName;
        std::cerr << '\n';
    }
    void notice(int message, int caption) override {
        std::cerr << messageText(caption) << ": " << messageText(message) << '\n';
    }
    void failureText(const std::string& text) override { std::cerr << text << '\n'; }

  private:
    static std::string messageText(int message) {
        std::u16string text;
        Msg(message, text);
        return toUtf8(text);
    }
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

int RunCommandLine(const std::vector<std::string>& arguments) {
    if (!arguments.empty() && arguments[0] == "--help") {
        std::cout << usageText();
        return exitcode::Success;
    }
    if (!arguments.empty() && arguments[0] == "--version") {
        std::cout << "ostrelo " << OSTRELO_VERSION << '\n';
        return exitcode::Success;
    }
    ConversionSettings settings;
    std::optional<ConversionRequest> request = parseConversionCommand(arguments, settings);
    if (!request) {
        std::cerr << usageText();
        return exitcode::Usage;
    }
    StderrReporter reporter;
    prepareMessages(reporter);
    bool converted = false;
    switch (request->kind) {
    case ConversionKind::Arcs:
        converted = Convert(settings, request->inputFile, request->outputFile, reporter);
        break;
    case ConversionKind::LinesToPolylines:
        converted = convert2(settings, request->inputFile, request->outputFile, reporter);
        break;
    case ConversionKind::JoinPolylines:
        converted = convert3(settings, request->inputFile, request->outputFile, reporter);
        break;
    }
    setArrayReporter(nullptr);
    return converted ? exitcode::Success : exitcode::ConversionFailed;
}

} // namespace ostrelo
