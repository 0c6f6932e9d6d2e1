/*
 * Carries out one command of the program: reads its options, talks to the board through a
 * BoardSession and writes text or JSON records to the Output. The commands share one course:
 * options are checked completely before the port is opened, then the board is identified and asked
 * for the instrument, then commands are sent and answers awaited in the session's event loop.
 * Answers arrive in handlers connected to the protocol, which end the wait through
 * session.finish(). Instruments that send readings or captures are stopped again at the end, while
 * the generator and the PWM output are left running. Failures travel back as an exit code with a
 * text in error.
 */
#include "Commands.h"

#include "Arguments.h"
#include "BoardSession.h"
#include "CaptureTable.h"
#include "CommandEncoding.h"
#include "CsvWriter.h"
#include "DataConverter.h"
#include "DataSet.h"
#include "DataStream.h"
#include "ExitCode.h"
#include "Output.h"
#include "ProtocolCodes.h"
#include "Quantity.h"
#include "ReadingLog.h"
#include "SerialPortSource.h"
#include "SignalMeasurement.h"
#include "SimulatedBoardSource.h"
#include "StatisticsText.h"
#include "StopRequest.h"
#include "TimerReadings.h"
#include "VoltmeterReading.h"
#include "WaveformMeasurement.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>
#include <QTimer>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// The timers count in milliseconds, the options in seconds.
constexpr double MillisecondsPerSecond = 1000.0;
constexpr double DefaultTimeoutSeconds = 5.0;
// Longer waits than a day are typing mistakes; they would also overflow the timers.
constexpr double LongestTimeoutSeconds = 86400.0;
constexpr double LongestDurationSeconds = 366.0 * 86400.0;
// Also the highest channel number that the options accept, and the number of bits looked at in a
// channel mask.
constexpr int ScopeChannels = 4;
constexpr float SmallestBuffer = 10.0f;
constexpr float LargestBuffer = 16384.0f;
constexpr double HighestPercent = 100.0;
constexpr float PercentToFraction = 0.01f;
constexpr double FractionToPercent = 100.0;
// The data set is given its sampling frequency in kilohertz, while the options and the board's
// commands here work from hertz.
constexpr double HertzToKilohertz = 0.001;
// As the oscilloscope window: captures are decoded with at most four streams.
constexpr int InitialScopeStreams = 2;
constexpr int SmallestVoltmeterSamples = 1;
constexpr int LargestVoltmeterSamples = 256;
// The least width of the number in a capture's file name; a larger --count widens it.
constexpr int FileNumberDigits = 4;
// The oscilloscope window's "Auto trigger" check state when checked.
constexpr unsigned int AutoTriggerMode = 2;
constexpr int VoltmeterDecimals = 3;
constexpr int HertzDigits = 10;

// The place in this list is the waveform code sent to the board: sine is 0, saw is 4. Reordering
// the names would select other shapes, and the usage text lists them in a different order.
const char* const ShapeNames[] = {"sine", "triangle", "square", "noise", "saw"};

// Reads options one after another and remembers the first failure. A failing option yields its
// fallback, so a command can read all of its options in a row and test ok() once, before it
// touches the board.
class OptionReader {
public:
    explicit OptionReader(const Arguments& given) : arguments(given) {}

    // Both limits are included: --duty 100 passes, --duty 100.5 fails. The fallback is returned as
    // it is, without a check against the limits.
    double quantity(const char* option, const QString& unit, double fallback, double lowest,
                    double highest) {
        if (!arguments.has(option))
            return fallback;
        double value = 0.0;
        const QString text = arguments.value(option);
        if (!Quantity::parse(text, unit, &value)) {
            fail(QStringLiteral("--%1: \"%2\" is not a number").arg(option, text));
            return fallback;
        }
        if (value < lowest || value > highest) {
            fail(QStringLiteral("--%1: %2 is outside %3 ... %4")
                     .arg(option, text, QString::number(lowest), QString::number(highest)));
            return fallback;
        }
        return value;
    }

    // Takes whole numbers without a unit, so 1k is refused. Zero is valid and means to read until
    // stopped.
    int count(const char* option, int fallback) {
        if (!arguments.has(option))
            return fallback;
        bool ok = false;
        const int value = arguments.value(option).toInt(&ok);
        if (!ok || value < 0) {
            fail(
                QStringLiteral("--%1: \"%2\" is not a count").arg(option, arguments.value(option)));
            return fallback;
        }
        return value;
    }

    // Has no fallback, so the caller first asks whether the option was given.
    double duration(const char* option) {
        double seconds = 0.0;
        const QString text = arguments.value(option);
        // Written as a negated comparison so that a value that is not a number is refused along
        // with zero and negative ones.
        if (!Quantity::parseDuration(text, &seconds) || !(seconds > 0.0) ||
            seconds > LongestDurationSeconds) {
            fail(QStringLiteral("--%1: \"%2\" is not a duration").arg(option, text));
            return 0.0;
        }
        return seconds;
    }

    // Returns the place of the word in names, which callers use as a code or cast to an enum; the
    // order of the list passed in therefore matters. Upper and lower case are told apart.
    int choice(const char* option, const QStringList& names, int fallback) {
        if (!arguments.has(option))
            return fallback;
        const int index = names.indexOf(arguments.value(option));
        if (index < 0) {
            fail(QStringLiteral("--%1: \"%2\" is none of %3")
                     .arg(option, arguments.value(option), names.join(QStringLiteral(", "))));
            return fallback;
        }
        return index;
    }

    // Later failures are dropped, so the user sees the first one and not a consequence of it.
    void fail(const QString& message) {
        if (error.isEmpty())
            error = message;
    }

    bool ok() const { return error.isEmpty(); }
    QString error;

private:
    // Only referred to, so the arguments have to outlive the reader.
    const Arguments& arguments;
};

// Gives whole milliseconds: 0.5 s becomes 500. The lower limit of 0.001 s still gives 1, and the
// upper one gives 86400000, which fits an int. After a bad option the default comes back, so the
// caller has to look at error, which is emptied on success.
int timeoutOf(const Arguments& arguments, QString* error) {
    OptionReader options(arguments);
    const double seconds = options.quantity("timeout", QStringLiteral("s"), DefaultTimeoutSeconds,
                                            0.001, LongestTimeoutSeconds);
    *error = options.error;
    return int(std::lround(seconds * MillisecondsPerSecond));
}

// JSON has no notation for infinity or for a value that is not a number, so these become null.
QJsonValue jsonNumber(double value) {
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

// Dashes stand in for a value that could not be measured.
QString fixed(double value, int decimals) {
    return std::isfinite(value) ? QString::number(value, 'f', decimals) : QStringLiteral("---");
}

// Counts significant digits, not decimals, and drops trailing zeros: 1000.0 is shown as 1000 Hz.
QString hertz(double value) {
    return std::isfinite(value) ? QString::number(value, 'g', HertzDigits) + QStringLiteral(" Hz")
                                : QStringLiteral("---");
}

// Opens the port, identifies the board and checks that it offers the function.
int connectTo(BoardSession& session, const Arguments& arguments, int functionId,
              const char* instrument) {
    // Either failure leaves its text in session.errorString(), from where the calling command
    // copies it.
    const int opened = session.open(arguments.port, arguments.simulated);
    if (opened != ExitCode::Done)
        return opened;
    return session.require(functionId, instrument);
}

// Stops the instrument whatever ended the run, so that the board is left stopped.
int stopAndFlush(BoardSession& session, int functionId, unsigned char runCode, int exitCode) {
    // With the port gone there is nothing left to send the stop to.
    if (exitCode == ExitCode::PortLost)
        return exitCode;
    session.protocol().command(runCode, functionId, Command::RunValue::Stop);
    // A failed stop changes only a run that had gone well; an earlier failure keeps its own code,
    // as it tells the user more.
    if (!session.flush() && exitCode == ExitCode::Done)
        return ExitCode::NoAnswer;
    return exitCode;
}

// Looks at the output last and only after a success, so that an error from the board is not
// replaced by one about standard output.
int finishWithOutput(const Output& output, int exitCode, QString* error) {
    if (exitCode == ExitCode::Done && !output.isOk()) {
        *error = QStringLiteral("cannot write to standard output");
        return ExitCode::WriteFailed;
    }
    return exitCode;
}

// --- ports ---------------------------------------------------------------------------------

int listPorts(const Arguments& arguments, Output& output, QString* error) {
    QStringList names = SerialPortSource().portNames();
    if (arguments.simulated)
        names += SimulatedBoardSource().portNames();
    // In JSON all names go into a single record, an empty array when there are no ports. As text
    // each name is a record of its own, so no ports means no lines.
    if (output.isJson()) {
        output.record(QString(), {{"ports", QJsonArray::fromStringList(names)}});
    } else {
        for (const QString& name : qAsConst(names))
            output.record(name, {});
    }
    return finishWithOutput(output, ExitCode::Done, error);
}

// --- identify ------------------------------------------------------------------------------

struct InstrumentName {
    int functionId;
    const char* name;
};

// Also sets the order in which the offered instruments are listed.
constexpr InstrumentName InstrumentNames[] = {
    {FunctionId::Scope, "scope"},         {FunctionId::PWM, "pwm"},
    {FunctionId::Voltmeter, "voltmeter"}, {FunctionId::PWMInput, "pwm-input"},
    {FunctionId::Generator, "generator"}, {FunctionId::PulseCounter, "counter"}};

int identify(const Arguments& arguments, BoardSession& session, Output& output, QString* error) {
    const int opened = session.open(arguments.port, arguments.simulated);
    if (opened != ExitCode::Done) {
        *error = session.errorString();
        return opened;
    }
    // May be read here because open() returns Done only after the board has identified itself.
    DeviceDescription* description = session.protocol().getDeviceDescription();
    QStringList offered;
    // The function's number serves as its capability flag too, so the cast needs no second table.
    for (const InstrumentName& instrument : InstrumentNames) {
        if (description->hasCapability(
                static_cast<DeviceDescription::Capabilities>(instrument.functionId)))
            offered.append(QString::fromLatin1(instrument.name));
    }
    const QString configuration = description->configurationName;
    const QString text =
        QStringLiteral("Port: %1\nTarget: %2\nSupply: %3 V\nConfiguration: %4\nInstruments: %5")
            .arg(session.portName(), description->targetName,
                 QString::number(session.supplyVolts(), 'f', VoltmeterDecimals),
                 configuration.isEmpty() ? QStringLiteral("default") : configuration,
                 offered.join(' '));
    output.record(text, {{"port", session.portName()},
                         {"target", description->targetName},
                         {"supply_volts", session.supplyVolts()},
                         {"configuration", configuration},
                         {"instruments", QJsonArray::fromStringList(offered)}});
    return finishWithOutput(output, ExitCode::Done, error);
}

// --- generator -----------------------------------------------------------------------------

int generator(const Arguments& arguments, BoardSession& session, Output& output, QString* error) {
    // The generator's options are read and checked even with --stop, so a bad value is refused in
    // either case.
    OptionReader options(arguments);
    const bool stop = arguments.has("stop");
    const int shape = options.choice("shape", {std::begin(ShapeNames), std::end(ShapeNames)}, 0);
    const double frequency = options.quantity("frequency", QStringLiteral("Hz"), 100.0, 0.0, 1e9);
    const double amplitude =
        options.quantity("amplitude", QStringLiteral("%"), HighestPercent, 0.0, HighestPercent);
    const double offset = options.quantity("offset", QStringLiteral("%"), 0.0, 0.0, HighestPercent);
    // Kept apart from the value, because --fixed 0 is a valid request and equals the fallback.
    const bool fixedVoltage = arguments.has("fixed");
    const double volts = options.quantity("fixed", QStringLiteral("V"), 0.0, 0.0,
                                          Encoding::Generator::FixedVoltageSpan);
    bool inRange = true;
    // The upper limit given to --frequency above is wider than what the generator can make;
    // inRange reports the generator's own limit. If another option has failed already, its message
    // stays.
    const quint32 increment = Encoding::Generator::phaseIncrement(float(frequency), &inRange);
    if (!inRange)
        options.fail(QStringLiteral("--frequency: the generator's highest is just below 1 MHz"));
    if (!options.ok()) {
        *error = options.error;
        return ExitCode::BadArguments;
    }
    const int connected = connectTo(session, arguments, FunctionId::Generator, "generator");
    if (connected != ExitCode::Done) {
        *error = session.errorString();
        return connected;
    }
    Protocol& link = session.protocol();
    const int id = FunctionId::Generator;
    // Stopping sends nothing but the run command, so it does not alter the frequency, levels or
    // waveform.
    if (stop) {
        link.command(Command::Generator::Run, id, Command::RunValue::Stop);
    } else {
        link.command(Command::Generator::PhaseIncrement, id, increment);
        link.command(Command::Generator::Amplitude, id,
                     Encoding::Generator::settingCode(float(amplitude)));
        link.command(Command::Generator::Offset, id,
                     Encoding::Generator::settingCode(float(offset)));
        link.command(Command::Generator::Waveform, id, quint32(shape));
        // Freeing the voltage has to be sent explicitly: an earlier call of the program may have
        // left the generator running with a fixed voltage.
        if (fixedVoltage)
            link.command(Command::Generator::FixedVoltage, id,
                         Encoding::Generator::fixedVoltageCode(float(volts)));
        else
            link.command(Command::Generator::FreeVoltage, id, 0);
        // Sent last, so that the output starts with all of the settings above in place.
        link.command(Command::Generator::Run, id, Command::RunValue::Start);
    }
    // No reply is awaited here and no event loop runs after the commands, so the queued bytes have
    // to be pushed out before the session ends. Success means that the bytes were written, not
    // that the board confirmed them.
    if (!session.flush()) {
        *error = QStringLiteral("the board on %1 takes no commands").arg(session.portName());
        return ExitCode::NoAnswer;
    }
    QJsonObject object{{"instrument", "generator"}, {"running", !stop}};
    QString text = QStringLiteral("Generator: stopped");
    // The record repeats the values asked for, since none are read back.
    if (!stop && fixedVoltage) {
        object.insert("fixed_volts", volts);
        text = QStringLiteral("Generator: fixed %1 V").arg(fixed(volts, VoltmeterDecimals));
    } else if (!stop) {
        object.insert("shape", ShapeNames[shape]);
        object.insert("frequency_hz", frequency);
        object.insert("amplitude_percent", amplitude);
        object.insert("offset_percent", offset);
        text = QStringLiteral("Generator: %1 %2, amplitude %3 %, offset %4 %")
                   .arg(QString::fromLatin1(ShapeNames[shape]), hertz(frequency),
                        QString::number(amplitude), QString::number(offset));
    }
    output.record(text, object);
    return finishWithOutput(output, ExitCode::Done, error);
}

// --- PWM output ----------------------------------------------------------------------------

int pwm(const Arguments& arguments, BoardSession& session, Output& output, QString* error) {
    OptionReader options(arguments);
    const bool stop = arguments.has("stop");
    const double frequency = options.quantity("frequency", QStringLiteral("Hz"), 100.0, 1.0, 1e8);
    const double duty = options.quantity("duty", QStringLiteral("%"), 50.0, 0.0, HighestPercent);
    if (!options.ok()) {
        *error = options.error;
        return ExitCode::BadArguments;
    }
    const int connected = connectTo(session, arguments, FunctionId::PWM, "PWM output");
    if (connected != ExitCode::Done) {
        *error = session.errorString();
        return connected;
    }
    Protocol& link = session.protocol();
    const int id = FunctionId::PWM;
    // No frequency is confirmed when stopping, so flushing replaces the wait for a reply.
    if (stop) {
        link.command(Command::PWM::Run, id, Command::RunValue::Stop);
        if (!session.flush()) {
            *error = QStringLiteral("the board on %1 takes no commands").arg(session.portName());
            return ExitCode::NoAnswer;
        }
        output.record(QStringLiteral("PWM output: stopped"),
                      {{"instrument", "pwm"}, {"running", false}});
        return finishWithOutput(output, ExitCode::Done, error);
    }
    // The board answers the frequency with its timer clock and the divisor it chose: the
    // frequency it really makes.
    quint32 baseClock = 0;
    // Stays not a number until both parts of the reply have come.
    double actual = std::nan("");
    // Connected before the commands are sent, so that a quick reply is not missed. It refers to
    // locals of this function and therefore has to be disconnected before they go out of scope.
    QObject::connect(&link, &Protocol::commandReceived, &session, [&] {
        const CommandRecord* reply = link.getLastCommand();
        // Replies about other functions arrive through the same signal.
        if (reply->functionId != id)
            return;
        if (reply->code == Reply::PWM::BaseFrequency)
            baseClock = reply->value;
        else if (reply->code == Reply::PWM::Divisor && baseClock != 0 && reply->value != 0) {
            // Needs the clock to have come before the divisor; the checks for zero keep out a
            // missing clock and a division by zero. A clock of 72000000 with a divisor of 720
            // gives 100000 Hz.
            actual = double(baseClock) / reply->value;
            session.finish(ExitCode::Done);
        }
    });
    session.expectAnswer(QStringLiteral("the board on %1 did not confirm the PWM frequency")
                             .arg(session.portName()));
    link.command(Command::PWM::Frequency, id, DataConverter::convertSampleRate(float(frequency)));
    link.command(Command::PWM::DutyCycle, id, Encoding::PWM::dutyTenths(float(duty)));
    link.command(Command::PWM::Run, id, Command::RunValue::Start);
    // Done comes only from the handler above, so after a good run the actual frequency is set. A
    // time-out or an interruption returns another code.
    const int code = session.run();
    QObject::disconnect(&link, &Protocol::commandReceived, &session, nullptr);
    if (code != ExitCode::Done) {
        *error = session.errorString();
        return code;
    }
    // Shows both frequencies, as the divisor is a whole number and the board may not hit the one
    // asked for exactly.
    output.record(QStringLiteral("PWM output: %1 (%2 asked), duty cycle %3 %")
                      .arg(hertz(actual), hertz(frequency), QString::number(duty)),
                  {{"instrument", "pwm"},
                   {"running", true},
                   {"frequency_hz", actual},
                   {"requested_hz", frequency},
                   {"duty_percent", duty}});
    return finishWithOutput(output, ExitCode::Done, error);
}

// --- readings: PWM input, pulse counter, voltmeter ----------------------------------------

// Starts an instrument that sends readings, hands each transfer to take until it says that
// enough were taken (count readings; 0: until stopped), and stops the instrument.
int readInstrument(BoardSession& session, int functionId, unsigned char runCode, int count,
                   const std::function<bool(const BinaryTransfer*)>& take, QString* error) {
    // The caller has connected the session already and sent any settings; from here on take alone
    // knows how to decode and print a reading.
    Protocol& link = session.protocol();
    const QString awaited =
        QStringLiteral("no reading from the board on %1").arg(session.portName());
    int taken = 0;
    QObject::connect(&link, &Protocol::binaryReceived, &session, [&] {
        // Picks out the transfer of this function; null when the signal was for something else.
        const BinaryTransfer* transfer = link.popTransfer(functionId);
        // A transfer that take refuses is not counted and does not restart the timer, so a board
        // that sends only undecodable data still runs into the time-out. Transfers that come after
        // the end are dropped, so no more than count readings are printed.
        if (transfer == nullptr || session.isFinished() || !take(transfer))
            return;
        ++taken;
        // With a count of 3 the third accepted reading ends the run; the first two each restart
        // the wait for the next one.
        if (count != 0 && taken >= count)
            session.finish(ExitCode::Done);
        else
            session.expectAnswer(awaited);
    });
    // Without a count the user's stop is the regular end and gives Done; with one it cuts the run
    // short and gives Interrupted.
    session.setStopMeansDone(count == 0);
    // Started before the command goes out, so that the first reading is covered by the time-out
    // too.
    session.expectAnswer(awaited);
    link.command(runCode, functionId, Command::RunValue::Start);
    int code = session.run();
    // The handler refers to locals of this call, and readings that arrive while the instrument is
    // being stopped are not to be printed.
    QObject::disconnect(&link, &Protocol::binaryReceived, &session, nullptr);
    if (code != ExitCode::Done)
        *error = session.errorString();
    // The run's error text has been copied by now, so stopping the instrument cannot disturb it.
    code = stopAndFlush(session, functionId, runCode, code);
    return code;
}

// Prints one record per transfer; the counting, the time-out and the stop are left to
// readInstrument().
int pwmInput(const Arguments& arguments, BoardSession& session, Output& output, QString* error) {
    OptionReader options(arguments);
    const int count = options.count("count", 1);
    if (!options.ok()) {
        *error = options.error;
        return ExitCode::BadArguments;
    }
    const int connected = connectTo(session, arguments, FunctionId::PWMInput, "PWM input");
    if (connected != ExitCode::Done) {
        *error = session.errorString();
        return connected;
    }
    const auto take = [&output](const BinaryTransfer* transfer) {
        PWMInputReading reading;
        // False tells readInstrument() to pass over the transfer without counting it.
        if (!reading.decode(transfer->getData(), transfer->getSize()))
            return false;
        // A missing signal is a valid answer and counts as a reading, so --count 1 ends on it
        // instead of waiting for a signal to appear. The frequency is then reported as 0.
        if (!reading.hasSignal()) {
            output.record(QStringLiteral("Frequency: no signal"),
                          {{"signal", false}, {"frequency_hz", 0.0}});
            return true;
        }
        output.record(QStringLiteral("Frequency: %1 \u00B1 %2, duty cycle: %3 %")
                          .arg(hertz(reading.frequency()), hertz(reading.resolution()),
                               QString::number(reading.dutyPercent(), 'f', 1)),
                      {{"signal", true},
                       {"frequency_hz", reading.frequency()},
                       {"resolution_hz", reading.resolution()},
                       {"duty_percent", reading.dutyPercent()}});
        return true;
    };
    const int code =
        readInstrument(session, FunctionId::PWMInput, Command::PWMInput::Run, count, take, error);
    return finishWithOutput(output, code, error);
}

// Follows the same course as pwmInput(), with a single value per reading.
int counter(const Arguments& arguments, BoardSession& session, Output& output, QString* error) {
    OptionReader options(arguments);
    const int count = options.count("count", 1);
    if (!options.ok()) {
        *error = options.error;
        return ExitCode::BadArguments;
    }
    const int connected = connectTo(session, arguments, FunctionId::PulseCounter, "pulse counter");
    if (connected != ExitCode::Done) {
        *error = session.errorString();
        return connected;
    }
    const auto take = [&output](const BinaryTransfer* transfer) {
        PulseCounterReading reading;
        // An undecodable transfer is skipped and leaves the running time-out as it is.
        if (!reading.decode(transfer->getData(), transfer->getSize()))
            return false;
        output.record(QStringLiteral("Frequency: %1").arg(hertz(reading.frequency())),
                      {{"frequency_hz", reading.frequency()}});
        return true;
    };
    const int code = readInstrument(session, FunctionId::PulseCounter, Command::PulseCounter::Run,
                                    count, take, error);
    return finishWithOutput(output, code, error);
}

// Joins a quantity of the reading to its key in JSON and its caption in text.
struct VoltmeterColumn {
    int quantity;
    const char* jsonName;
    const char* caption;
};

// The values go to the log file in this order, so it has to agree with the columns from
// VoltmeterReading::logColumns().
constexpr VoltmeterColumn VoltmeterColumns[] = {
    {VoltmeterReading::Voltage1, "v1", "V1"},
    {VoltmeterReading::Voltage2, "v2", "V2"},
    {VoltmeterReading::Voltage3, "v3", "V3"},
    {VoltmeterReading::Reference, "vdda", "Vdda"},
    {VoltmeterReading::Voltage2MinusVoltage1, "v2_minus_v1", "V2 - V1"},
    {VoltmeterReading::Voltage3MinusVoltage2, "v3_minus_v2", "V3 - V2"}};

int voltmeter(const Arguments& arguments, BoardSession& session, Output& output, QString* error) {
    OptionReader options(arguments);
    const double samples = options.quantity("samples", QString(), 1.0, SmallestVoltmeterSamples,
                                            LargestVoltmeterSamples);
    const bool timed = arguments.has("duration");
    const double seconds = timed ? options.duration("duration") : 0.0;
    // With --duration alone the number of readings is unlimited, with neither option a single one
    // is taken. When both are given, whichever is reached first ends the run.
    const int count = options.count("count", timed ? 0 : 1);
    if (!options.ok()) {
        *error = options.error;
        return ExitCode::BadArguments;
    }
    // Declared before the log, which is given a bare pointer to it: locals are destroyed in
    // reverse order, so the file outlives the log.
    std::unique_ptr<QFile> file;
    std::unique_ptr<ReadingLog> log;
    if (arguments.has("out")) {
        file = std::make_unique<QFile>(arguments.value("out"));
        // Opened before the board is contacted, so a path that cannot be written is reported
        // without starting the instrument. An existing file is emptied at this point, even if the
        // board then does not answer.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error =
                QStringLiteral("cannot write %1: %2").arg(file->fileName(), file->errorString());
            return ExitCode::WriteFailed;
        }
        log = std::make_unique<ReadingLog>(file.get(), VoltmeterReading::logColumns());
        log->writeHeader();
    }
    const int connected = connectTo(session, arguments, FunctionId::Voltmeter, "voltmeter");
    if (connected != ExitCode::Done) {
        *error = session.errorString();
        return connected;
    }
    // Goes out before readInstrument() starts the voltmeter, so that the first reading is averaged
    // as asked.
    session.protocol().command(Command::Voltmeter::Samples, FunctionId::Voltmeter,
                               Encoding::Voltmeter::sampleCount(float(samples)));
    // The voltmeter's converter keeps the nominal range, as in the voltmeter window.
    DataConverter converter(0, Encoding::Analog::FullScaleCode, 0.0f,
                            float(Encoding::Analog::NominalVolts));
    // Runs from before the start command, so the time of the first reading includes the board's
    // delay in sending it.
    QElapsedTimer elapsed;
    elapsed.start();
    bool logFailed = false;
    // Prints a reading and, if asked, logs it. It captures locals by reference, which works
    // because readInstrument() disconnects it before returning.
    const auto take = [&](const BinaryTransfer* transfer) {
        VoltmeterReading reading;
        if (!reading.decode(transfer->getData(), transfer->getSize(), converter))
            return false;
        const double at = elapsed.nsecsElapsed() * 1e-9;
        QVector<double> values;
        QStringList texts;
        QJsonObject object{{"elapsed_s", at}};
        for (const VoltmeterColumn& column : VoltmeterColumns) {
            const bool present = reading.has(column.quantity);
            // A quantity the reading lacks still takes its place in values, as not a number, so
            // that the log's columns do not shift. Text and JSON leave it out.
            const double value = present ? double(reading.value(column.quantity)) : std::nan("");
            values.append(value);
            if (!present)
                continue;
            texts.append(QStringLiteral("%1: %2 V")
                             .arg(QLatin1String(column.caption), fixed(value, VoltmeterDecimals)));
            object.insert(QLatin1String(column.jsonName), value);
        }
        if (log) {
            log->append(QDateTime::currentDateTime(), at, values);
            // The write error is reported once, with the file's message at that moment.
            if (!log->isOk() && !logFailed) {
                logFailed = true;
                // The reading is still printed and counted below; should it also be the last one,
                // finishing with Done has no effect because the first outcome stands.
                session.finish(ExitCode::WriteFailed,
                               QStringLiteral("cannot write %1: %2")
                                   .arg(file->fileName(), file->errorString()));
            }
        }
        output.record(texts.join(QStringLiteral("  ")), object);
        return true;
    };
    QTimer deadline;
    // The duration starts here, so the time spent opening the port and identifying the board is
    // not taken from it.
    if (timed) {
        deadline.setSingleShot(true);
        deadline.start(int(std::min(seconds * MillisecondsPerSecond, double(INT_MAX))));
        // Ends the run as Done however many readings have come. A board that falls silent before
        // that still ends it earlier with NoAnswer.
        QObject::connect(&deadline, &QTimer::timeout, &session,
                         [&session] { session.finish(ExitCode::Done); });
    }
    const int code =
        readInstrument(session, FunctionId::Voltmeter, Command::Voltmeter::Run, count, take, error);
    return finishWithOutput(output, code, error);
}

// --- oscilloscope --------------------------------------------------------------------------

struct ScopeSettings {
    // Bit 0 stands for channel 1, bit 3 for channel 4.
    quint32 channelMask = 0;
    // Counted from 0, while the option counts from 1.
    int triggerChannel = 0;
    double rate = 1000.0;
    double samples = 1024.0;
    double level = 1.5;
    bool rising = true;
    bool falling = false;
    double position = 15.0;
    // The order has to match the list of names read for --mode, because the place in that list is
    // cast to this type.
    enum Mode { Normal, Auto, Single } mode = Normal;
    // 0 takes captures until the user stops the run.
    int count = 1;
    QString out;
};

// Builds the mask bit by bit: "1,3" gives 1 | 4 = 5. Naming a channel twice sets the same bit
// again. An empty word, as in "1,,2", is no number and fails.
quint32 channelMaskOf(const QString& text, OptionReader& options) {
    quint32 mask = 0;
    for (const QString& word : text.split(',')) {
        bool ok = false;
        const int channel = word.trimmed().toInt(&ok);
        if (!ok || channel < 1 || channel > ScopeChannels) {
            options.fail(QStringLiteral("--channels: \"%1\" is not a channel 1 ... %2")
                             .arg(word, QString::number(ScopeChannels)));
            return 0;
        }
        mask |= 1u << (channel - 1);
    }
    return mask;
}

// Counted from 0: a mask of 6, channels 2 and 3, gives 1. An empty mask gives 0, which happens
// here only after --channels has failed.
int lowestChannel(quint32 mask) {
    for (int channel = 0; channel < ScopeChannels; ++channel) {
        if (mask & (1u << channel))
            return channel;
    }
    return 0;
}

// Fills all settings even when one option is bad; they may be used only after a true return.
bool readScopeSettings(const Arguments& arguments, ScopeSettings* settings, QString* error) {
    OptionReader options(arguments);
    settings->channelMask =
        arguments.has("channels") ? channelMaskOf(arguments.value("channels"), options) : 1u;
    settings->rate = options.quantity("rate", QStringLiteral("Hz"), 1000.0, 1.0, 1e8);
    settings->samples =
        options.quantity("samples", QString(), 1024.0, SmallestBuffer, LargestBuffer);
    settings->level =
        options.quantity("trigger", QStringLiteral("V"), 1.5, 0.0, Encoding::Analog::NominalVolts);
    const int edge = options.choice("edge", {"rising", "falling", "both"}, 0);
    // The choice is 0 for rising, 1 for falling and 2 for both, so excluding the opposite edge
    // covers both cases: 2 sets the two flags.
    settings->rising = edge != 1;
    settings->falling = edge != 0;
    settings->position =
        options.quantity("position", QStringLiteral("%"), 15.0, 0.0, HighestPercent);
    settings->mode = ScopeSettings::Mode(options.choice("mode", {"normal", "auto", "single"}, 0));
    settings->count = options.count("count", 1);
    // The default is set first and replaced below if --trigger-channel names another channel.
    settings->triggerChannel = lowestChannel(settings->channelMask);
    if (arguments.has("trigger-channel")) {
        bool ok = false;
        const int channel = arguments.value("trigger-channel").toInt(&ok);
        // The trigger has to be on a captured channel: with --channels 2,3 a 3 is stored as 2, and
        // a 1 is refused. If --channels itself failed the mask is empty and this fails too, but
        // the first message is kept.
        if (!ok || channel < 1 || channel > ScopeChannels ||
            !(settings->channelMask & (1u << (channel - 1))))
            options.fail(QStringLiteral("--trigger-channel: %1 is not one of the captured channels")
                             .arg(arguments.value("trigger-channel")));
        else
            settings->triggerChannel = channel - 1;
    }
    // Empty without --out, which takeCapture() reads as no file wanted.
    settings->out = arguments.value("out");
    *error = options.error;
    return options.ok();
}

// The file of the n-th capture: the name as given for a single capture, else numbered before
// its suffix (run.csv: run-0001.csv, run-0002.csv, ...).
QString captureFileName(const QString& out, int number, int count) {
    // Only a count of exactly 1 keeps the name; 0, for an open-ended run, numbers the files as
    // well.
    if (count == 1)
        return out;
    const QFileInfo info(out);
    const QString suffix = info.suffix();
    QString stem = out;
    // Cuts the suffix and its dot: run.csv becomes run. Only the part after the last dot is the
    // suffix, so a.b.csv keeps a.b.
    if (!suffix.isEmpty())
        stem.chop(suffix.size() + 1);
    // A count of 20000 has five digits and gives run-00001.csv, so the names of one run sort in
    // order. With a count of 0 the width is four, and numbers above 9999 simply grow longer.
    const int digits = std::max(FileNumberDigits, int(QString::number(count).size()));
    QString name = QStringLiteral("%1-%2").arg(stem).arg(number, digits, 10, QChar('0'));
    if (!suffix.isEmpty())
        name += '.' + suffix;
    return name;
}

// Writes through QSaveFile, which puts the data under the final name only on commit. A failed
// write thus leaves an earlier file of that name as it was.
bool writeCapture(DataSet* set, const QString& fileName, QString* error) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    CsvWriter csv(&file);
    CaptureTable::write(set, csv);
    // The commit is tried only when the table was written without an error; otherwise the
    // temporary data is dropped when the file object goes.
    if (!csv.isOk() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

// One run of the oscilloscope: sends the settings, decodes and reports the captures as they come,
// and stops the instrument at the end. Its handlers hold a pointer to it, so run() connects and
// disconnects them within its own call.
class ScopeRun {
public:
    ScopeRun(const ScopeSettings& scopeSettings, BoardSession& boardSession, Output& out)
        : settings(scopeSettings), session(boardSession), output(out),
          converter(0, Encoding::Analog::FullScaleCode, 0.0f,
                    float(Encoding::Analog::NominalVolts)),
          dataSet(InitialScopeStreams, settings.rate * HertzToKilohertz) {
        dataSet.setMaximumStreams(ScopeChannels);
        // The channels and the trigger channel have to be known to the data set before the first
        // capture is put into it.
        dataSet.setChannelMask(settings.channelMask);
        dataSet.setTriggerChannel(settings.triggerChannel);
        // The supply stays 0 until the board reports it; the nominal range is then kept. A
        // reported supply becomes the top of the range, for the captures as well as for the
        // trigger level sent to the board.
        if (session.supplyVolts() > 0.0)
            converter.setDestMax(session.supplyVolts());
    }

    int run(QString* error) {
        Protocol& link = session.protocol();
        // Both handlers are in place before configure(), since the board may reply to the settings
        // while they are still being sent.
        QObject::connect(&link, &Protocol::binaryReceived, &session, [this] { takeCapture(); });
        QObject::connect(&link, &Protocol::commandReceived, &session, [this] { takeReply(); });
        configure();
        // In an open-ended run the user's stop is the regular end and returns Done.
        session.setStopMeansDone(settings.count == 0);
        session.expectAnswer(awaited());
        start();
        int code = session.run();
        // Takes away each connection from the link to the session, not just the two made here, so
        // the session's own supply listener goes as well; the supply was read in the constructor.
        QObject::disconnect(&link, nullptr, &session, nullptr);
        if (code != ExitCode::Done)
            *error = failure.isEmpty() ? session.errorString() : failure;
        // Sent after the handlers are gone, so a capture that is still on its way is no longer
        // reported.
        return stopAndFlush(session, FunctionId::Scope, Command::Scope::Run, code);
    }

private:
    // Used for the first wait and for each later one. It mentions the trigger because in normal
    // mode a signal that does not reach the level brings no capture at all.
    QString awaited() const {
        return QStringLiteral("no capture from the board on %1 (is the trigger reached?)")
            .arg(session.portName());
    }

    // The settings in the order the oscilloscope window sends them on connecting and starting.
    void configure() {
        Protocol& link = session.protocol();
        const int id = FunctionId::Scope;
        // Converted with the same range as the captures, so the level in volts refers to the
        // supply if the board reported one. Only the low 16 bits of the code are sent.
        link.command(Command::Scope::TriggerLevel, id,
                     converter.toDevice(float(settings.level)) & Frame::Low16Bits);
        link.command(Command::Scope::TriggerPosition, id,
                     Encoding::Scope::triggerPositionTenths(float(settings.position)));
        link.command(Command::Scope::SampleRate, id,
                     DataConverter::convertSampleRate(float(settings.rate)));
        link.command(Command::Scope::TriggerEdges, id,
                     Encoding::Scope::triggerEdges(settings.rising, settings.falling));
        link.command(Command::Scope::Channels, id, settings.channelMask);
        link.command(Command::Scope::BufferSize, id,
                     Encoding::Scope::bufferSize(float(settings.samples)));
        // Single is not told apart from normal here; it differs in the run value that start()
        // sends.
        link.command(Command::Scope::TriggerMode, id,
                     settings.mode == ScopeSettings::Auto ? AutoTriggerMode : 0u);
        link.command(Command::Scope::TriggerChannel, id,
                     Encoding::Scope::triggerChannel(settings.triggerChannel));
    }

    // Called once to begin and, in single mode, again after each capture that is not the last.
    void start() {
        session.protocol().command(Command::Scope::Run, FunctionId::Scope,
                                   settings.mode == ScopeSettings::Single
                                       ? Command::RunValue::Single
                                       : Command::RunValue::Start);
    }

    // Collects the clock and then the divisor, whose quotient is the sample rate the board really
    // uses. Until both have come the rate stays 0 and report() works with the requested one.
    void takeReply() {
        const CommandRecord* reply = session.protocol().getLastCommand();
        if (reply->functionId != FunctionId::Scope)
            return;
        if (reply->code == Reply::Scope::BaseFrequency)
            baseClock = reply->value;
        else if (reply->code == Reply::Scope::Divisor && baseClock != 0 && reply->value != 0)
            realRate = double(baseClock) / reply->value;
    }

    void takeCapture() {
        // Taken from the link before the checks, so a capture that comes after the end of the run
        // is removed too.
        BinaryTransfer* transfer = session.protocol().popTransfer(FunctionId::Scope);
        if (transfer == nullptr || session.isFinished())
            return;
        // Passed on before the data, because the data set works with them when it takes the
        // capture in. The position changes from percent to a fraction: 15 becomes 0.15.
        dataSet.setTrigger(settings.position * PercentToFraction, settings.level);
        dataSet.setSamplingFrequency(settings.rate * HertzToKilohertz);
        dataSet.dataInput(transfer, &converter);
        // A refused capture is neither counted nor reported, and the wait that is already running
        // is not extended.
        if (!dataSet.lastInputAccepted())
            return;
        // Raised first, because the record and the file name both count captures from 1.
        ++taken;
        report();
        // The statistics are printed before the file is written, so a capture whose file fails
        // still has its record.
        if (!settings.out.isEmpty() &&
            !writeCapture(&dataSet, captureFileName(settings.out, taken, settings.count),
                          &failure)) {
            // Returning here keeps the last capture from being reported as a success and prevents
            // a new start in single mode.
            session.finish(ExitCode::WriteFailed, failure);
            return;
        }
        if (settings.count != 0 && taken >= settings.count) {
            session.finish(ExitCode::Done);
            return;
        }
        // The board makes one capture per single start, so the next one has to be asked for. In
        // the other modes it goes on by itself.
        if (settings.mode == ScopeSettings::Single)
            start();
        // Each accepted capture renews the wait, so the time-out limits the gap between captures
        // and not the whole run.
        session.expectAnswer(awaited());
    }

    // The first channel's statistics, as the oscilloscope window measures them.
    void report() {
        DataStream* first = dataSet.getData(0);
        QJsonObject object{{"capture", taken}, {"samples", dataSet.getXAxis()->size()}};
        // Without analog samples there is nothing to measure, yet the capture gets a short record
        // and still counts.
        if (first == nullptr || first->getType() != DataStream::Double ||
            first->getDouble()->isEmpty()) {
            output.record(QStringLiteral("Capture %1: no analog channel").arg(taken), object);
            return;
        }
        const QVector<double>& samples = *first->getDouble();
        // Has to come before the waveform measurement, which builds on these results.
        measurement.input(&samples);
        const double offset = first->getOffset();
        // Sets the least swing, as a share of the converter's range, before the samples are
        // measured.
        waveform.setMinimumSwing(converter.getDestMax() * WaveformMeasurement::MinimumSwingOfRange);
        // Uses the real sample rate once the board has reported it, since the frequency and period
        // follow from it.
        waveform.input(samples.constData(), samples.size(), measurement, offset,
                       realRate > 0.0 ? realRate : settings.rate);
        // The stream's offset is taken off the levels: a maximum of 2.0 V with an offset of 0.5 is
        // reported as 1.5 V. The noise is passed on as measured, and the waveform measurement was
        // handed the offset itself.
        const double average = measurement.average - offset;
        const double max = measurement.max - offset;
        const double min = measurement.min - offset;
        object.insert("average_v", jsonNumber(average));
        object.insert("max_v", jsonNumber(max));
        object.insert("min_v", jsonNumber(min));
        object.insert("noise_v", jsonNumber(measurement.noise));
        object.insert("vpp_v", jsonNumber(waveform.peakToPeak));
        object.insert("rms_v", jsonNumber(waveform.rms));
        object.insert("frequency_hz", jsonNumber(waveform.frequency));
        object.insert("period_s", jsonNumber(waveform.period));
        // The measurement holds a fraction, so 0.25 is written as 25. The text below is given the
        // fraction unchanged.
        object.insert("duty_percent", jsonNumber(waveform.dutyCycle * FractionToPercent));
        const QStringList readings = {
            StatisticsText::volts(QStringLiteral("Average: %1 V"), average),
            StatisticsText::volts(QStringLiteral("Max: %1 V"), max),
            StatisticsText::volts(QStringLiteral("Min: %1 V"), min),
            StatisticsText::volts(QStringLiteral("Noise: %1 V"), measurement.noise),
            StatisticsText::prefixed(QStringLiteral("Frequency: %1 %2Hz"),
                                     QStringLiteral("Frequency: ---"), waveform.frequency),
            StatisticsText::prefixed(QStringLiteral("Period: %1 %2s"),
                                     QStringLiteral("Period: ---"), waveform.period),
            StatisticsText::volts(QStringLiteral("Vpp: %1 V"), waveform.peakToPeak),
            StatisticsText::volts(QStringLiteral("RMS: %1 V"), waveform.rms),
            StatisticsText::percent(QStringLiteral("Duty cycle: %1 %"),
                                    QStringLiteral("Duty cycle: ---"), waveform.dutyCycle)};
        output.record(QStringLiteral("Capture %1: %2").arg(taken).arg(readings.join(", ")), object);
    }

    // Refers to an object of the caller. It is declared ahead of the data set, whose initialiser
    // reads the rate from it; members are initialised in the order of declaration.
    const ScopeSettings& settings;
    BoardSession& session;
    Output& output;
    DataConverter converter;
    DataSet dataSet;
    SignalMeasurement measurement;
    WaveformMeasurement waveform;
    quint32 baseClock = 0;
    // Zero means that the board has not reported its rate yet.
    double realRate = 0.0;
    int taken = 0;
    // Text of a failed file write; if it is set, run() prefers it to the session's message.
    QString failure;
};

// The settings are checked before the port is opened, and they live here so that they outlast the
// run that refers to them.
int scope(const Arguments& arguments, BoardSession& session, Output& output, QString* error) {
    ScopeSettings settings;
    if (!readScopeSettings(arguments, &settings, error))
        return ExitCode::BadArguments;
    const int connected = connectTo(session, arguments, FunctionId::Scope, "oscilloscope");
    if (connected != ExitCode::Done) {
        *error = session.errorString();
        return connected;
    }
    ScopeRun run(settings, session, output);
    return finishWithOutput(output, run.run(error), error);
}

} // namespace

// Expects arguments that parse() has accepted and that name a command. Since parse() also succeeds
// with --help or --version and no command, these have to be dealt with before the call.
int runCommand(const Arguments& arguments, Output& output, StopRequest& stop, QString* error) {
    // Listing ports talks to no board, so it needs neither a time-out nor a session.
    if (arguments.command == QLatin1String("ports"))
        return listPorts(arguments, output, error);
    const int timeoutMs = timeoutOf(arguments, error);
    // The exit code is chosen by the text, so error has to be looked at right after timeoutOf()
    // has set it.
    if (!error->isEmpty())
        return ExitCode::BadArguments;
    // Lives until the command returns, so handlers that are tied to it cannot fire afterwards.
    BoardSession session(timeoutMs, &stop);
    using Runner = int (*)(const Arguments&, BoardSession&, Output&, QString*);
    // The keys have to match the names in the command table of the argument parser; a command
    // added there needs an entry here.
    const QHash<QString, Runner> runners = {{QStringLiteral("identify"), identify},
                                            {QStringLiteral("scope"), scope},
                                            {QStringLiteral("voltmeter"), voltmeter},
                                            {QStringLiteral("generator"), generator},
                                            {QStringLiteral("pwm"), pwm},
                                            {QStringLiteral("pwm-input"), pwmInput},
                                            {QStringLiteral("counter"), counter}};
    // A name without an entry would give a null pointer, which the next line calls unchecked.
    const Runner runner = runners.value(arguments.command);
    return runner(arguments, session, output, error);
}
