/*
 * Builds the instrument windows from one table, wires them together and controls the order in
 * which they are destroyed. Construction makes the two converters, then the windows by ascending
 * function id, then the entry list in table order, and wires last because the wiring finds windows
 * through that list. The windows are owned in one vector, while the entries hold plain pointers to
 * the same widgets, so destroying a window has to update both.
 */
#include "InstrumentSet.h"

#include "DataConverter.h"
#include "FrequencyResponseWidget.h"
#include "GeneratorWidget.h"
#include "PWMInputWidget.h"
#include "PWMWidget.h"
#include "Protocol.h"
#include "ProtocolCodes.h"
#include "PulseCounterWidget.h"
#include "ResponseMeasurement.h"
#include "ScopeWidget.h"
#include "VoltmeterWidget.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int LowestCode = 0;
constexpr int HighestCode = Encoding::Analog::FullScaleCode;
constexpr float LowestVolts = 0.0f;
constexpr float HighestVolts = static_cast<float>(Encoding::Analog::NominalVolts);

struct Converters {
    DataConverter* scope;
    DataConverter* voltmeter;
};

using Builder = std::unique_ptr<QWidget> (*)(Protocol*, int functionId, const Converters&);

// Fits windows that need no converter into the common Builder signature, so the table can hold
// them beside the two special builders; the converters are ignored.
template <typename Window>
std::unique_ptr<QWidget> build(Protocol* protocol, int functionId, const Converters&) {
    return std::make_unique<Window>(protocol, functionId);
}

std::unique_ptr<QWidget> buildScope(Protocol* protocol, int functionId, const Converters& c) {
    return std::make_unique<ScopeWidget>(protocol, functionId, c.scope);
}

std::unique_ptr<QWidget> buildVoltmeter(Protocol* protocol, int functionId, const Converters& c) {
    return std::make_unique<VoltmeterWidget>(protocol, functionId, c.voltmeter);
}

struct Instrument {
    const char* caption;
    int functionId;
    Builder builder;
};

// In the order of the main window's buttons. The windows are built in the order of their
// function ids.
const Instrument Instruments[] = {
    {"Oscilloscope", FunctionId::Scope, buildScope},
    {"Generator", FunctionId::Generator, build<GeneratorWidget>},
    {"PWM output", FunctionId::PWM, build<PWMWidget>},
    {"PWM input", FunctionId::PWMInput, build<PWMInputWidget>},
    {"Volt meter", FunctionId::Voltmeter, buildVoltmeter},
    {"Pulse counter", FunctionId::PulseCounter, build<PulseCounterWidget>},
};

// Both sweeps set the generator at every step: the one that runs refuses the other's start.
void shareGenerator(ResponseMeasurement* dcAnalysis, FrequencyResponseWidget* response) {
    FrequencySweep* sweep = response->sweep();
    // The receiver passed as context ends the connection when it is destroyed, so the lambda never
    // runs with a dangling pointer.
    QObject::connect(sweep, &FrequencySweep::started, dcAnalysis, [dcAnalysis] {
        dcAnalysis->setStartRefusal(QObject::tr("The frequency response sweep is using the "
                                                "generator. Start the DC analysis once it has "
                                                "finished or been stopped."));
    });
    // An empty text lifts the refusal, here and in the release below.
    QObject::connect(sweep, &FrequencySweep::finished, dcAnalysis,
                     [dcAnalysis] { dcAnalysis->setStartRefusal(QString()); });
    QObject::connect(dcAnalysis, &ResponseMeasurement::startSignal, response, [response] {
        response->setStartRefusal(
            QObject::tr("No sweep: the DC analysis is using the generator until it has finished."));
    });
    const auto release = [response] { response->setStartRefusal(QString()); };
    QObject::connect(dcAnalysis, &ResponseMeasurement::finished, response, release);
    // Destruction releases too, because a DC analysis that goes away in mid-run could otherwise
    // leave the frequency response refusing to start. If the response window has gone first, as in
    // the set's destructor, this connection has gone with it.
    QObject::connect(dcAnalysis, &QObject::destroyed, response, release);
}

} // namespace

// With a null parent the caller has to delete the converter.
DataConverter* InstrumentSet::nominalConverter(QObject* parent) {
    auto* converter = new DataConverter(LowestCode, HighestCode, LowestVolts, HighestVolts);
    converter->setParent(parent);
    return converter;
}

InstrumentSet::InstrumentSet(Protocol* protocol, QObject* converterParent) {
    // Without an outside parent the set makes its own holder object, so the converters still have
    // an owner. That member outlives the windows, which the destructor empties first. An outside
    // parent must stay alive for as long as the set uses the converters.
    if (converterParent == nullptr) {
        ownConverters = std::make_unique<QObject>();
        converterParent = ownConverters.get();
    }
    scope = nominalConverter(converterParent);
    voltmeter = nominalConverter(converterParent);

    // Pointers into the table are sorted rather than the table itself, which keeps the button
    // order and lets each pointer still tell its table index.
    std::vector<const Instrument*> byFunctionId;
    for (const Instrument& instrument : Instruments)
        byFunctionId.push_back(&instrument);
    std::sort(
        byFunctionId.begin(), byFunctionId.end(),
        [](const Instrument* a, const Instrument* b) { return a->functionId < b->functionId; });
    std::vector<QWidget*> built(std::size(Instruments), nullptr);
    for (const Instrument* instrument : byFunctionId) {
        windows.push_back(
            instrument->builder(protocol, instrument->functionId, {scope, voltmeter}));
        // The distance from the table's start is the button position: "PWM input" is the fourth
        // entry, so its window lands in built[3] whenever it is built.
        built[size_t(instrument - Instruments)] = windows.back().get();
    }
    for (size_t i = 0; i < std::size(Instruments); ++i)
        shown.push_back(
            {QString::fromLatin1(Instruments[i].caption), Instruments[i].functionId, built[i]});
    wire(protocol);
}

InstrumentSet::~InstrumentSet() {
    frequencyResponseWindow.reset();
    // A vector does not promise the order in which it destroys its elements, so the windows are
    // removed one by one from the back, the last built going first.
    while (!windows.empty())
        windows.pop_back();
}

// What connects the instruments to each other and to the board beyond their own protocol
// wiring: the DC analysis drives the generator, the frequency response drives the generator and
// the oscilloscope (one of the two at a time), and the board's supply voltage scales the
// oscilloscope's converter.
void InstrumentSet::wire(Protocol* protocol) {
    frequencyResponseWindow =
        std::make_unique<FrequencyResponseWidget>(protocol, find<ScopeWidget>(FunctionId::Scope),
                                                  find<GeneratorWidget>(FunctionId::Generator));
    // The result is used unchecked here, so the table must keep a VoltmeterWidget under the
    // voltmeter's function id; find() gives null for a missing id or another window class.
    auto* voltmeterWindow = find<VoltmeterWidget>(FunctionId::Voltmeter);
    voltmeterWindow->setGenerator(find<GeneratorWidget>(FunctionId::Generator));
    shareGenerator(voltmeterWindow->dcAnalysisWindow(), frequencyResponseWindow.get());
    // Only the oscilloscope's converter follows the reported supply.
    QObject::connect(protocol, &Protocol::supplyVoltageValue, scope, &DataConverter::setDestMax);
}

// Restoring the upper voltage is enough, as it is the one value that the supply signal changes.
void InstrumentSet::forgetSupplyVoltage() {
    scope->setDestMax(HighestVolts);
}

QWidget* InstrumentSet::window(int functionId) const {
    for (const Entry& entry : shown) {
        if (entry.functionId == functionId)
            return entry.window;
    }
    return nullptr;
}

// A second call for the same id does nothing, since the entry already holds null. The entry itself
// stays, so the positions of the others do not shift.
void InstrumentSet::destroyWindow(int functionId) {
    for (Entry& entry : shown) {
        if (entry.functionId != functionId || entry.window == nullptr)
            continue;
        // The search always succeeds, because each non-null entry points to a widget that the
        // vector owns; erase() relies on this. Erasing deletes the widget and keeps the remaining
        // windows in the order they were built.
        const auto owned = std::find_if(windows.begin(), windows.end(), [&entry](const auto& w) {
            return w.get() == entry.window;
        });
        windows.erase(owned);
        entry.window = nullptr;
    }
}
