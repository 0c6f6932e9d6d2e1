/*
 * Checks the choice of a link speed at three levels: the choosing function called directly, a
 * simulated board opened inside this process, and two real programs started as child processes.
 * The tests in this process change its environment through a scoped guard, because the variable is
 * global and would otherwise carry over into the next row. The child process test builds an
 * environment for the child and leaves this one alone. Throughout, a null byte array stands for a
 * variable that is not set, while an empty one is a value like others.
 */
#include "LinkSpeedSetting.h"
#include "SimulatedBoardDevice.h"
#include "SimulatedBoardSource.h"
#include "TestStep.h"

#include <QCommandLineParser>
#include <QProcess>
#include <QtTest>

namespace {

// In milliseconds. It is only an upper limit: a program that ends sooner is not waited for any
// longer.
constexpr int ProgramTimeout = 20000;

// Sets the link speed variable, or removes it for a null value, until the end of the scope.
class LinkSpeedEnvironment {
public:
    // The initializers run before the body, so the old value and whether there was one are both
    // taken before set() changes the variable.
    explicit LinkSpeedEnvironment(const QByteArray& value)
        : saved(qgetenv(LinkSpeedSetting::EnvironmentVariable)),
          wasSet(qEnvironmentVariableIsSet(LinkSpeedSetting::EnvironmentVariable)) {
        set(value);
    }
    // qgetenv() alone does not reliably tell an unset variable from an empty one, so wasSet
    // decides whether to restore the value or to remove the variable again.
    ~LinkSpeedEnvironment() { set(wasSet ? saved : QByteArray()); }
    // A copy would restore the variable a second time when it is destroyed, possibly over a newer
    // value.
    LinkSpeedEnvironment(const LinkSpeedEnvironment&) = delete;
    LinkSpeedEnvironment& operator=(const LinkSpeedEnvironment&) = delete;

private:
    static void set(const QByteArray& value) {
        // The test is isNull(), not isEmpty(): QByteArray("") is empty but not null and has to
        // reach qputenv().
        if (value.isNull())
            qunsetenv(LinkSpeedSetting::EnvironmentVariable);
        else
            qputenv(LinkSpeedSetting::EnvironmentVariable, value);
    }

    QByteArray saved;
    bool wasSet;
};

// parse() takes the first entry as the program's name and skips it, hence the extra "program".
// Unlike process(), it returns false on a bad option instead of ending the test program. A failed
// QVERIFY returns from this function only, not from the test that called it.
void parseArguments(QCommandLineParser& parser, const QStringList& arguments) {
    parser.addOption(LinkSpeedSetting::option());
    QVERIFY(parser.parse(QStringList{"program"} + arguments));
}

} // namespace

// Data columns hold their values in QVariant, which has to know the type.
Q_DECLARE_METATYPE(LinkSpeed)

// The simulated board's link speed, chosen on the command line or in the environment, by the
// viewer and by the program that serves the board on a pseudo-terminal.
class TestLinkSpeedSetting : public QObject {
    Q_OBJECT

private slots:
    void optionOrEnvironmentChooses_data();
    void optionOrEnvironmentChooses();
    void unknownNamesAreRefused_data();
    void unknownNamesAreRefused();
    void simulatedBoardEntryOpensAtItsSpeed_data();
    void simulatedBoardEntryOpensAtItsSpeed();
    void programsRefuseAnUnknownSpeed_data();
    void programsRefuseAnUnknownSpeed();
};

void TestLinkSpeedSetting::optionOrEnvironmentChooses_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<LinkSpeed>("speed");

    QTest::newRow("neither: full speed") << QStringList() << QByteArray() << LinkSpeed::Full;
    // An empty variable counts as not set, whereas an empty option is refused in the test of
    // unknown names.
    QTest::newRow("empty variable: full speed")
        << QStringList() << QByteArray("") << LinkSpeed::Full;
    QTest::newRow("variable high") << QStringList() << QByteArray("high") << LinkSpeed::High;
    QTest::newRow("variable in capitals")
        << QStringList() << QByteArray("UNPACED") << LinkSpeed::Unpaced;
    QTest::newRow("option high") << QStringList{"--link-speed", "high"} << QByteArray()
                                 << LinkSpeed::High;
    QTest::newRow("option with an equals sign")
        << QStringList{"--link-speed=unpaced"} << QByteArray() << LinkSpeed::Unpaced;
    // The option wins even when it names the default: "full" against a variable of "high" gives
    // full speed.
    QTest::newRow("option before the variable")
        << QStringList{"--link-speed", "full"} << QByteArray("high") << LinkSpeed::Full;
}

void TestLinkSpeedSetting::optionOrEnvironmentChooses() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, environment);
    QFETCH(LinkSpeed, speed);
    LinkSpeedEnvironment variable(environment);
    QCommandLineParser parser;
    STEP(parseArguments(parser, arguments));

    // Starts at a speed other than the expected one, so a choose() that reports success without
    // writing the result fails the comparison.
    LinkSpeed chosen = LinkSpeed::Unpaced == speed ? LinkSpeed::Full : LinkSpeed::Unpaced;
    QString error;
    QVERIFY2(LinkSpeedSetting::choose(parser, &chosen, &error), qPrintable(error));
    QCOMPARE(chosen, speed);
    // nameOf() has to give a name that fromName() accepts and turns back into the same speed.
    QVERIFY(LinkSpeedSetting::fromName(LinkSpeedSetting::nameOf(speed), &chosen));
    QCOMPARE(chosen, speed);
}

void TestLinkSpeedSetting::unknownNamesAreRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("message");

    QTest::newRow("option")
        << QStringList{"--link-speed", "fast"} << QByteArray()
        << QString("Unknown link speed \"fast\" in --link-speed: use full, high or unpaced.");
    // The variable holds a valid name here, but a bad option is an error and does not fall back to
    // the variable.
    QTest::newRow("empty option")
        << QStringList{"--link-speed="} << QByteArray("high")
        << QString("Unknown link speed \"\" in --link-speed: use full, high or unpaced.");
    QTest::newRow("variable")
        << QStringList() << QByteArray("warp")
        << QString("Unknown link speed \"warp\" in KELVRA_LINK_SPEED: use full, high or unpaced.");
}

void TestLinkSpeedSetting::unknownNamesAreRefused() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, environment);
    QFETCH(QString, message);
    LinkSpeedEnvironment variable(environment);
    QCommandLineParser parser;
    STEP(parseArguments(parser, arguments));

    // Set to a known value so that the last comparison can show that a refused choice leaves the
    // caller's speed as it was.
    LinkSpeed chosen = LinkSpeed::High;
    QString error;
    QVERIFY(!LinkSpeedSetting::choose(parser, &chosen, &error));
    QCOMPARE(error, message);
    QCOMPARE(chosen, LinkSpeed::High);
}

void TestLinkSpeedSetting::simulatedBoardEntryOpensAtItsSpeed_data() {
    QTest::addColumn<LinkSpeed>("speed");
    QTest::addColumn<QByteArray>("environment");

    QTest::newRow("full") << LinkSpeed::Full << QByteArray();
    QTest::newRow("high") << LinkSpeed::High << QByteArray();
    QTest::newRow("unpaced") << LinkSpeed::Unpaced << QByteArray();
    // The programs read the environment when they start; the entry keeps the speed it was given.
    QTest::newRow("high, the environment naming another")
        << LinkSpeed::High << QByteArray("unpaced");
    QTest::newRow("full, the environment naming another") << LinkSpeed::Full << QByteArray("high");
}

void TestLinkSpeedSetting::simulatedBoardEntryOpensAtItsSpeed() {
    QFETCH(LinkSpeed, speed);
    QFETCH(QByteArray, environment);
    // Declared before the source, so the variable is already in place when the source is built and
    // stays until the source is gone.
    LinkSpeedEnvironment variable(environment);
    SimulatedBoardSource source(speed);

    // The second round shows that the source keeps its speed for later connections. The first
    // opening goes out of scope before the next open().
    for (int connection = 0; connection < 2; ++connection) {
        const PortOpening opening = source.open(source.portNames().value(0));
        // The cast gives null for a device of another type and for no device at all, so the check
        // below also catches a port that did not open.
        const auto* board = qobject_cast<const SimulatedBoardDevice*>(opening.device.get());
        QVERIFY(board);
        QCOMPARE(board->linkSpeed(), speed);
    }
}

void TestLinkSpeedSetting::programsRefuseAnUnknownSpeed_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("message");

    const QString board = KELVRA_BOARD_SIMULATOR_PROGRAM;
    const QString viewer = KELVRA_VIEWER_PROGRAM;
    QTest::newRow("board program, option")
        << board << QStringList{"--link-speed", "fast"} << QByteArray()
        << QString("Unknown link speed \"fast\" in --link-speed");
    QTest::newRow("board program, variable")
        << board << QStringList() << QByteArray("warp")
        << QString("Unknown link speed \"warp\" in KELVRA_LINK_SPEED");
    QTest::newRow("viewer, option") << viewer << QStringList{"--link-speed=slow"} << QByteArray()
                                    << QString("Unknown link speed \"slow\" in --link-speed");
    QTest::newRow("viewer, variable")
        << viewer << QStringList() << QByteArray("turbo")
        << QString("Unknown link speed \"turbo\" in KELVRA_LINK_SPEED");
}

void TestLinkSpeedSetting::programsRefuseAnUnknownSpeed() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, environment);
    QFETCH(QString, message);
    QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
    // Removed first, so that a value set in the shell running the tests cannot decide the rows
    // that expect no variable.
    processEnvironment.remove(LinkSpeedSetting::EnvironmentVariable);
    if (!environment.isNull())
        processEnvironment.insert(LinkSpeedSetting::EnvironmentVariable, environment);
    QProcess process;
    process.setProcessEnvironment(processEnvironment);

    process.start(program, arguments);
    // False if the program did not start as well as if it is still running after the limit, as a
    // program that accepted the speed could be.
    QVERIFY(process.waitForFinished(ProgramTimeout));
    // Checked before the exit code, which means something only after a normal exit.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    // The message need only be contained, as the rows leave out the list of valid names that
    // follows it.
    QVERIFY2(errors.contains(message), qPrintable(errors));
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestLinkSpeedSetting)
#include "tst_linkspeedsetting.moc"
