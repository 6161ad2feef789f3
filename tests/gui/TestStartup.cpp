// The ostrelo program's start: conversions without any window, and a clear word when there is no display.
#include "GuiTestSupport.h"

#include <QProcess>
#include <QTest>

using namespace ostrelo::test;

namespace {

struct Run {
    int exitCode;
    QProcess::ExitStatus status;
    QString out;
    QString err;
};

// Runs a copy of the program (with the shipped translate.dat beside it) without any display.
Run runWithoutDisplay(const TestProgram& program, const QStringList& arguments) {
    const QString executable = program.programFile(QStringLiteral("ostrelo"));
    if (!QFileInfo::exists(executable)) {
        QFile::copy(QStringLiteral(OSTRELO_EXECUTABLE), executable);
        QFile::setPermissions(executable, QFile::permissions(QStringLiteral(OSTRELO_EXECUTABLE)));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), program.configFolder.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(program.programFolder.path());
    process.start(executable, arguments);
    process.waitForFinished(60000);
    return {process.exitCode(),
            process.exitStatus(),
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

const QString englishNoDisplay = QStringLiteral(
    "Ostrelo needs a display for its window. Without a display it converts from the command line: ostrelo "
    "convert1|convert2|convert3 INPUT OUTPUT [numbers]\n");

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

  private slots:
    void withoutDisplayTheProgramSaysHowToConvert_data();
    void withoutDisplayTheProgramSaysHowToConvert();
    void conversionOnTheCommandLineNeedsNoDisplay();
};

void TestStartup::withoutDisplayTheProgramSaysHowToConvert_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<std::optional<qint32>>("stored");
    QTest::addColumn<QString>("said");
    const QString french = QStringLiteral("Ostrelo a besoin d'un écran pour sa fenêtre. Sans écran, il "
                                          "convertit depuis la ligne de commande\u00a0: "
                                          "ostrelo convert1|convert2|convert3 ENTRÉE SORTIE [nombres]\n");
    // clang-format off
    QTest::newRow("no arguments")              << QStringList()                    << std::optional<qint32>()  << englishNoDisplay;
    QTest::newRow("French stored")             << QStringList()                    << std::optional<qint32>(2) << french;
    QTest::newRow("two arguments only")        << QStringList{"convert1", "a.dxf"} << std::optional<qint32>()  << englishNoDisplay;
    QTest::newRow("command in capitals")       << QStringList{"CONVERT1", "a", "b"} << std::optional<qint32>() << englishNoDisplay;
    // clang-format on
}

void TestStartup::withoutDisplayTheProgramSaysHowToConvert() {
    QFETCH(QStringList, arguments);
    QFETCH(std::optional<qint32>, stored);
    QFETCH(QString, said);
    TestProgram program(true, stored);
    const Run run = runWithoutDisplay(program, arguments);
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, said);
    QCOMPARE(run.out, QString());
}

void TestStartup::conversionOnTheCommandLineNeedsNoDisplay() {
    TestProgram program(true);
    const QString input = program.programFile(QStringLiteral("missing.dxf"));
    const QString output = program.programFile(QStringLiteral("out.dxf"));
    const Run failed = runWithoutDisplay(program, {"convert1", input, output});
    QCOMPARE(failed.status, QProcess::NormalExit);
    QCOMPARE(failed.exitCode, 1);
    QVERIFY(!failed.err.contains(QStringLiteral("display")));
    QVERIFY(!QFileInfo::exists(output));

    const Run version = runWithoutDisplay(program, {"--version"});
    QCOMPARE(version.exitCode, 0);
    QVERIFY(version.out.startsWith(QStringLiteral("ostrelo ")));
}

QTEST_MAIN(TestStartup)
#include "TestStartup.moc"
