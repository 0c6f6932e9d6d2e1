#include "Version.h"

#include <QProcess>
#include <QtTest>

namespace {

constexpr int ProgramTimeout = 60000;

struct Answer {
    int exitCode = -1;
    QString output;
};

bool ask(const QString& program, const QString& option, Answer* answer) {
    QProcess process;
    process.start(program, {option});
    if (!process.waitForFinished(ProgramTimeout) || process.exitStatus() != QProcess::NormalExit)
        return false;
    answer->exitCode = process.exitCode();
    answer->output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return true;
}

void addPrograms() {
    QTest::addColumn<QString>("program");
    QTest::newRow("viewer") << QString(KELVRA_VIEWER_PROGRAM);
    QTest::newRow("board program") << QString(KELVRA_BOARD_SIMULATOR_PROGRAM);
}

void addEveryProgram() {
    addPrograms();
    QTest::newRow("command line") << QString(KELVRA_CLI_PROGRAM);
}

} // namespace

// What the programs answer on their command line before they do anything else: a packaged
// program is asked for its version and its options by people and by scripts alike.
class ProgramOptionsTest : public QObject {
    Q_OBJECT

private slots:
    void versionIsTheViewersVersion_data();
    void versionIsTheViewersVersion();
    void helpListsEveryOption_data();
    void helpListsEveryOption();
    void viewerTakesASetup();
};

void ProgramOptionsTest::versionIsTheViewersVersion_data() {
    addEveryProgram();
}

// The programs come from one source and one package, so they report one version: the one in
// the main window's title.
void ProgramOptionsTest::versionIsTheViewersVersion() {
    QFETCH(QString, program);
    for (const char* option : {"--version", "-v"}) {
        Answer answer;
        QVERIFY2(ask(program, option, &answer), option);
        QCOMPARE(answer.exitCode, 0);
        const QString version = QString("%1.%2").arg(Version::Major).arg(Version::Minor);
        QVERIFY2(answer.output.trimmed().endsWith(' ' + version), qPrintable(answer.output));
    }
}

void ProgramOptionsTest::helpListsEveryOption_data() {
    addPrograms();
}

void ProgramOptionsTest::helpListsEveryOption() {
    QFETCH(QString, program);
    Answer answer;
    QVERIFY(ask(program, "--help", &answer));
    QCOMPARE(answer.exitCode, 0);
    for (const char* option : {"--help", "--version", "--link-speed <speed>"})
        QVERIFY2(answer.output.contains(option), qPrintable(answer.output));
}

// The viewer opens a saved setup named on its command line.
void ProgramOptionsTest::viewerTakesASetup() {
    Answer answer;
    QVERIFY(ask(KELVRA_VIEWER_PROGRAM, "--help", &answer));
    QVERIFY2(answer.output.contains("[setup]"), qPrintable(answer.output));
    QVERIFY2(answer.output.contains("saved setup"), qPrintable(answer.output));
}

QTEST_GUILESS_MAIN(ProgramOptionsTest)
#include "tst_programoptions.moc"
