// The identification exchange: the board's answers on channel 0, arriving through the parser,
// with the listeners that the main window attaches (the status panel, the target help page's
// anchor, the instrument buttons' capabilities, the oscilloscope converter's full scale). A
// model of the exchange written here checks every query the viewer sends and every value it
// takes from an answer.
//
// Input: records; by the kind (modulo 4): 0 and 1 an answer carrying the record's bytes, 2 "Next
// configuration", 3 a new connection (or, with bit 2 of the kind set, a disconnection).

#include "DataConverter.h"
#include "DeviceDescription.h"
#include "FuzzEnvironment.h"
#include "FuzzRecords.h"
#include "HelpWindow.h"
#include "MemoryDevice.h"
#include "OutsideText.h"
#include "Protocol.h"
#include "ProtocolCodes.h"
#include "StatusWidget.h"
#include "WireFrames.h"

#include <QLabel>
#include <QtEndian>

#include <cstdint>
#include <memory>
#include <optional>

namespace {

constexpr int CodeMax = 4096;
constexpr float VoltsMax = 3.3f;
constexpr int LastFunction = FunctionId::PulseCounter;
const char* const TargetHelpPage = "qrc:/help/help_targets.html";

QByteArray query(unsigned char item) {
    return WireFrames::commandFrame(Command::Device::GetItem, FunctionId::Device, item);
}

bool isTerminatedText(const QByteArray& payload) {
    return !payload.isEmpty() && payload.endsWith('\0');
}

QString textOf(const QByteArray& payload) {
    return QString::fromUtf8(payload.constData(),
                             int(qstrnlen(payload.constData(), uint(payload.size()))));
}

// What the viewer must do, step by step, by the rules of the exchange.
struct Model {
    bool attached = false;
    // An empty answer waiting for the next byte to complete it.
    bool emptyAnswerWaiting = false;
    bool identifying = false;
    // "Next configuration" pressed while an identification runs: each is sent once one ends.
    int waitingSwitches = 0;
    unsigned char pending = 0;
    QString targetName;
    QString configurationName;
    qint32 capabilities = -1;
};

// The main window's listeners, on one protocol.
class Viewer {
public:
    Viewer()
        : protocol(ReadBufferSize), status(protocol.getDeviceDescription()),
          converter(0, CodeMax, 0.0f, VoltsMax) {
        DeviceDescription* description = protocol.getDeviceDescription();
        QObject::connect(description, &DeviceDescription::valuesChanged, [this, description] {
            targetHelp().setAnchor(description->targetName);
            for (int id = FunctionId::Scope; id <= LastFunction; ++id)
                offered[id] = description->hasCapability(DeviceDescription::Capabilities(id));
        });
        QObject::connect(&protocol, &Protocol::supplyVoltageValue, [this](double volts) {
            supplyVolts = volts;
            converter.setDestMax(volts);
        });
    }

    static HelpWindow& targetHelp() {
        static HelpWindow window(TargetHelpPage);
        return window;
    }

    static constexpr int ReadBufferSize = 1024;
    Protocol protocol;
    MemoryDevice device;
    StatusWidget status;
    DataConverter converter;
    bool offered[LastFunction + 1] = {};
    std::optional<double> supplyVolts;
};

void expectWritten(Viewer& viewer, const QByteArray& frames, const char* what) {
    if (viewer.device.written() != frames)
        FuzzEnvironment::fail(what);
    viewer.device.clearWritten();
}

void expectDescription(Viewer& viewer, const Model& model) {
    const DeviceDescription* description = viewer.protocol.getDeviceDescription();
    if (description->targetName != model.targetName)
        FuzzEnvironment::fail("target name differs from the accepted answer");
    if (description->configurationName != model.configurationName)
        FuzzEnvironment::fail("configuration name differs from the accepted answer");
    if (description->capabilities != model.capabilities)
        FuzzEnvironment::fail("capabilities differ from the accepted answer");
}

// The board's names reach the panel as plain text on one line, no longer than it shows: as rich
// text, an image tag in a name would make the panel load whatever file the tag names.
void expectPlainPanel(const Viewer& viewer) {
    constexpr int LongestCaption = 28; // "No answer from the board on "
    for (const QLabel* label : viewer.status.findChildren<QLabel*>()) {
        if (label->textFormat() != Qt::PlainText)
            FuzzEnvironment::fail("a status label may render the board's text as markup");
        const QString text = label->text();
        if (text.size() > LongestCaption + OutsideText::NameLength)
            FuzzEnvironment::fail("a status label shows a name longer than the panel takes");
        for (const QChar c : text) {
            if (c.category() == QChar::Other_Control)
                FuzzEnvironment::fail("a status label shows a control character");
        }
    }
}

void restart(Viewer& viewer, Model& model, bool attach) {
    viewer.protocol.setDevice(attach ? &viewer.device : nullptr);
    model.attached = attach;
    model.emptyAnswerWaiting = false;
    model.identifying = true;
    model.waitingSwitches = 0;
    model.pending = Command::Query::TargetName;
    model.capabilities = -1;
    expectWritten(viewer, attach ? query(Command::Query::TargetName) : QByteArray(),
                  "a connection does not ask for the target name");
}

QByteArray switchOfConfiguration(Model& model) {
    model.identifying = true;
    model.pending = Command::Query::TargetName;
    return WireFrames::commandFrame(Command::Device::NextConfiguration, FunctionId::Device, 0) +
           query(Command::Query::TargetName);
}

// The board's answers carry no tag: a switch sent during an identification would have the
// board's answers taken for the wrong questions, so it waits for the identification's end.
void nextConfiguration(Viewer& viewer, Model& model) {
    viewer.protocol.nextDeviceConfiguration();
    if (model.identifying) {
        ++model.waitingSwitches;
        expectWritten(viewer, QByteArray(), "next configuration is sent during an identification");
        return;
    }
    const QByteArray expected = switchOfConfiguration(model);
    expectWritten(viewer, model.attached ? expected : QByteArray(),
                  "next configuration does not switch and ask for the target name");
}

// One answer taken by the exchange; returns the query that must follow it.
QByteArray takeAnswer(Viewer& viewer, Model& model, const QByteArray& payload) {
    if (!model.identifying)
        return {};
    switch (model.pending) {
    case Command::Query::TargetName:
        if (isTerminatedText(payload))
            model.targetName = textOf(payload);
        model.pending = Command::Query::SupplyVoltage;
        return query(model.pending);
    case Command::Query::SupplyVoltage:
        if (payload.size() == 4) {
            const double volts = qFromLittleEndian<quint32>(payload.constData()) * 0.001;
            if (viewer.supplyVolts != volts)
                FuzzEnvironment::fail("supply voltage differs from the answer");
        } else if (viewer.supplyVolts) {
            FuzzEnvironment::fail("a malformed voltage answer gave a supply voltage");
        }
        model.pending = Command::Query::ConfigurationName;
        return query(model.pending);
    case Command::Query::ConfigurationName:
        if (isTerminatedText(payload))
            model.configurationName = textOf(payload);
        model.pending = Command::Query::Capabilities;
        return query(model.pending);
    default:
        if (payload.size() == 4) {
            model.capabilities = qFromLittleEndian<qint32>(payload.constData());
            model.identifying = false;
            if (model.waitingSwitches > 0) {
                --model.waitingSwitches;
                return switchOfConfiguration(model);
            }
        }
        return {};
    }
}

// An empty transfer is complete only when the byte after it arrives, so an empty answer takes
// effect with the next answer's first byte.
void answer(Viewer& viewer, Model& model, const QByteArray& payload) {
    if (!model.attached)
        return;
    viewer.supplyVolts.reset();
    viewer.device.feed(WireFrames::transferFrame(FunctionId::Device, payload));
    viewer.protocol.processData();
    QByteArray next;
    if (model.emptyAnswerWaiting) {
        next += takeAnswer(viewer, model, {});
        model.emptyAnswerWaiting = false;
    }
    if (payload.isEmpty())
        model.emptyAnswerWaiting = true;
    else
        next += takeAnswer(viewer, model, payload);
    if (!model.identifying && viewer.supplyVolts)
        FuzzEnvironment::fail("a supply voltage outside the exchange");
    expectWritten(viewer, next, "the next query is not the one the exchange asks for");
    expectDescription(viewer, model);
    expectPlainPanel(viewer);
    for (int id = FunctionId::Scope; id <= LastFunction; ++id) {
        if (viewer.offered[id] != bool(model.capabilities & (1 << id)))
            FuzzEnvironment::fail("an instrument button does not follow the capabilities");
    }
    volatile unsigned int code = viewer.converter.toDevice(VoltsMax * 0.5f);
    volatile float volts = viewer.converter.fromDevice(CodeMax);
    (void)code;
    (void)volts;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv);
    FuzzEnvironment::buildOnce([] { Viewer::targetHelp(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Viewer viewer;
    Model model;
    restart(viewer, model, true);
    FuzzRecords input(data, size);
    FuzzRecords::Record record;
    while (input.next(record)) {
        switch (record.kind % 4) {
        case 2:
            nextConfiguration(viewer, model);
            break;
        case 3:
            restart(viewer, model, !(record.kind & 4));
            break;
        default:
            answer(viewer, model, record.toByteArray());
            break;
        }
    }
    return 0;
}
