// SPDX-License-Identifier: Apache-2.0
// The ostrelo program's start without a display: a clear word on how to convert instead of a window.
#include "GuiTestSupport.h"

#include "cli/CommandLine.h"

#include <QProcess>
#include <QTest>

#include <sstream>

using namespace ostrelo;
using namespace ostrelo::test;

namespace {

// The exit code means something only after a normal exit, so the test compares the status first.
struct Run {
    int exitCode;
    QProcess::ExitStatus status;
    QString out;
    QString err;
};

// Starts a copy of the program (with the shipped translate.dat beside it) without any display and
// without arguments.
Run startWithoutDisplay(const TestProgram& program) {
    const QString executable = program.programFile(QStringLiteral("ostrelo"));
    QFile::copy(QStringLiteral(OSTRELO_EXECUTABLE), executable);
    // The copy has to be executable for the process to start.
    QFile::setPermissions(executable, QFile::permissions(QStringLiteral(OSTRELO_EXECUTABLE)));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The first two name a display. QT_QPA_PLATFORM could choose a platform such as offscreen,
    // with which Qt starts without one, and the case under test would not arise.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(variable));
    // Keeps settings looked up there apart from those of the user who runs the tests.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), program.configFolder.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(program.programFolder.path());
    process.start(executable, QStringList());
    // The exit code and both streams are read after the end, when they are complete.
    process.waitForFinished(60000);
    return {process.exitCode(),
            process.exitStatus(),
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Both tests compare the whole text, line end included, so a change of wording in the program has
// to be repeated here.
const QString englishNoDisplay = QStringLiteral(
    "Ostrelo needs a display for its window. Without a display it converts from the command line: ostrelo "
    "convert1|convert2|convert3 INPUT OUTPUT [numbers]\n");

} // namespace

// The notice is tested at two levels: once through the real process, and per language by calling
// explainMissingDisplay directly, which needs no process.
class TestStartup : public QObject {
    Q_OBJECT

  private slots:
    void withoutDisplayTheProgramSaysHowToConvert();
    void noDisplayNoticeIsInTheStoredLanguage_data();
    void noDisplayNoticeIsInTheStoredLanguage();
};

// The one test that starts the program itself: main has to find that there is no display before Qt
// would abort.
void TestStartup::withoutDisplayTheProgramSaysHowToConvert() {
    TestProgram program(true);
    const Run run = startWithoutDisplay(program);
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, englishNoDisplay);
    // The notice belongs on standard error alone; standard output stays empty.
    QCOMPARE(run.out, QString());
}

void TestStartup::noDisplayNoticeIsInTheStoredLanguage_data() {
    // The optional keeps "nothing stored" apart from a stored number, which a plain integer could
    // not do.
    QTest::addColumn<std::optional<qint32>>("stored");
    QTest::addColumn<QString>("said");
    const QString french = QStringLiteral("Ostrelo a besoin d'un écran pour sa fenêtre. Sans écran, il "
                                          "convertit depuis la ligne de commande\u00a0: "
                                          "ostrelo convert1|convert2|convert3 ENTRÉE SORTIE [nombres]\n");
    QTest::newRow("nothing stored") << std::optional<qint32>() << englishNoDisplay;
    // Language 2 is French, the same number as the French column of the translation table.
    QTest::newRow("French stored") << std::optional<qint32>(2) << french;
}

void TestStartup::noDisplayNoticeIsInTheStoredLanguage() {
    QFETCH(std::optional<qint32>, stored);
    QFETCH(QString, said);
    TestProgram program(true, stored);
    std::ostringstream err;
    // The function writes to the stream it is given, so the text can be compared without starting
    // a program.
    QCOMPARE(explainMissingDisplay(program.programFolder.path().toStdString(), err), exitcode::Usage);
    QCOMPARE(QString::fromStdString(err.str()), said);
}

QTEST_MAIN(TestStartup)
#include "TestStartup.moc"
