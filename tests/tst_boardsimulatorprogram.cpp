/*
 * Runs the board program as a child process and talks to it through a serial port, as the viewer
 * does. The program's first output line names the terminal; startProgram() stores that path and
 * openPort() opens it, so they must run in this order. From then on data flows from the port's
 * readyRead signal into a Protocol, which yields the device description and the captures. Cleanup
 * ends the child with a signal and expects a normal exit with code 0, so an orderly shutdown is
 * part of each test that started it.
 */
#include "ChildSignals.h"
#include "DataConverter.h"
#include "DataSet.h"
#include "LinkSpeedSetting.h"
#include "Protocol.h"
#include "TestStep.h"

#include <QProcess>
#include <QSerialPort>
#include <QtTest>

namespace {

constexpr int ReadBufferBytes = 1024;
// In milliseconds; it bounds the launch, the wait for the first output line and the exit.
constexpr int StartTimeout = 10000;
constexpr int ExchangeTimeout = 20000;

} // namespace

// The standalone program serves the simulated board on a pseudo-terminal; the viewer's own
// serial port class and protocol talk to it as to a board on a USB port.
class TestBoardSimulatorProgram : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void servesTheBoardOnAPseudoTerminal_data();
    void servesTheBoardOnAPseudoTerminal();
    void survivesAViewerThatComesAndGoes();

private:
    void startProgram(const QStringList& arguments = {}, const QByteArray& linkSpeed = {});
    void openPort(QSerialPort& port);

    // Shared by the tests, and a QProcess cannot start again while its child runs, so cleanup()
    // has to end it each time.
    QProcess program;
    QString slavePath;
};

// Starts the program with the link speed variable set as given, or removed when empty.
void TestBoardSimulatorProgram::startProgram(const QStringList& arguments,
                                             const QByteArray& linkSpeed) {
    // The rest of the environment is passed on, but a link speed set in the tester's own shell
    // must not alter a row that expects the default.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(LinkSpeedSetting::EnvironmentVariable);
    if (!linkSpeed.isEmpty())
        environment.insert(LinkSpeedSetting::EnvironmentVariable, linkSpeed);
    program.setProcessEnvironment(environment);
    program.start(KELVRA_BOARD_SIMULATOR_PROGRAM, arguments);
    QVERIFY(program.waitForStarted(StartTimeout));
    // A started process need not have its terminal ready; the printed line is the sign to wait
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), StartTimeout);
    slavePath = QString::fromLocal8Bit(program.readLine()).trimmed();
    QVERIFY2(slavePath.startsWith("/dev/"), qPrintable(slavePath));
}

void TestBoardSimulatorProgram::cleanup() {
    // Covers a test that failed before the program was running, where there is nothing to signal.
    if (program.state() == QProcess::NotRunning)
        return;
    QVERIFY2(terminateChild(program), "the board program has no process id to signal");
    QVERIFY(program.waitForFinished(StartTimeout));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void TestBoardSimulatorProgram::openPort(QSerialPort& port) {
    port.setPortName(slavePath);
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    QVERIFY(port.setBaudRate(QSerialPort::Baud115200));
    QVERIFY(port.setDataBits(QSerialPort::Data8));
    QVERIFY(port.setParity(QSerialPort::NoParity));
    QVERIFY(port.setStopBits(QSerialPort::OneStop));
    QVERIFY(port.setFlowControl(QSerialPort::NoFlowControl));
}

// Three ways to settle the link speed: neither option nor variable, the option, the variable. The
// same exchange must succeed with each; its pace is not measured.
void TestBoardSimulatorProgram::servesTheBoardOnAPseudoTerminal_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("linkSpeed");

    QTest::newRow("full speed") << QStringList() << QByteArray();
    QTest::newRow("high speed, chosen by option")
        << QStringList{"--link-speed", "high"} << QByteArray();
    QTest::newRow("unpaced, chosen by variable") << QStringList() << QByteArray("unpaced");
}

void TestBoardSimulatorProgram::servesTheBoardOnAPseudoTerminal() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, linkSpeed);
    STEP(startProgram(arguments, linkSpeed));
    QSerialPort port;
    STEP(openPort(port));
    // Declared after the port and so destroyed before it, which keeps the protocol from outliving
    // its device.
    Protocol protocol(ReadBufferBytes);
    // Connected before the device is set, so that no answer can arrive unheard.
    connect(&port, &QIODevice::readyRead, &protocol, &Protocol::processData);
    protocol.setDevice(&port);
    // The description arrives while the event loop runs. The name is compared without a further
    // wait, so it must be there once the capabilities are.
    QTRY_COMPARE_WITH_TIMEOUT(protocol.getDeviceDescription()->capabilities, 0x7E, ExchangeTimeout);
    QCOMPARE(protocol.getDeviceDescription()->targetName, QString("simulated_board"));

    DataConverter converter(0, 4096, 0.0f, 3.3f);
    DataSet capture(2, 1.0);
    int captures = 0;
    double stack = 0.0;
    connect(&protocol, &Protocol::binaryReceived, [&] {
        // A null result means there is no transfer to take, and then nothing is counted.
        if (BinaryTransfer* transfer = protocol.popTransfer(1)) {
            stack = capture.dataInput(transfer, &converter);
            ++captures;
        }
    });
    protocol.command('C', 1, 0x3);
    // The 2000 sent here returns below as the number of points on the x axis, as the mask 0x3
    // returns as two channels.
    protocol.command('B', 1, 2000);
    protocol.command('F', 1, 0x400A);
    protocol.command('M', 1, 2);
    protocol.command('S', 1, 1);
    capture.setChannelMask(0x3);
    // Three captures and not one, to see that they keep coming without a new command.
    QTRY_VERIFY_WITH_TIMEOUT(captures >= 3, ExchangeTimeout);
    QCOMPARE(stack, 8.0);
    QCOMPARE(capture.length(), 2);
    QCOMPARE(capture.getXAxis()->size(), 2000);
}

void TestBoardSimulatorProgram::survivesAViewerThatComesAndGoes() {
    STEP(startProgram());
    // The port and protocol live inside the loop, so the end of a visit destroys both and closes
    // the terminal under the running program.
    for (int visit = 0; visit < 2; ++visit) {
        QSerialPort port;
        STEP(openPort(port));
        // Drops bytes still waiting from the earlier visit's captures, before the new protocol
        // starts to listen.
        port.clear();
        Protocol protocol(ReadBufferBytes);
        connect(&port, &QIODevice::readyRead, &protocol, &Protocol::processData);
        protocol.setDevice(&port);
        QTRY_COMPARE_WITH_TIMEOUT(protocol.getDeviceDescription()->capabilities, 0x7E,
                                  ExchangeTimeout);
        // Captures left running for the next visitor are what a board does too.
        protocol.command('M', 1, 2);
        protocol.command('S', 1, 1);
    }
    // Checked after the second port has closed with captures still on; cleanup() then shows that
    // the program can also end normally in that state.
    QCOMPARE(program.state(), QProcess::Running);
}

// No widgets are used, so a core application suffices and the test needs no display.
QTEST_GUILESS_MAIN(TestBoardSimulatorProgram)
#include "tst_boardsimulatorprogram.moc"
