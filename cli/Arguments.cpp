/*
 * Splits the words of a command line into a command, a port, flags and valued options, and checks
 * them against a static table of what the commands take. The words are walked once from left to
 * right: the first plain word selects the table row, and later options are checked against that
 * row, so a command's own options have to follow it while the global ones may stand before it.
 * Whether a port is needed is settled after the walk, when it is known if the simulated board was
 * asked for. Values are kept as text; their numbers and units are not judged here.
 */
#include "Arguments.h"

namespace {

// Names are held without their dashes. An option in neither list is refused unless it is a global
// one.
struct CommandOptions {
    const char* name;
    bool needsPort;
    QStringList valueOptions;
    QStringList flagOptions;
};

// Accepted before or after any command. The global flags are not listed here, because parse() maps
// each of them to a field of its own.
const QStringList GlobalValueOptions = {QStringLiteral("timeout")};

const QList<CommandOptions>& commandTable() {
    // Built on the first call and kept until the program ends, so the pointers that findCommand()
    // returns into it stay valid.
    static const QList<CommandOptions> table = {
        {"ports", false, {}, {}},
        {"identify", true, {}, {}},
        {"scope",
         true,
         {"channels", "rate", "samples", "trigger", "edge", "position", "trigger-channel", "mode",
          "count", "out"},
         {}},
        {"voltmeter", true, {"samples", "duration", "count", "out"}, {}},
        {"generator", true, {"shape", "frequency", "amplitude", "offset", "fixed"}, {"stop"}},
        {"pwm", true, {"frequency", "duty"}, {"stop"}},
        {"pwm-input", true, {"count"}, {}},
        {"counter", true, {"count"}, {}},
    };
    return table;
}

// Compares the whole name, case included; null when the table has no such command.
const CommandOptions* findCommand(const QString& name) {
    for (const CommandOptions& options : commandTable()) {
        if (name == QLatin1String(options.name))
            return &options;
    }
    return nullptr;
}

} // namespace

// The fields are filled while the words are read, so after a false return they hold whatever came
// before the word that failed. The error text is written only on failure.
bool Arguments::parse(const QStringList& args, QString* error) {
    const CommandOptions* options = nullptr;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& word = args[i];
        // Has to be tested before the check for two dashes, which would take it for a command or a
        // port.
        if (word == QLatin1String("-v")) {
            version = true;
            continue;
        }
        // The first such word is the command. Later ones are set aside, since a --simulated
        // further on still decides whether a port is expected.
        if (!word.startsWith(QLatin1String("--"))) {
            if (options != nullptr) {
                positional.append(word);
                continue;
            }
            command = word;
            options = findCommand(command);
            // Without a table row the following options could not be checked, so the walk ends
            // here and a later --help is not reached.
            if (options == nullptr) {
                *error = QStringLiteral("unknown command \"%1\" (try --help)").arg(command);
                return false;
            }
            continue;
        }
        QString name = word.mid(2);
        QString value;
        // Only the first equals sign splits: --out=a=b.csv gives the name out and the value
        // a=b.csv. An empty value after the sign still counts as given, so the next word is not
        // consumed.
        const int equals = name.indexOf('=');
        const bool inlineValue = equals >= 0;
        if (inlineValue) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        }
        bool* globalFlag = name == QLatin1String("help")          ? &help
                           : name == QLatin1String("version")     ? &version
                           : name == QLatin1String("json")        ? &json
                           : name == QLatin1String("simulated")   ? &simulated
                           : name == QLatin1String("device-text") ? &deviceText
                                                                  : nullptr;
        // A command's flags are known only once its name was read: --stop ahead of pwm ends as an
        // unknown option.
        const bool commandFlag = options != nullptr && options->flagOptions.contains(name);
        if (globalFlag != nullptr || commandFlag) {
            if (inlineValue) {
                *error = QStringLiteral("option --%1 takes no value").arg(name);
                return false;
            }
            // A command's flag is stored with an empty text, which is enough for has() to find it.
            if (globalFlag != nullptr)
                *globalFlag = true;
            else
                values.insert(name, QString());
            continue;
        }
        const bool valueOption = GlobalValueOptions.contains(name) ||
                                 (options != nullptr && options->valueOptions.contains(name));
        if (!valueOption) {
            *error = options != nullptr
                         ? QStringLiteral("%1 has no option --%2").arg(command, name)
                         : QStringLiteral("unknown option --%1 (try --help)").arg(name);
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("option --%1 needs a value").arg(name);
                return false;
            }
            // The next word is taken as it stands, even if it starts with a dash; the increment
            // keeps the loop from reading it a second time.
            value = args[++i];
        }
        // Inserting replaces an earlier entry, so the last of repeated options counts: --count 2
        // --count 5 gives 5.
        values.insert(name, value);
    }
    // Help and version need neither a command nor a port, so the checks below are skipped.
    if (help || version)
        return true;
    if (options == nullptr) {
        *error = QStringLiteral("no command given (try --help)");
        return false;
    }
    // With --simulated the port stays empty and a word after the command is surplus: "identify
    // ttyACM0" sets the port, "identify ttyACM0 --simulated" fails below.
    if (options->needsPort && !simulated) {
        if (positional.isEmpty()) {
            *error = QStringLiteral("%1 needs a port (see kelvra-cli ports) or --simulated")
                         .arg(command);
            return false;
        }
        port = positional.takeFirst();
    }
    if (!positional.isEmpty()) {
        *error = QStringLiteral("unexpected argument \"%1\"").arg(positional.first());
        return false;
    }
    return true;
}

// Written by hand beside commandTable() and the defaults and ranges coded with the commands; a
// changed option has to be changed in each of these places.
QString Arguments::usage() {
    return QStringLiteral(
        "Usage: kelvra-cli COMMAND [PORT | --simulated] [OPTIONS]\n"
        "Controls and reads a Kelvra measurement board from scripts.\n"
        "\n"
        "Commands:\n"
        "  ports                    the serial ports (with --simulated, the simulated board too)\n"
        "  identify PORT            target, supply, configuration and offered instruments\n"
        "  scope PORT               oscilloscope captures and their statistics\n"
        "      --channels 1,2       channels to capture (1 to 4; default 1)\n"
        "      --rate 100k          sample rate in Hz (default 1k)\n"
        "      --samples 4096       samples per capture (10 to 16384; default 1024)\n"
        "      --trigger 1.5        trigger level in V (default 1.5)\n"
        "      --edge rising        rising, falling or both (default rising)\n"
        "      --position 15        trigger position in % of the capture (default 15)\n"
        "      --trigger-channel 1  channel that triggers (default the first captured)\n"
        "      --mode normal        normal, auto or single (default normal)\n"
        "      --count N            captures to take (default 1)\n"
        "      --out FILE.csv       each capture as a CSV file (FILE-0001.csv ... when N > 1)\n"
        "  voltmeter PORT           voltmeter readings\n"
        "      --samples 10         conversions averaged per reading (1 to 256; default 1)\n"
        "      --duration 60s       read for this long (s, ms, min, h), or\n"
        "      --count N            take N readings (default 1 without --duration)\n"
        "      --out FILE.csv       log the readings to a CSV file\n"
        "  generator PORT           sets the signal generator and leaves it running\n"
        "      --shape sine         sine, triangle, square, saw or noise (default sine)\n"
        "      --frequency 1k       frequency in Hz (default 100)\n"
        "      --amplitude 50       amplitude in % (default 100)\n"
        "      --offset 0           offset in % (default 0)\n"
        "      --fixed 1.0          a fixed output voltage in V instead of a waveform\n"
        "      --stop               stop the generator\n"
        "  pwm PORT                 sets the PWM output and leaves it running\n"
        "      --frequency 10k      frequency in Hz (default 100)\n"
        "      --duty 25            duty cycle in % (default 50)\n"
        "      --stop               stop the PWM output\n"
        "  pwm-input PORT           frequency and duty cycle on the PWM input\n"
        "      --count N            readings to take (default 1)\n"
        "  counter PORT             frequency from the pulse counter\n"
        "      --count N            readings to take (default 1)\n"
        "\n"
        "Options of every command:\n"
        "  --json                   one JSON object per line instead of text\n"
        "  --timeout 5              seconds to wait for the board at each step (default 5)\n"
        "  --simulated              use the simulated board instead of PORT\n"
        "  --device-text            show the board's own text on standard error\n"
        "  --help                   this text\n"
        "  --version, -v            the program's version\n"
        "\n"
        "A --count of 0, or Ctrl-C, reads until interrupted; the instrument is stopped before\n"
        "the program ends.\n"
        "\n"
        "Exit status: 0 done, 2 bad arguments, 3 no such port, 4 no answer from the board,\n"
        "5 instrument not offered, 6 write failed, 7 port lost, 130 interrupted.\n");
}
