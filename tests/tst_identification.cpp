/*
 * Plays the board's side of the identification that Protocol carries out and checks the frames it
 * writes, the description it fills in and the signals it emits. The exchange is a chain of four
 * questions, N for the target name, V for the supply voltage, C for the configuration name and F
 * for the function flags: setDevice asks the first, and each answer brings out the next. Answers
 * are recognised by their place in the chain alone, so the order in which a test feeds them
 * matters. Tests attach the in-memory device, feed answers through Board, and clear its records
 * when earlier traffic should not count.
 */
#include "MemoryDevice.h"
#include "Protocol.h"
#include "WireFrames.h"

#include <QtTest>

namespace {

// Payloads are written in hex because they contain zero bytes, at which a plain C string would
// end.
QByteArray bytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

// Adds the terminating zero as a real byte of the payload, so "a" becomes two bytes; a name sent
// without it is not accepted.
QByteArray text(const char* value) {
    return QByteArray(value) + '\0';
}

QByteArray boardAnswer(const QByteArray& payload) {
    return WireFrames::transferFrame(FunctionId::Device, payload);
}

using WireFrames::commandFrame;

// The item is the second byte of the frame: 'N' gives FE 4E 00 00 00 47 00, which some tests below
// spell out.
QByteArray queryFrame(unsigned char item) {
    return commandFrame(Command::Device::GetItem, FunctionId::Device, item);
}

// What an instrument window sends from its configureAll slot.
const QByteArray InstrumentConfiguration =
    commandFrame(Command::Scope::Run, FunctionId::Scope, Command::RunValue::Start);

// Values from before the identification, so that a field left alone can be told from one that was
// overwritten.
const QString PreviousTarget = "stm32f042k6";
const QString PreviousConfiguration = "counter";

const QVector<int> FunctionIds = {FunctionId::Scope,     FunctionId::PWM,
                                  FunctionId::Voltmeter, FunctionId::PWMInput,
                                  FunctionId::Generator, FunctionId::PulseCounter};

// A protocol attached to an in-memory board, with one instrument listening and every signal
// of the identification recorded in order.
class Board : public QObject {
public:
    Board() : protocol(1024) {
        DeviceDescription* description = protocol.getDeviceDescription();
        description->targetName = PreviousTarget;
        description->configurationName = PreviousConfiguration;
        // A narrow starting value makes the reset to -1 on attaching visible.
        description->capabilities = 1 << FunctionId::Scope;
        connect(description, &DeviceDescription::valuesChanged, this,
                [this] { signalLog.append("valuesChanged"); });
        // Plays the instrument window: it writes its frame while the signal is being delivered, so
        // the place of that frame among the written ones shows when the signal was emitted.
        connect(&protocol, &Protocol::deviceReconnected, this, [this] {
            signalLog.append("deviceReconnected");
            protocol.command(Command::Scope::Run, FunctionId::Scope, Command::RunValue::Start);
        });
        connect(&protocol, &Protocol::supplyVoltageValue, this,
                [this](double volts) { voltages.append(volts); });
    }

    // All answers are queued before the single processData call, which therefore has to work
    // through several frames and write the questions between them.
    void answer(const QVector<QByteArray>& payloads) {
        for (const QByteArray& payload : payloads)
            device.feed(boardAnswer(payload));
        protocol.processData();
    }

    DeviceDescription* description() { return protocol.getDeviceDescription(); }

    // Asks hasCapability for each function instead of reading the field, so bits outside the six
    // functions drop out: capabilities of -1 give 0x7E.
    int offeredMask() {
        int mask = 0;
        for (int id : FunctionIds) {
            if (description()->hasCapability(DeviceDescription::Capabilities(id)))
                mask |= 1 << id;
        }
        return mask;
    }

    Protocol protocol;
    MemoryDevice device;
    QStringList signalLog;
    QVector<double> voltages;
};

// Builds everything written since attaching: the instrument's frame comes first, then one question
// per letter, so "NV" gives three frames.
QVector<QByteArray> framesOf(const QByteArray& items) {
    QVector<QByteArray> frames = {InstrumentConfiguration};
    for (char item : items)
        frames.append(queryFrame(static_cast<unsigned char>(item)));
    return frames;
}

// Bits 1 to 6, one for each entry of FunctionIds.
constexpr int AllFunctions = 0x7E;

} // namespace

class TestIdentification : public QObject {
    Q_OBJECT
private slots:
    void identifiesFromAnswers_data();
    void identifiesFromAnswers();
    void logsWhatTheBoardSays();
    void attachingResetsFlagsThenAsksForName();
    void detachingOffersEveryFunction();
    void nextConfigurationSwitchesThenAsksAgain();
    void restartsInTheMiddleOfIdentification();
    void nextConfigurationWaitsForTheIdentificationInProgress_data();
    void nextConfigurationWaitsForTheIdentificationInProgress();
    void attachingForgetsWaitingSwitches();
};

void TestIdentification::identifiesFromAnswers_data() {
    QTest::addColumn<QVector<QByteArray>>("answers");
    QTest::addColumn<QByteArray>("queries");
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<QString>("configurationName");
    QTest::addColumn<qint32>("capabilities");
    QTest::addColumn<QVector<double>>("voltages");
    QTest::addColumn<int>("valuesChanged");

    // Little-endian: E4 0C is 0x0CE4, or 3300 mV, expected as 3.3 V.
    const QByteArray millivolts3300 = bytes("E40C0000");
    const QByteArray allFlags = bytes("7E000000");

    // Three valuesChanged: one for each name and one for the flags. The voltage is reported by its
    // own signal and does not count here.
    QTest::newRow("good answers") << QVector<QByteArray>{text("stm32f303k8_nucleo"), millivolts3300,
                                                         text(""), allFlags}
                                  << QByteArray("NVCF") << "stm32f303k8_nucleo"
                                  << "" << AllFunctions << QVector<double>{3.3} << 3;
    // Attaching has already set the flags to -1, which offers everything until the board says
    // otherwise, while the names stay as they were.
    QTest::newRow("no answers yet") << QVector<QByteArray>{} << QByteArray("N") << PreviousTarget
                                    << PreviousConfiguration << -1 << QVector<double>{} << 0;
    QTest::newRow("named configuration")
        << QVector<QByteArray>{text("stm32l072kz"), millivolts3300, text("dual generator"),
                               allFlags}
        << QByteArray("NVCF") << "stm32l072kz"
        << "dual generator" << AllFunctions << QVector<double>{3.3} << 3;
    // The unterminated name is dropped, which costs one valuesChanged, but the next question is
    // still asked.
    QTest::newRow("name without its 0 byte")
        << QVector<QByteArray>{QByteArray("stm32f042f6"), millivolts3300, text(""), allFlags}
        << QByteArray("NVCF") << PreviousTarget << "" << AllFunctions << QVector<double>{3.3} << 2;
    QTest::newRow("empty answers for the names")
        << QVector<QByteArray>{QByteArray(), millivolts3300, QByteArray(), allFlags}
        << QByteArray("NVCF") << PreviousTarget << PreviousConfiguration << AllFunctions
        << QVector<double>{3.3} << 1;
    // The name is decoded as UTF-8, so its first two bytes become one character, and whatever
    // follows the first zero is ignored. With a single answer the chain stops at V.
    QTest::newRow("name ends at its first 0 byte")
        << QVector<QByteArray>{bytes("C2B5626F617264006A756E6B00")} << QByteArray("NV")
        << QString::fromUtf8("\xC2\xB5") + "board" << PreviousConfiguration << -1
        << QVector<double>{} << 1;
    // A voltage of the wrong size is not reported, yet it still counts as the answer and the chain
    // moves on to C.
    QTest::newRow("voltage of 2 bytes")
        << QVector<QByteArray>{text("stm32f042k6"), bytes("E40C"), text(""), allFlags}
        << QByteArray("NVCF") << "stm32f042k6"
        << "" << AllFunctions << QVector<double>{} << 3;
    // The value is unsigned: 4294967295 mV is 4294967.295 V, where a signed reading would give
    // -0.001 V.
    QTest::newRow("voltage with all four bytes set")
        << QVector<QByteArray>{text("x"), bytes("FFFFFFFF")} << QByteArray("NVC") << "x"
        << PreviousConfiguration << -1 << QVector<double>{4294967.295} << 1;
    // Unlike a bad name or voltage, short flags do not use up the question; the chain stays open
    // until four bytes arrive, here 0x06.
    QTest::newRow("flags of 3 bytes wait for 4")
        << QVector<QByteArray>{text("a"), millivolts3300, text("b"), bytes("020000"),
                               bytes("06000000")}
        << QByteArray("NVCF") << "a"
        << "b" << 0x06 << QVector<double>{3.3} << 3;
    // The flags close the exchange, so the second set, with its 4000 mV and empty flags, must
    // leave no trace.
    QTest::newRow("answers after the flags change nothing")
        << QVector<QByteArray>{text("a"), millivolts3300,    text("b"), allFlags,
                               text("c"), bytes("A00F0000"), text("d"), bytes("00000000")}
        << QByteArray("NVCF") << "a"
        << "b" << AllFunctions << QVector<double>{3.3} << 3;
    QTest::newRow("only the oscilloscope")
        << QVector<QByteArray>{text("a"), millivolts3300, text("b"), bytes("02000000")}
        << QByteArray("NVCF") << "a"
        << "b" << 0x02 << QVector<double>{3.3} << 3;
    QTest::newRow("no function") << QVector<QByteArray>{text("a"), millivolts3300, text("b"),
                                                        bytes("00000000")}
                                 << QByteArray("NVCF") << "a"
                                 << "b" << 0 << QVector<double>{3.3} << 3;
    // The literal does not fit a signed int, hence the cast. The top bit is kept in capabilities
    // but matches none of the six functions, so the offered mask is still 0x7E.
    QTest::newRow("flags with the top bit set")
        << QVector<QByteArray>{text("a"), millivolts3300, text("b"), bytes("7E000080")}
        << QByteArray("NVCF") << "a"
        << "b" << qint32(0x8000007E) << QVector<double>{3.3} << 3;
}

void TestIdentification::identifiesFromAnswers() {
    QFETCH(QVector<QByteArray>, answers);
    QFETCH(QByteArray, queries);
    QFETCH(QString, targetName);
    QFETCH(QString, configurationName);
    QFETCH(qint32, capabilities);
    QFETCH(QVector<double>, voltages);
    QFETCH(int, valuesChanged);

    Board board;
    board.protocol.setDevice(&board.device);
    // Drops the valuesChanged caused by attaching, so only the answers are counted. The written
    // frames are kept, because framesOf expects the instrument's frame from that moment.
    board.signalLog.clear();
    board.answer(answers);

    QCOMPARE(board.device.writtenFrames(), framesOf(queries));
    QCOMPARE(board.description()->targetName, targetName);
    QCOMPARE(board.description()->configurationName, configurationName);
    QCOMPARE(board.description()->capabilities, capabilities);
    QCOMPARE(board.offeredMask(), capabilities & AllFunctions);
    // Comparing the sizes first keeps the indexing below within range.
    QCOMPARE(board.voltages.size(), voltages.size());
    for (int i = 0; i < voltages.size(); ++i)
        QCOMPARE(board.voltages[i], voltages[i]);
    QCOMPARE(board.signalLog.count("valuesChanged"), valuesChanged);
}

void TestIdentification::logsWhatTheBoardSays() {
    Board board;
    board.protocol.setDevice(&board.device);
    // An expected message that never arrives fails the test, so these lines are the actual checks
    // and have to be registered before the answers are fed.
    QTest::ignoreMessage(QtDebugMsg, "Target name: stm32f303re_nucleo");
    QTest::ignoreMessage(QtDebugMsg, "Src voltage: 3300 mV");
    QTest::ignoreMessage(QtDebugMsg, "Supply voltage: 3.3V");
    QTest::ignoreMessage(QtDebugMsg, "Configuration name: dual scope");
    board.answer(
        {text("stm32f303re_nucleo"), bytes("E40C0000"), text("dual scope"), bytes("7E000000")});
}

void TestIdentification::attachingResetsFlagsThenAsksForName() {
    Board board;
    QStringList seenByListeners;
    // Reads the flags at the moment of the signal, which proves they were reset before the
    // listeners were told and not after.
    connect(board.description(), &DeviceDescription::valuesChanged, &board,
            [&] { seenByListeners.append(QString::number(board.description()->capabilities)); });
    board.protocol.setDevice(&board.device);

    QCOMPARE(board.signalLog, (QStringList{"valuesChanged", "deviceReconnected"}));
    QCOMPARE(seenByListeners, QStringList{"-1"});
    // The instrument's frame comes before the question because deviceReconnected is emitted before
    // the identification begins.
    QCOMPARE(board.device.writtenFrames(),
             (QVector<QByteArray>{InstrumentConfiguration, bytes("FE4E0000004700")}));
    QCOMPARE(board.description()->targetName, PreviousTarget);
}

void TestIdentification::detachingOffersEveryFunction() {
    Board board;
    board.protocol.setDevice(&board.device);
    // Narrows the offer to one function first, so that detaching visibly widens it again.
    board.answer({text("a"), bytes("E40C0000"), text("b"), bytes("02000000")});
    board.signalLog.clear();
    board.protocol.setDevice(nullptr);

    QCOMPARE(board.signalLog, (QStringList{"valuesChanged", "deviceReconnected"}));
    QCOMPARE(board.offeredMask(), AllFunctions);
    QCOMPARE(board.description()->targetName, QString("a"));
    QCOMPARE(board.description()->configurationName, QString("b"));
}

void TestIdentification::nextConfigurationSwitchesThenAsksAgain() {
    Board board;
    board.protocol.setDevice(&board.device);
    board.answer({text("a"), bytes("E40C0000"), text("b"), bytes("02000000")});
    board.device.clearWritten();
    board.signalLog.clear();
    board.protocol.nextDeviceConfiguration();

    // The switch goes out first, then the instruments configure themselves for the new
    // configuration, and only then is the name asked for.
    QCOMPARE(board.device.writtenFrames(),
             (QVector<QByteArray>{bytes("FE000000004300"), InstrumentConfiguration,
                                  bytes("FE4E0000004700")}));
    // In contrast to attaching, a switch does not reset the flags: there is no valuesChanged, and
    // 0x02 stays in force until the new answers arrive.
    QCOMPARE(board.signalLog, QStringList{"deviceReconnected"});
    QCOMPARE(board.description()->capabilities, 0x02);
    QCOMPARE(board.description()->targetName, QString("a"));

    board.answer({text("a"), bytes("E40C0000"), text("c"), bytes("7E000000")});
    QCOMPARE(board.description()->configurationName, QString("c"));
    QCOMPARE(board.offeredMask(), AllFunctions);
}

void TestIdentification::restartsInTheMiddleOfIdentification() {
    Board board;
    board.protocol.setDevice(&board.device);
    // Two answers leave the protocol waiting for the configuration name.
    board.answer({text("first"), bytes("E40C0000")});
    board.protocol.setDevice(&board.device);
    board.device.clearWritten();
    // After attaching again the chain starts over, so this answer must be taken as the target
    // name, not as the configuration name that was due before.
    board.answer({text("second")});

    QCOMPARE(board.description()->targetName, QString("second"));
    QCOMPARE(board.device.writtenFrames().last(), queryFrame(Command::Query::SupplyVoltage));
}

// Answers carry no tag: a switch sent in the middle of an identification would have the answers
// still to come taken for the new questions. Each press waits for the flags of the one before.
void TestIdentification::nextConfigurationWaitsForTheIdentificationInProgress_data() {
    QTest::addColumn<int>("presses");
    QTest::newRow("one press") << 1;
    QTest::newRow("two presses") << 2;
}

void TestIdentification::nextConfigurationWaitsForTheIdentificationInProgress() {
    QFETCH(int, presses);
    const QByteArray switchFrame = bytes("FE000000004300");
    Board board;
    board.protocol.setDevice(&board.device);
    // The configuration name and the flags are still to come, so the presses below must write
    // nothing yet.
    board.answer({text("a"), bytes("E40C0000")});
    board.device.clearWritten();
    for (int press = 0; press < presses; ++press)
        board.protocol.nextDeviceConfiguration();
    QVERIFY(board.device.writtenFrames().isEmpty());

    board.answer({text("b"), bytes("02000000")});
    QCOMPARE(board.description()->configurationName, QString("b"));
    QCOMPARE(board.description()->capabilities, 0x02);
    // The name "b" brings out the question for the flags, and the flags release one switch. Even
    // after two presses only one goes out here; the second waits for the next identification.
    QCOMPARE(
        board.device.writtenFrames(),
        (QVector<QByteArray>{queryFrame(Command::Query::Capabilities), switchFrame,
                             InstrumentConfiguration, queryFrame(Command::Query::TargetName)}));

    const char* const names[] = {"c", "d"};
    for (int press = 0; press < presses; ++press) {
        board.device.clearWritten();
        board.answer({text("a"), bytes("E40C0000"), text(names[press]), bytes("7E000000")});
        QCOMPARE(board.description()->targetName, QString("a"));
        QCOMPARE(board.description()->configurationName, QString(names[press]));
        QCOMPARE(board.offeredMask(), AllFunctions);
        // With two presses the first round ends by sending the second switch (1 < 2) and the
        // second round sends none; with one press the only round sends none.
        QCOMPARE(board.device.writtenFrames().count(switchFrame), press + 1 < presses ? 1 : 0);
    }
}

void TestIdentification::attachingForgetsWaitingSwitches() {
    Board board;
    board.protocol.setDevice(&board.device);
    // Pressed while the target name is still awaited, so the switch is held back; attaching again
    // must discard it.
    board.protocol.nextDeviceConfiguration();
    board.protocol.setDevice(&board.device);
    board.device.clearWritten();
    board.answer({text("a"), bytes("E40C0000"), text("b"), bytes("7E000000")});

    QCOMPARE(board.description()->configurationName, QString("b"));
    QVERIFY(!board.device.writtenFrames().contains(bytes("FE000000004300")));
}

// Creates only a QCoreApplication, so this test runs without a display.
QTEST_GUILESS_MAIN(TestIdentification)
#include "tst_identification.moc"
