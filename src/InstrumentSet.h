#ifndef INSTRUMENTSET_H
#define INSTRUMENTSET_H

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class DataConverter;
class FrequencyResponseWidget;
class Protocol;
class QWidget;

// The board's instrument windows, built on one protocol and wired to each other and to it in
// this one place, for the main window, the fuzz targets and the benchmarks alike. An instrument
// is its window class and one entry in the table in the source file.
class InstrumentSet {
public:
    struct Entry {
        // The caption of the main window's button and the window's title.
        QString caption;
        int functionId;
        QWidget* window;
    };

    // The converters, the oscilloscope's first, become children of converterParent, or of the
    // set when it is null.
    InstrumentSet(Protocol* protocol, QObject* converterParent);
    ~InstrumentSet();
    InstrumentSet(const InstrumentSet&) = delete;
    InstrumentSet& operator=(const InstrumentSet&) = delete;

    // In the order of the main window's buttons; a destroyed window's entry holds null.
    const std::vector<Entry>& entries() const { return shown; }
    // Null for a function id that no instrument has, or whose window was destroyed.
    QWidget* window(int functionId) const;
    template <typename Window> Window* find(int functionId) const {
        return qobject_cast<Window*>(window(functionId));
    }
    // The sweep of the generator through a circuit to the oscilloscope; it drives both windows.
    FrequencyResponseWidget* frequencyResponse() const { return frequencyResponseWindow.get(); }
    // Scaled by the board's supply voltage; the voltmeter's converter keeps the nominal range.
    DataConverter* scopeConverter() const { return scope; }
    // Back to the nominal range until the next board reports its supply.
    void forgetSupplyVoltage();
    // Closing the viewer destroys some windows ahead of the others.
    void destroyWindow(int functionId);
    // A converter of the board's nominal range, 0 … 4096 for 0 … 3.3 V.
    static DataConverter* nominalConverter(QObject* parent);

private:
    void wire(Protocol* protocol);

    std::unique_ptr<QObject> ownConverters;
    DataConverter* scope;
    DataConverter* voltmeter;
    // In the order they were built, which is the order of the function ids; destroyed backwards.
    std::vector<std::unique_ptr<QWidget>> windows;
    std::vector<Entry> shown;
    // Goes first: it drives the oscilloscope and the generator.
    std::unique_ptr<FrequencyResponseWidget> frequencyResponseWindow;
};

#endif // INSTRUMENTSET_H
