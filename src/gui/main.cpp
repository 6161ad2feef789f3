// The ostrelo program: a conversion named on the command line runs without any window; otherwise the
// main window opens.
#include "app/Options.h"
#include "app/ProgramFolder.h"
#include "app/Reporter.h"
#include "cli/CommandLine.h"
#include "gui/app/AboutBoxUnit.h"
#include "gui/app/MainUnit.h"
#include "gui/localisation/TranslateFUnit.h"
#include "localisation/Halvern.h"
#include "localisation/MessageNumbers.h"
#include "localisation/Messages.h"
#include "localisation/TextEncoding.h"
#include "localisation/translateunit.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Where the windows would appear. QT_QPA_PLATFORM names one explicitly (offscreen, vnc, ...).
bool hasDisplay() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

// Before any window exists, what the table has to say goes to standard error.
class StandardErrorReporter : public ostrelo::Reporter {
  public:
    void failure(int message, const std::string& fileName) override {
        std::u16string text;
        ostrelo::Msg(message, text);
        std::cerr << ostrelo::toUtf8(text) << (fileName.empty() ? "" : " ") << fileName << '\n';
    }
    void notice(int message, int) override { failure(message, {}); }
    void failureText(const std::string& text) override { std::cerr << text << '\n'; }
};

// Without a display Qt would abort; the user learns instead, in the stored language, how to convert
// from the command line.
int explainMissingDisplay() {
    const std::filesystem::path progpath = ostrelo::programFolder();
    StandardErrorReporter reporter;
    ostrelo::setArrayReporter(&reporter);
    ostrelo::initProgramTranslation(progpath, reporter);
    ostrelo::language = ostrelo::LoadOptions(progpath);
    std::u16string text;
    ostrelo::Msg(ostrelo::message::NeedsDisplay, text);
    std::cerr << ostrelo::toUtf8(text) << '\n';
    return ostrelo::exitcode::Usage;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (ostrelo::wantsCommandLineOnly(arguments))
        return ostrelo::RunCommandLine(arguments);
    if (!hasDisplay())
        return explainMissingDisplay();

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrelo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ostrelo"));
    QApplication::setApplicationVersion(QStringLiteral(OSTRELO_VERSION));

    ostrelo::TMainForm mainForm;
    ostrelo::TAboutBox aboutBox;
    ostrelo::TTranslateForm translateForm;
    mainForm.setForms(&aboutBox, &translateForm);
    mainForm.show();
    return QApplication::exec();
}
