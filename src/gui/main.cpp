// The ostrelo program: a conversion named on the command line runs without any window; otherwise the
// main window opens.
#include "app/ProgramFolder.h"
#include "cli/CommandLine.h"
#include "gui/app/AboutBoxUnit.h"
#include "gui/app/MainUnit.h"
#include "gui/localisation/TranslateFUnit.h"

#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>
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

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (ostrelo::wantsCommandLineOnly(arguments))
        return ostrelo::RunCommandLine(arguments, std::cout, std::cerr, {isatty(STDERR_FILENO) != 0});
    // Without a display Qt would abort; the user learns instead, in the stored language, how to convert
    // from the command line.
    if (!hasDisplay())
        return ostrelo::explainMissingDisplay(ostrelo::programFolder(), std::cerr);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrelo"));
    QApplication::setApplicationVersion(QStringLiteral(OSTRELO_VERSION));

    ostrelo::TMainForm mainForm;
    ostrelo::TAboutBox aboutBox;
    ostrelo::TTranslateForm translateForm;
    mainForm.setForms(&aboutBox, &translateForm);
    mainForm.show();
    return QApplication::exec();
}
