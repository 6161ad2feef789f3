// SPDX-License-Identifier: Apache-2.0
// The window program, ostrelo-gui, which the ostrelo command starts when no conversion is named. Run
// directly with a conversion on its command line, it converts without any window as ostrelo does.
#include "basics/ProgramFolder.h"

#include "cli/CommandLine.h"
#include "gui/app/AboutBoxUnit.h"
#include "gui/app/MainUnit.h"
#include "gui/localisation/TranslateFUnit.h"

#include <QApplication>

#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (ostrelo::wantsCommandLineOnly(arguments))
        return ostrelo::RunCommandLine(arguments, std::cout, std::cerr, {isatty(STDERR_FILENO) != 0});
    // Without a display Qt would abort; the user learns instead, in the stored language, how to convert
    // from the command line.
    if (!ostrelo::hasDisplay())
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
