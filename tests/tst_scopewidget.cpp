/*
 * Tests the oscilloscope window against a protocol whose port is a memory device: bytes fed to the
 * device act as the board, and the frames written to it are decoded back into commands. A
 * ScopeBench joins device, protocol, converter and window, and a test typically clicks or emits on
 * a control, feeds a capture and then reads commands, labels or plot items. Parsing runs inside
 * the feeding call, so most results can be checked at once; throttled controls, file dialogs, the
 * light's fallback and repainting need the event loop. Code 4096 stands for 3.3 V unless a row
 * changes the supply, and stacked traces lie 4 V apart.
 */
#include "ButtonHit.h"
#include "ButtonShortcut.h"
#include "CapturePayload.h"
#include "ChannelControl.h"
#include "ChannelSelector.h"
#include "DataConverter.h"
#include "ExtendedPlot.h"
#include "FileAnswers.h"
#include "FrequencyControl.h"
#include "MemoryDevice.h"
#include "OpenWatcher.h"
#include "PlotMenu.h"
#include "Protocol.h"
#include "RunLight.h"
#include "SaveDialogs.h"
#include "ScopeWidget.h"
#include "ShortcutKeys.h"
#include "SliderControl.h"
#include "TestStep.h"
#include "TimerState.h"
#include "WidgetFinder.h"
#include "WireFrames.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int ScopeId = FunctionId::Scope;

// A written frame taken apart again, so that tests compare code, value and addressee instead of
// raw bytes.
struct SentCommand {
    char code;
    quint32 value;
    int functionId;
};

// The value takes bytes 1 to 4, lowest first, then come the code and the function id, so a frame
// needs at least seven bytes. Bytes E8 03 00 00 give 0xE8 + 0x03 × 256 = 1000. The cast to quint8
// comes before the widening: a negative char such as E8 would otherwise fill the upper bits with
// ones.
SentCommand decode(const QByteArray& frame) {
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= quint32(quint8(frame.at(1 + i))) << (8 * i);
    }
    return {frame.at(5), value, quint8(frame.at(6))};
}

// Addressed to the oscilloscope unless a test names another function to see that the window
// ignores its data.
QByteArray transferFrame(const QByteArray& payload, int channel = ScopeId) {
    return WireFrames::transferFrame(channel, payload);
}

QByteArray replyFrame(char code, quint32 value, int functionId = ScopeId) {
    return WireFrames::commandFrame(static_cast<unsigned char>(code), functionId, value);
}

// One analog buffer whose channels hold the given codes, frame by frame.
QByteArray analogCapture(const QVector<QVector<int>>& codesPerChannel) {
    // The payload starts with the number of buffers, here 1, and one descriptor for each buffer;
    // the samples follow. The callers give channels of equal length.
    const int channels = codesPerChannel.size();
    QByteArray payload;
    payload.append(char(1));
    payload.append(CapturePayload::descriptor(channels, 2, 0));
    return payload + CapturePayload::analogFrames(codesPerChannel);
}

// The code comes first and the count second, the reverse of QVector's own constructor. With the
// bench's converter, code 2048 is 1.65 V.
QVector<int> constantCodes(int code, int count) {
    return QVector<int>(count, code);
}

// The two payloads of the data-set rejection example: 7 data bytes cannot be shared by frames
// of 2 and 4 bytes.
QByteArray rejectedCapture() {
    // The header announces two buffers, and the values 1 to 7 are the data. One frame of each
    // buffer takes 6 bytes, which leaves 1 over.
    return CapturePayload::bytes({0x02, 0x18, 0x28, 1, 2, 3, 4, 5, 6, 7});
}

// Eight buffers of 15 digital channels and no data: 120 streams from a board with four inputs.
QByteArray tooManyStreamsCapture() {
    // With no data at all there is nothing to share out wrongly, so it is the number of streams
    // that has to get this payload rejected.
    return QByteArray(1, char(8)) + QByteArray(8, CapturePayload::descriptor(15, 1, 1));
}

// Ends the test program when the child is missing, so the callers use the result without a null
// check. Both the type and the object name must match, at any depth below the parent.
template <typename T> T* childNamed(QObject* parent, const QString& name) {
    T* child = parent->findChild<T*>(name);
    if (child == nullptr) {
        qFatal("no child %s", qPrintable(name));
    }
    return child;
}

// The text must match exactly, and the first match wins. As above, a missing child ends the
// program, so a bare call serves as a check that the child exists.
template <typename T> T* childWithText(QObject* parent, const QString& text) {
    const auto children = parent->findChildren<T*>();
    for (T* child : children) {
        if (child->text() == text) {
            return child;
        }
    }
    qFatal("no child with text %s", qPrintable(text));
    return nullptr;
}

// Searches by the fixed beginning because the reading after it changes. The first match wins, so
// the colon in "Max:" matters: without it the prefix would also fit "Maximum input impedance".
QLabel* labelStartingWith(QObject* parent, const QString& prefix) {
    const auto labels = parent->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->text().startsWith(prefix)) {
            return label;
        }
    }
    qFatal("no label starting with %s", qPrintable(prefix));
    return nullptr;
}

// The word the run-state light shows next to its image.
QString lightText(const ScopeWidget* scope) {
    return runLightText(scope);
}

// A scope window attached to a protocol whose port is a memory device.
struct ScopeBench {
    // The device is set before the window exists, so the window does not see that connection and
    // sends no settings for it. Clearing the device afterwards lets sent() start from nothing.
    ScopeBench() {
        protocol.setDevice(&device);
        scope = std::make_unique<ScopeWidget>(&protocol, ScopeId, &converter);
        device.clearWritten();
    }

    // The bytes are parsed before this returns, so tests look at the window's reaction in the next
    // statement without running the event loop.
    void receive(const QByteArray& bytes) {
        device.feed(bytes);
        protocol.processData();
    }
    void capture(const QByteArray& payload, int channel = ScopeId) {
        receive(transferFrame(payload, channel));
    }

    // The commands written since the last clearWritten(), oldest first, for whichever function
    // they were meant.
    QVector<SentCommand> sent() const {
        QVector<SentCommand> commands;
        const auto frames = device.writtenFrames();
        for (const QByteArray& frame : frames) {
            commands.append(decode(frame));
        }
        return commands;
    }
    // Taking the last element of an empty list is undefined, so a test that expected a command
    // ends here with a message.
    SentCommand lastSent() const {
        const auto commands = sent();
        if (commands.isEmpty()) {
            qFatal("nothing was sent");
        }
        return commands.last();
    }

    ExtendedPlot* plot() const { return childNamed<ExtendedPlot>(scope.get(), "plot"); }
    // The two trigger lines are found by their place in the plot's item list: the level line
    // first, the position line second. An item put in before them would break both lookups;
    // cursors added later do not.
    QCPItemLine* levelLine() const { return qobject_cast<QCPItemLine*>(plot()->item(0)); }
    QCPItemLine* positionLine() const { return qobject_cast<QCPItemLine*>(plot()->item(1)); }
    QPushButton* button(const QString& text) const {
        return childWithText<QPushButton>(scope.get(), text);
    }
    QCheckBox* checkBox(const QString& text) const {
        return childWithText<QCheckBox>(scope.get(), text);
    }
    SliderControl* slider(const QString& name) const {
        return childNamed<SliderControl>(scope.get(), name);
    }
    FrequencyControl* sampleRate() const {
        return childNamed<FrequencyControl>(scope.get(), "sampleRateControl");
    }
    QAction* offsetAction() const {
        return childWithText<QAction>(scope.get(), QStringLiteral("Offset channels"));
    }
    QString labelText(const QString& prefix) const {
        return labelStartingWith(scope.get(), prefix)->text();
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // window goes while the device, protocol and converter it was given still exist.
    MemoryDevice device;
    Protocol protocol{1024};
    // Maps codes 0 to 4096 onto 0 to 3.3 V, about 0.8 mV a code. The highest code used as a
    // near-full reading, 4095, is therefore 3.2992 V and not 3.3 V.
    DataConverter converter{0, 4096, 0.0f, 3.3f};
    std::unique_ptr<ScopeWidget> scope;
};

using WidgetFinder::press;

// What the widgets of one window were asked to do: lay out again, paint.
class WindowEvents : public QObject {
public:
    // Installed on the application object, the filter sees the events of every widget without
    // having to be attached to each one, including children created later.
    explicit WindowEvents(QWidget* watchedWindow) : window(watchedWindow) {
        qApp->installEventFilter(this);
    }
    ~WindowEvents() override { qApp->removeEventFilter(this); }

    int layoutRequests = 0;
    // Paint events by widget. A widget that was not painted has no entry, and value() then gives
    // 0, which is what the tests compare with.
    QHash<const QWidget*, int> paints;

protected:
    // Counts and passes on: returning false lets the event reach its target, so watching does not
    // change what the window does.
    bool eventFilter(QObject* target, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(target);
        // Events of objects that are not widgets, and of widgets in other top-level windows such
        // as a menu or a dialog, are not counted.
        if (widget == nullptr || widget->window() != window) {
            return false;
        }
        if (event->type() == QEvent::LayoutRequest) {
            ++layoutRequests;
        } else if (event->type() == QEvent::Paint) {
            ++paints[widget];
        }
        return false;
    }

private:
    QWidget* window;
};

// Laying out a window may take several turns of the event loop, each asking for the next; true
// once a turn asks for none.
bool layoutSettled(QWidget* window) {
    // Each turn counts with a fresh watcher, so a request from an earlier turn does not spoil a
    // quiet one. The limit makes a window that keeps asking for a new layout fail the test instead
    // of hanging it.
    constexpr int MostTurns = 100;
    for (int turn = 0; turn < MostTurns; ++turn) {
        WindowEvents events(window);
        QCoreApplication::processEvents();
        if (events.layoutRequests == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// The class has no members and no init(): each slot builds its own window, so the rows and tests
// do not depend on their order.
class TestScopeWidget : public QObject {
    Q_OBJECT
private slots:
    void windowLayout();
    void constructionSendsNothing();
    void reconnectionSendsFiveSettings();
    void settingCommands_data();
    void settingCommands();
    void throttledSliderSendsLatestValue();
    void triggerEdges_data();
    void triggerEdges();
    void autoTriggerSendsCheckState();
    void channelSelection();
    void runCommands_data();
    void runCommands();
    void startSendsTheSettingsShown_data();
    void startSendsTheSettingsShown();
    void appliedSettingsAreShownAndSentAtOnce_data();
    void appliedSettingsAreShownAndSentAtOnce();
    void replies_data();
    void replies();
    void homeViewAndTriggerLines_data();
    void homeViewAndTriggerLines();
    void statistics_data();
    void statistics();
    void waveformMeasurements_data();
    void waveformMeasurements();
    void storeAllChannels();
    void storeAllChannelsDescribesTheCapture();
    void yCursorsReadTheChannelsOwnVolts_data();
    void yCursorsReadTheChannelsOwnVolts();
    void storeAllChannelsFailureIsReported();
    void keyboardShortcuts_data();
    void keyboardShortcuts();
    void resetZoomShortcut();
    void shortcutsWaitWhileAValueIsTyped();
    void captureForAnotherFunctionChangesNothing();
    void singleShotCaptureStopsTheLight();
    void rejectedPayloadOnlyPingsTheLight_data();
    void rejectedPayloadOnlyPingsTheLight();
    void rejectedFirstPayloadOnlyPingsTheLight_data();
    void rejectedFirstPayloadOnlyPingsTheLight();
    void capturesWithoutVoltagesSkipStatistics_data();
    void capturesWithoutVoltagesSkipStatistics();
    void switchingOffsetsRestacksTraces();
    void triggerPreviewFollowsSliderWithoutSending();
    void averagingShowsBlockMeans();
    void averagingRestartsWhenChannelsChange();
    void closingWithFocusInAValueField();
    void capturesRepaintOnlyWhatChanged();
    void logsTheMeasurementsOfEachCapture_data();
    void logsTheMeasurementsOfEachCapture();
    void logStops_data();
    void logStops();
    void eachLoggedRowNamesItsChannel();
};

// Pins down a new window before any user action or capture. Other tests build on these defaults,
// such as the rising edge, the 1.5 V level, the 1 kHz rate and channel 1 alone.
void TestScopeWidget::windowLayout() {
    ScopeBench bench;
    ScopeWidget* scope = bench.scope.get();

    const auto menus = scope->menuBar()->actions();
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus.first()->text(), QStringLiteral("&Settings"));
    QVERIFY(bench.offsetAction()->isCheckable());
    QVERIFY(bench.offsetAction()->isChecked());
    // The result is not needed: the lookup ends the program if the action is missing.
    childWithText<QAction>(scope, QStringLiteral("Set JS script"));

    QCOMPARE(bench.plot()->xAxis->label(), QStringLiteral("Time (ms)"));
    QCOMPARE(bench.plot()->yAxis->label(), QStringLiteral("Voltage (V)"));
    QCOMPARE(bench.plot()->graphCount(), 1);
    // The trigger lines stay hidden until a capture gives them a time axis to lie on.
    QVERIFY(!bench.levelLine()->visible());
    QVERIFY(!bench.positionLine()->visible());

    const QStringList titles{"Control", "Measurement", "Status"};
    for (const QString& title : titles) {
        auto* dock = childNamed<QDockWidget>(scope, title);
        QCOMPARE(dock->windowTitle(), title);
        QCOMPARE(scope->dockWidgetArea(dock), Qt::RightDockWidgetArea);
        QVERIFY(!dock->features().testFlag(QDockWidget::DockWidgetClosable));
        QVERIFY(dock->features().testFlag(QDockWidget::DockWidgetFloatable));
    }
    auto* control = childNamed<QDockWidget>(scope, "Control");
    // The list leaves out the dock it is asked about, so 2 means that the three docks share one
    // group of tabs.
    QCOMPARE(scope->tabifiedDockWidgets(control).size(), 2);

    QVERIFY(bench.checkBox("Rising edge")->isChecked());
    QVERIFY(!bench.checkBox("Falling edge")->isChecked());
    QVERIFY(!bench.checkBox("Auto trigger")->isChecked());
    QVERIFY(!bench.checkBox("Single")->isChecked());
    QVERIFY(!bench.checkBox("Enable JS")->isChecked());
    QCOMPARE(bench.slider("triggerSlider")->getValue(), 1.5f);
    QCOMPARE(bench.slider("positionSlider")->getValue(), 15.0f);
    QCOMPARE(bench.slider("bufferSlider")->getValue(), 1024.0f);
    QCOMPARE(bench.slider("averagingSlider")->getValue(), 0.0f);
    QCOMPARE(bench.sampleRate()->getValue(), 1000.0f);
    // Bit 0 of the mask is channel 1.
    QCOMPARE(scope->findChild<ChannelControl*>()->getActiveChannelMask(), 1u);
    for (const char* text : {"Start", "Stop", "Reset Zoom", "Show recording", "Show spectrum"}) {
        bench.button(text);
    }
    // The readings before the first capture have one space and one decimal, "0.0 V", while
    // measured ones look like "Average:  1.6500 V". Tests use the difference to tell that nothing
    // has been measured.
    QCOMPARE(bench.labelText("Samples:"), QStringLiteral("Samples: ?"));
    QCOMPARE(bench.labelText("Average:"), QStringLiteral("Average: 0.0 V"));
    QCOMPARE(bench.labelText("Max:"), QStringLiteral("Max: 0.0 V"));
    QCOMPARE(bench.labelText("Min:"), QStringLiteral("Min: 0.0 V"));
    QCOMPARE(bench.labelText("Noise:"), QStringLiteral("Noise: 0.0 V"));
    QCOMPARE(bench.labelText("Frequency:"), QStringLiteral("Frequency: ---"));
    QCOMPARE(bench.labelText("Period:"), QStringLiteral("Period: ---"));
    QCOMPARE(bench.labelText("Vpp:"), QStringLiteral("Vpp: 0.0 V"));
    QCOMPARE(bench.labelText("RMS:"), QStringLiteral("RMS: 0.0 V"));
    QCOMPARE(bench.labelText("Maximum input"), QStringLiteral("Maximum input impedance: ? Ohms"));
    QCOMPARE(lightText(scope), QStringLiteral("Stopped"));

    auto* results = childNamed<QTableWidget>(scope, "scriptResults");
    QCOMPARE(results->columnCount(), 2);
    QVERIFY(results->horizontalHeader()->isHidden());
    QVERIFY(results->verticalHeader()->isHidden());
}

// Sets the parts up by hand because ScopeBench clears the device after building the window, which
// would hide a frame sent by the constructor.
void TestScopeWidget::constructionSendsNothing() {
    MemoryDevice device;
    Protocol protocol(1024);
    protocol.setDevice(&device);
    device.clearWritten();
    DataConverter converter(0, 4096, 0.0f, 3.3f);
    ScopeWidget scope(&protocol, ScopeId, &converter);
    // With every control's throttle standing still, no frame can come later either.
    QVERIFY(throttlesAtRest(&scope));
    QCOMPARE(device.written(), QByteArray());
}

void TestScopeWidget::reconnectionSendsFiveSettings() {
    ScopeBench bench;
    // Setting the same device again counts as a new connection. This time the window exists and
    // restores its settings on the board.
    bench.protocol.setDevice(&bench.device);
    const auto sent = bench.sent();
    QCOMPARE(sent.size(), 6); // the five settings, then the board's identification query
    // The initial values in the board's units: 1.5 V is 1.5 / 3.3 × 4096 = 1861.8, cut to 1861; 15
    // % is 150 tenths of a percent; 0x03E8 is 1000 Hz; the last two are the rising edge and
    // channel 1.
    const QVector<QPair<char, quint32>> expected{
        {'T', 1861}, {'D', 150}, {'F', 0x03E8}, {'P', 1}, {'C', 1}};
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(sent[i].code, expected[i].first);
        QCOMPARE(sent[i].value, expected[i].second);
        QCOMPARE(sent[i].functionId, ScopeId);
    }
    // The last frame goes to the device itself, not to the oscilloscope.
    QCOMPARE(sent[5].functionId, FunctionId::Device);
}

void TestScopeWidget::settingCommands_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<float>("value");
    QTest::addColumn<double>("supply");
    QTest::addColumn<char>("code");
    QTest::addColumn<quint32>("expected");

    // Trigger volts become codes as volts / supply × 4096, cut to a whole number. 1 mV gives 1.24
    // and so 1.
    QTest::newRow("trigger 3.3 V") << "triggerSlider" << 3.3f << 3.3 << 'T' << 4096u;
    QTest::newRow("trigger 1.5 V") << "triggerSlider" << 1.5f << 3.3 << 'T' << 1861u;
    QTest::newRow("trigger 1 mV") << "triggerSlider" << 0.001f << 3.3 << 'T' << 1u;
    QTest::newRow("trigger 0 V") << "triggerSlider" << 0.0f << 3.3 << 'T' << 0u;
    QTest::newRow("trigger on a 3.0 V supply") << "triggerSlider" << 1.5f << 3.0 << 'T' << 2048u;
    // The level is not limited to the supply: 3.3 / 3.0 × 4096 = 4505.6 is sent as 4505, above the
    // 4096 of full scale.
    QTest::newRow("trigger above a 3.0 V supply") << "triggerSlider" << 3.3f << 3.0 << 'T' << 4505u;
    // Positions travel in tenths of a percent, so 0.1 % is the smallest step and 100 % is 1000.
    QTest::newRow("position 15 %") << "positionSlider" << 15.0f << 3.3 << 'D' << 150u;
    QTest::newRow("position 0.1 %") << "positionSlider" << 0.1f << 3.3 << 'D' << 1u;
    QTest::newRow("position 100 %") << "positionSlider" << 100.0f << 3.3 << 'D' << 1000u;
    QTest::newRow("position 33.3 %") << "positionSlider" << 33.3f << 3.3 << 'D' << 333u;
    QTest::newRow("buffer 1024") << "bufferSlider" << 1024.0f << 3.3 << 'B' << 1024u;
    QTest::newRow("buffer 16384") << "bufferSlider" << 16384.0f << 3.3 << 'B' << 16384u;
    QTest::newRow("buffer 10") << "bufferSlider" << 10.0f << 3.3 << 'B' << 10u;
    QTest::newRow("rate 1 kHz") << "sampleRateControl" << 1000.0f << 3.3 << 'F' << 0x03E8u;
    // The rows show a number in the low bits and its unit in the top ones: plain for Hz, 0x4000
    // for kHz, 0x8000 for MHz. 12.5 kHz is sent as 0x4000 + 12, so the half is lost; 1 MHz still
    // goes as 1000 kHz, 0x4000 + 0x3E8.
    QTest::newRow("rate 12.5 kHz") << "sampleRateControl" << 12500.0f << 3.3 << 'F' << 0x400Cu;
    QTest::newRow("rate 1 MHz") << "sampleRateControl" << 1e6f << 3.3 << 'F' << 0x43E8u;
    QTest::newRow("rate 10 MHz") << "sampleRateControl" << 1e7f << 3.3 << 'F' << 0x800Au;
}

// The controls' throttled signals are what the window listens to for device commands.
void TestScopeWidget::settingCommands() {
    QFETCH(QString, control);
    QFETCH(float, value);
    QFETCH(double, supply);
    QFETCH(char, code);
    QFETCH(quint32, expected);

    ScopeBench bench;
    // The supply changes after the window was built, so the conversion has to use the converter's
    // range at the time of sending.
    bench.converter.setDestMax(supply);
    // Looked up as a plain object because the named control is a slider in some rows and the
    // frequency control in others.
    QObject* source = childNamed<QObject>(bench.scope.get(), control);
    if (auto* slider = qobject_cast<SliderControl*>(source)) {
        // Emitting the delayed signal directly skips the throttle, so the command must be there
        // when emit returns.
        emit slider->valueChangedDelayed(value);
    } else {
        emit qobject_cast<FrequencyControl*>(source)->valueChangedDelayed(value);
    }

    const auto sent = bench.sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].code, code);
    QCOMPARE(sent[0].value, expected);
    QCOMPARE(sent[0].functionId, ScopeId);
}

void TestScopeWidget::throttledSliderSendsLatestValue() {
    ScopeBench bench;
    SliderControl* buffer = bench.slider("bufferSlider");
    // Setting the value, unlike emitting the delayed signal, goes through the throttle.
    buffer->setValue(2000.0f);
    buffer->setValue(3000.0f);
    // Both changes come before the throttle's delay can end: one command, with the later value.
    QTRY_COMPARE_WITH_TIMEOUT(bench.sent().size(), 1, 5000);
    QVERIFY(throttlesAtRest(bench.scope.get()));
    // Counted a second time once the throttles have come to rest: the wait above ends with the
    // first command and would miss a late second one.
    QCOMPARE(bench.sent().size(), 1);
    QCOMPARE(bench.lastSent().code, 'B');
    QCOMPARE(bench.lastSent().value, 3000u);
}

// Bit 0 stands for the rising edge and bit 1 for the falling one, so both together make 3.
void TestScopeWidget::triggerEdges_data() {
    QTest::addColumn<bool>("rising");
    QTest::addColumn<bool>("falling");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("rising") << true << false << 1u;
    QTest::newRow("falling") << false << true << 2u;
    QTest::newRow("both") << true << true << 3u;
    QTest::newRow("none") << false << false << 0u;
}

void TestScopeWidget::triggerEdges() {
    QFETCH(bool, rising);
    QFETCH(bool, falling);
    QFETCH(quint32, expected);

    ScopeBench bench;
    // Falling first, so that the last click always leaves the wanted pair of boxes.
    if (falling) {
        clickButton(bench.checkBox("Falling edge"));
    }
    if (!rising) {
        clickButton(bench.checkBox("Rising edge"));
    }
    // A new window already has this pair of boxes, and without a click nothing would be sent.
    // Clicking the falling edge on and off sends 3 and then 1, and the last one is checked.
    if (rising && !falling) {
        clickButton(bench.checkBox("Falling edge"));
        clickButton(bench.checkBox("Falling edge"));
    }
    QCOMPARE(bench.lastSent().code, 'P');
    QCOMPARE(bench.lastSent().value, expected);
}

// The values are the numbers of Qt::Checked, 2, and Qt::Unchecked, 0, and not 1 and 0.
void TestScopeWidget::autoTriggerSendsCheckState() {
    ScopeBench bench;
    clickButton(bench.checkBox("Auto trigger"));
    QCOMPARE(bench.lastSent().code, 'M');
    QCOMPARE(bench.lastSent().value, 2u);
    clickButton(bench.checkBox("Auto trigger"));
    QCOMPARE(bench.lastSent().code, 'M');
    QCOMPARE(bench.lastSent().value, 0u);
    QCOMPARE(bench.sent().size(), 2);
}

void TestScopeWidget::channelSelection() {
    ScopeBench bench;
    auto* channels = bench.scope->findChild<ChannelControl*>();
    clickButton(childWithText<QCheckBox>(channels, "Channel 3"));
    QCOMPARE(bench.lastSent().code, 'C');
    // Channel 1 stays on, so the mask is 1 + 4 = 5.
    QCOMPARE(bench.lastSent().value, 5u);

    const auto triggers = channels->findChildren<QRadioButton*>();
    QCOMPARE(triggers.size(), 4);
    clickButton(triggers[2]);
    QCOMPARE(bench.lastSent().code, 'R');
    // Trigger channels are counted from 0: the third button sends 2.
    QCOMPARE(bench.lastSent().value, 2u);
    QCOMPARE(bench.sent().size(), 2);

    // The data set follows both choices: with channels 1 and 3 on and the trigger on 3, the
    // level line sits on the second trace, one stack step up.
    bench.capture(analogCapture({constantCodes(100, 8), constantCodes(200, 8)}));
    // The stream of channel 3 is the second one in the capture, so it is stacked by one step of 4
    // V and not by two.
    QCOMPARE(bench.levelLine()->start->coords().y(), 1.5 + 4.0);
}

void TestScopeWidget::runCommands_data() {
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("commands");

    // "Start" sends the settings that nothing else sends before its run command; "Single"
    // switches the mode of a running acquisition with the run command alone.
    const QStringList start{"B", "M", "R", "S1"};
    // S1 runs continuously, S2 takes a single capture and S0 stops.
    QTest::newRow("start") << QStringList{"start"} << start;
    QTest::newRow("start single") << QStringList{"single", "start"}
                                  << QStringList{"B", "M", "R", "S2"};
    QTest::newRow("stop") << QStringList{"start", "stop"} << start + QStringList{"S0"};
    QTest::newRow("single while running")
        << QStringList{"start", "single"} << start + QStringList{"S2"};
    QTest::newRow("single back while running")
        << QStringList{"start", "single", "single"} << start + QStringList{"S2", "S1"};
    // With the acquisition stopped, the box only changes what the next "Start" will send.
    QTest::newRow("single while stopped") << QStringList{"single"} << QStringList{};
    QTest::newRow("single after stop")
        << QStringList{"start", "stop", "single"} << start + QStringList{"S0"};
}

void TestScopeWidget::runCommands() {
    QFETCH(QStringList, actions);
    QFETCH(QStringList, commands);

    ScopeBench bench;
    for (const QString& action : actions) {
        if (action == "start") {
            press(bench.button("Start"));
        } else if (action == "stop") {
            press(bench.button("Stop"));
        } else {
            // Any action other than "start" and "stop" clicks the "Single" box, so naming it twice
            // switches it on and off again.
            clickButton(bench.checkBox("Single"));
        }
    }
    QStringList sent;
    for (const SentCommand& command : bench.sent()) {
        QCOMPARE(command.functionId, ScopeId);
        // Only the run command keeps its value in the text; the settings before it are compared by
        // code, as their values have a test of their own.
        sent.append(command.code == 'S' ? QString("S%1").arg(command.value)
                                        : QString(QChar(command.code)));
    }
    QCOMPARE(sent, commands);
}

void TestScopeWidget::startSendsTheSettingsShown_data() {
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<bool>("autoTrigger");
    QTest::addColumn<int>("triggerChannel");
    QTest::addColumn<bool>("single");

    QTest::newRow("initial values") << 1024 << false << 0 << false;
    QTest::newRow("changed controls") << 16384 << true << 2 << true;
}

// A board that was reconnected or replugged starts from its own defaults; the reconnection
// restores five settings and "Start" the remaining ones, so that the board captures what the
// controls show.
void TestScopeWidget::startSendsTheSettingsShown() {
    QFETCH(int, bufferSize);
    QFETCH(bool, autoTrigger);
    QFETCH(int, triggerChannel);
    QFETCH(bool, single);

    ScopeBench bench;
    SliderControl* buffer = bench.slider("bufferSlider");
    // Only a changed buffer size goes through the throttle. Waiting for its command keeps it from
    // arriving later, among the frames of the reconnection or of "Start".
    if (buffer->getValue() != float(bufferSize)) {
        buffer->setValue(float(bufferSize));
        QTRY_COMPARE_WITH_TIMEOUT(bench.sent().size(), 1, 5000);
    }
    if (autoTrigger) {
        clickButton(bench.checkBox("Auto trigger"));
    }
    const auto triggers = bench.scope->findChild<ChannelControl*>()->findChildren<QRadioButton*>();
    if (triggerChannel != 0) {
        clickButton(triggers[triggerChannel]);
    }
    if (single) {
        clickButton(bench.checkBox("Single"));
    }

    bench.device.clearWritten();
    bench.protocol.setDevice(&bench.device);
    QString reconnection;
    for (const SentCommand& command : bench.sent()) {
        reconnection.append(command.code);
    }
    // The five restored settings and then the identification query "G". Buffer size, auto trigger
    // and trigger channel are not among them.
    QCOMPARE(reconnection, QStringLiteral("TDFPCG"));

    bench.device.clearWritten();
    press(bench.button("Start"));
    const auto sent = bench.sent();
    QCOMPARE(sent.size(), 4);
    // The run command comes last, so the board has the settings before it starts to capture.
    const QVector<QPair<char, quint32>> expected{{'B', quint32(bufferSize)},
                                                 {'M', autoTrigger ? 2u : 0u},
                                                 {'R', quint32(triggerChannel)},
                                                 {'S', single ? 2u : 1u}};
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(sent[i].code, expected[i].first);
        QCOMPARE(sent[i].value, expected[i].second);
        QCOMPARE(sent[i].functionId, ScopeId);
    }
}

void TestScopeWidget::appliedSettingsAreShownAndSentAtOnce_data() {
    QTest::addColumn<int>("runState");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<quint32>("runValue");
    QTest::addColumn<QString>("light");

    // Without a run, buffer size, auto trigger and trigger channel are left for the next "Start";
    // with one they go out before the run command. The light waits until a capture arrives.
    QTest::newRow("stopped") << int(ScopeWidget::Stopped) << "TDFPCS" << 0u << "Stopped";
    QTest::newRow("running") << int(ScopeWidget::Running) << "TDFPCBMRS" << 1u << "Waiting";
    QTest::newRow("single capture")
        << int(ScopeWidget::SingleShot) << "TDFPCBMRS" << 2u << "Waiting";
}

// A sweep that takes the scope over sets every control as the user would see it, and the board
// gets each setting at once, not after the controls' throttle.
void TestScopeWidget::appliedSettingsAreShownAndSentAtOnce() {
    QFETCH(int, runState);
    QFETCH(QString, codes);
    QFETCH(quint32, runValue);
    QFETCH(QString, light);

    ScopeBench bench;
    // In order: level, position, rate, buffer size, channel mask, trigger channel, rising edge,
    // falling edge, auto trigger, single, run state. They differ from the window's defaults, apart
    // from "single". It stays false even in the single-capture row, so the run value 2 there has
    // to come from the run state and not from the box.
    const ScopeWidget::Settings wanted{2.0f,
                                       0.0f,
                                       20000.0f,
                                       500.0f,
                                       0x5u,
                                       2,
                                       false,
                                       true,
                                       true,
                                       false,
                                       ScopeWidget::RunState(runState)};
    bench.scope->applySettings(wanted);

    QString sentCodes;
    for (const SentCommand& command : bench.sent()) {
        sentCodes.append(command.code);
        QCOMPARE(command.functionId, ScopeId);
    }
    QCOMPARE(sentCodes, codes);
    const auto sent = bench.sent();
    // 2.0 V is 2.0 / 3.3 × 4096 = 2482.4, cut to 2482.
    QCOMPARE(sent[0].value, quint32(2482));
    QCOMPARE(sent[1].value, 0u);
    QCOMPARE(sent[2].value, DataConverter::convertSampleRate(20000.0f));
    // The falling edge alone, bit 1.
    QCOMPARE(sent[3].value, 2u);
    QCOMPARE(sent[4].value, 5u);
    // A stopped scope sends just six commands, so these places exist only when it runs.
    if (runState != ScopeWidget::Stopped) {
        QCOMPARE(sent[5].value, 500u);
        QCOMPARE(sent[6].value, 2u);
        QCOMPARE(sent[7].value, 2u);
    }
    QCOMPARE(sent.last().value, runValue);

    // Read back from the window: a setting that was sent but not shown, or shown differently,
    // fails here.
    const ScopeWidget::Settings shown = bench.scope->settings();
    QCOMPARE(shown.triggerLevel, wanted.triggerLevel);
    QCOMPARE(shown.triggerPosition, wanted.triggerPosition);
    QCOMPARE(shown.sampleRate, wanted.sampleRate);
    QCOMPARE(shown.bufferSize, wanted.bufferSize);
    QCOMPARE(shown.channelMask, wanted.channelMask);
    QCOMPARE(shown.triggerChannel, wanted.triggerChannel);
    QCOMPARE(shown.risingEdge, wanted.risingEdge);
    QCOMPARE(shown.fallingEdge, wanted.fallingEdge);
    QCOMPARE(shown.autoTrigger, wanted.autoTrigger);
    QCOMPARE(shown.single, wanted.single);
    QCOMPARE(int(shown.runState), runState);
    // The number in the text field is checked too, as a control could hold a value that its field
    // does not show.
    QCOMPARE(bench.slider("bufferSlider")->findChild<QLineEdit*>()->text(), QStringLiteral("500"));
    QCOMPARE(lightText(bench.scope.get()), light);

    // With every control's throttle standing still, no frame can come later either.
    bench.device.clearWritten();
    QVERIFY(throttlesAtRest(bench.scope.get()));
    QCOMPARE(bench.device.written(), QByteArray());
}

void TestScopeWidget::replies_data() {
    QTest::addColumn<QByteArray>("replies");
    QTest::addColumn<float>("shownRate");
    QTest::addColumn<QString>("impedance");

    const QString unknownImpedance = "Maximum input impedance: ? Ohms";
    // The board reports its clock with "F" and its divisor with "D", and the shown rate is their
    // quotient: 72 MHz / 72000 = 1000 Hz. The same letters mean rate and trigger position in the
    // other direction.
    QTest::newRow("clock and divisor")
        << replyFrame('F', 72000000) + replyFrame('D', 72000) << 1000.0f << unknownImpedance;
    // 72 MHz / 7 = 10285714.3; the shown value drops the fraction.
    QTest::newRow("real rate differs")
        << replyFrame('F', 72000000) + replyFrame('D', 7) << 10285714.0f << unknownImpedance;
    // Without a clock the divisor says nothing about the rate, so the control keeps 1000 Hz.
    QTest::newRow("divisor before clock") << replyFrame('D', 7) << 1000.0f << unknownImpedance;
    // A divisor of 0 has to be ignored and not divided by.
    QTest::newRow("zero divisor") << replyFrame('F', 72000000) + replyFrame('D', 0) << 1000.0f
                                  << unknownImpedance;
    // The clock came from another function, so for the oscilloscope this is the same as a divisor
    // without a clock.
    QTest::newRow("clock of another function")
        << replyFrame('F', 72000000, FunctionId::PWM) + replyFrame('D', 7) << 1000.0f
        << unknownImpedance;
    QTest::newRow("divisor of another function")
        << replyFrame('F', 72000000) + replyFrame('D', 7, FunctionId::PWM) << 1000.0f
        << unknownImpedance;
    QTest::newRow("impedance 47 k")
        << replyFrame('R', 47000) << 1000.0f << "Maximum input impedance: 47 kOhms";
    QTest::newRow("impedance 1.5 M")
        << replyFrame('R', 1500000) << 1000.0f << "Maximum input impedance: 1.5 MOhms";
    QTest::newRow("impedance 100")
        << replyFrame('R', 100) << 1000.0f << "Maximum input impedance: 100 Ohms";
    QTest::newRow("impedance 0") << replyFrame('R', 0) << 1000.0f
                                 << "Maximum input impedance: 0 Ohms";
    QTest::newRow("impedance of another function")
        << replyFrame('R', 47000, FunctionId::Voltmeter) << 1000.0f << unknownImpedance;
    // The unknown code must not be taken for a clock, or the divisor after it would change the
    // rate.
    QTest::newRow("unknown code") << replyFrame('Z', 47000) + replyFrame('D', 7) << 1000.0f
                                  << unknownImpedance;
}

void TestScopeWidget::replies() {
    QFETCH(QByteArray, replies);
    QFETCH(float, shownRate);
    QFETCH(QString, impedance);

    ScopeBench bench;
    bench.receive(replies);
    QCOMPARE(bench.sampleRate()->getValue(), shownRate);
    QCOMPARE(bench.labelText("Maximum input"), impedance);
    // Showing the board's real rate in the control must not send it back as a new request.
    QCOMPARE(bench.sent().size(), 0);
}

void TestScopeWidget::homeViewAndTriggerLines_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("offsets");
    QTest::addColumn<int>("triggerRow");
    QTest::addColumn<double>("supply");
    QTest::addColumn<double>("yTop");
    QTest::addColumn<double>("levelY");
    QTest::addColumn<double>("positionTop");

    // A single stream is shown up to the supply. Two stacked streams need 2 × 4 = 8 V, two
    // overlaid ones 4 V. The position line is 4 V high, or 8 V when stacking two.
    QTest::newRow("one stream stacked") << 1 << true << 0 << 3.3 << 3.3 << 1.5 << 4.0;
    QTest::newRow("one stream on a 3.0 V supply") << 1 << true << 0 << 3.0 << 3.0 << 1.5 << 4.0;
    QTest::newRow("one stream unstacked") << 1 << false << 0 << 3.3 << 3.3 << 1.5 << 4.0;
    QTest::newRow("two streams stacked") << 2 << true << 0 << 3.3 << 8.0 << 1.5 << 8.0;
    // The level line follows the trigger channel's trace: 1.5 V on the second one lies at 1.5 + 4
    // = 5.5. Overlaid, the row has no effect.
    QTest::newRow("two streams stacked, trigger on 2")
        << 2 << true << 1 << 3.3 << 8.0 << 5.5 << 8.0;
    QTest::newRow("two streams unstacked") << 2 << false << 0 << 3.3 << 4.0 << 1.5 << 4.0;
    QTest::newRow("two streams unstacked, trigger on 2")
        << 2 << false << 1 << 3.3 << 4.0 << 1.5 << 4.0;
}

void TestScopeWidget::homeViewAndTriggerLines() {
    QFETCH(int, channels);
    QFETCH(bool, offsets);
    QFETCH(int, triggerRow);
    QFETCH(double, supply);
    QFETCH(double, yTop);
    QFETCH(double, levelY);
    QFETCH(double, positionTop);

    ScopeBench bench;
    bench.converter.setDestMax(supply);
    auto* channelControl = bench.scope->findChild<ChannelControl*>();
    if (channels == 2) {
        clickButton(childWithText<QCheckBox>(channelControl, "Channel 2"));
    }
    clickButton(channelControl->findChildren<QRadioButton*>()[triggerRow]);
    // The action is on in a new window, so one trigger switches stacking off.
    if (!offsets) {
        bench.offsetAction()->trigger();
    }

    const int samples = 1024;
    QVector<QVector<int>> codes(channels, constantCodes(1000, samples));
    bench.capture(analogCapture(codes));

    QCOMPARE(bench.labelText("Samples:"), QStringLiteral("Samples: 1024"));
    const QCPRange x = bench.plot()->xAxis->range();
    QCOMPARE(x.lower, 0.0);
    QCOMPARE(x.upper, 1024.0); // 1024 samples at 1 kHz
    const QCPRange y = bench.plot()->yAxis->range();
    QCOMPARE(y.lower, 0.0);
    // Through float, because the range is derived from float volts: 3.3 as a double differs from
    // 3.3f in the eighth digit.
    QCOMPARE(y.upper, double(float(yTop)));

    QCPItemLine* level = bench.levelLine();
    QVERIFY(level->visible());
    QCOMPARE(level->start->coords(), QPointF(0.0, levelY));
    // The line ends at the last sample, 1023 ms, one sample period before the end of the axis.
    QCOMPARE(level->end->coords(), QPointF(1023.0, levelY));
    QCPItemLine* position = bench.positionLine();
    QVERIFY(position->visible());
    QCOMPARE(position->start->coords(), QPointF(153.0, positionTop)); // floor(1024 × 15 %)
    QCOMPARE(position->end->coords(), QPointF(153.0, 0.0));
    QCOMPARE(bench.plot()->graphCount(), channels);
}

void TestScopeWidget::statistics_data() {
    QTest::addColumn<QVector<int>>("codes");
    QTest::addColumn<QString>("average");
    QTest::addColumn<QString>("max");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("noise");
    QTest::addColumn<float>("yielded");

    // The noise is the standard deviation over all samples: values 1.65 V above and below the
    // average give 1.65 V.
    QTest::newRow("square 0 to 3.3 V") << QVector<int>{0, 4096, 0, 4096} << "Average:  1.6500 V"
                                       << "Max:  3.3000 V"
                                       << "Min:  0.0000 V"
                                       << "Noise:  1.6500 V" << 1.65f;
    QTest::newRow("constant 1.65 V") << constantCodes(2048, 16) << "Average:  1.6500 V"
                                     << "Max:  1.6500 V"
                                     << "Min:  1.6500 V"
                                     << "Noise:  0.0000 V" << 1.65f;
    // The samples are 0, 0.825, 1.65 and 2.475 V. The squared deviations from 1.2375 V add up to
    // 3.403; divided by 4 that is 0.8508, whose root is 0.9224 V. Dividing by one sample less
    // would give 1.065 V.
    QTest::newRow("ramp") << QVector<int>{0, 1024, 2048, 3072} << "Average:  1.2375 V"
                          << "Max:  2.4750 V"
                          << "Min:  0.0000 V"
                          << "Noise:  0.9224 V" << 1.2375f;
    // A single sample has no spread, and dividing by the count keeps the noise at 0 where a count
    // less one would divide by zero.
    QTest::newRow("one sample") << QVector<int>{4095} << "Average:  3.2992 V"
                                << "Max:  3.2992 V"
                                << "Min:  3.2992 V"
                                << "Noise:  0.0000 V" << 3.2991943f;
}

void TestScopeWidget::statistics() {
    QFETCH(QVector<int>, codes);
    QFETCH(QString, average);
    QFETCH(QString, max);
    QFETCH(QString, min);
    QFETCH(QString, noise);
    QFETCH(float, yielded);

    ScopeBench bench;
    // A second channel must not disturb the first one's statistics.
    clickButton(childWithText<QCheckBox>(bench.scope->findChild<ChannelControl*>(), "Channel 2"));
    QSignalSpy averages(bench.scope.get(), &ScopeWidget::yieldAverageVoltage);
    // The second channel sits at full scale, so if any of its samples got into the first one's
    // statistics, the average would rise visibly.
    bench.capture(analogCapture({codes, constantCodes(4096, codes.size())}));

    QCOMPARE(bench.labelText("Average:"), average);
    QCOMPARE(bench.labelText("Max:"), max);
    QCOMPARE(bench.labelText("Min:"), min);
    QCOMPARE(bench.labelText("Noise:"), noise);
    QCOMPARE(averages.size(), 1);
    QCOMPARE(averages[0][0].toFloat(), yielded);
}

// A square wave between codes low and high, `period` samples a period, half of it high.
QVector<int> squareCodes(int low, int high, int period, int count) {
    // A period starts with its low half: with 8 samples, 0 to 3 are low and 4 to 7 high. The
    // period must not be 0, and an odd one has one high sample more.
    QVector<int> codes(count);
    for (int i = 0; i < count; ++i) {
        codes[i] = i % period < period / 2 ? low : high;
    }
    return codes;
}

void TestScopeWidget::waveformMeasurements_data() {
    QTest::addColumn<QByteArray>("replies");
    QTest::addColumn<QVector<int>>("codes");
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("peakToPeak");
    QTest::addColumn<QString>("rms");

    // 1000 Hz requested, nothing reported: 8 samples a period are 8 ms.
    QTest::newRow("square, requested rate")
        << QByteArray() << squareCodes(0, 4096, 8, 32) << "Frequency: 125 Hz"
        << "Period: 8 ms"
        << "Vpp:  3.3000 V"
        << "RMS:  2.3335 V";
    // The reported 72 MHz / 72 = 1 MHz replaces the requested rate, so the same 8 samples take 8
    // µs.
    QTest::newRow("square, rate the board reports")
        << replyFrame('F', 72000000) + replyFrame('D', 72) << squareCodes(0, 4096, 8, 32)
        << "Frequency: 125 kHz"
        << "Period: 8 us"
        << "Vpp:  3.3000 V"
        << "RMS:  2.3335 V";
    QTest::newRow("frequency of six significant digits")
        << QByteArray() << squareCodes(0, 4096, 6, 24) << "Frequency: 166.667 Hz"
        << "Period: 6 ms"
        << "Vpp:  3.3000 V"
        << "RMS:  2.3335 V";
    // The 20 samples rise at 4 and 12 and fall at 8 and 16, which leaves a single period between
    // like edges and no frequency is shown. Vpp and RMS need no period: 8 of 20 samples are high,
    // 3.3 × √0.4 = 2.0871 V.
    QTest::newRow("less than two periods")
        << QByteArray() << squareCodes(0, 4096, 8, 20) << "Frequency: ---"
        << "Period: ---"
        << "Vpp:  3.3000 V"
        << "RMS:  2.0871 V";
    QTest::newRow("flat") << QByteArray() << constantCodes(2048, 16) << "Frequency: ---"
                          << "Period: ---"
                          << "Vpp:  0.0000 V"
                          << "RMS:  1.6500 V";
    // 12 codes are about 10 mV, less than 1 % of the 3.3 V range.
    QTest::newRow("swing within the converter's noise")
        << QByteArray() << squareCodes(2048, 2060, 8, 32) << "Frequency: ---"
        << "Period: ---"
        << "Vpp:  0.0097 V"
        << "RMS:  1.6548 V";
}

void TestScopeWidget::waveformMeasurements() {
    QFETCH(QByteArray, replies);
    QFETCH(QVector<int>, codes);

    ScopeBench bench;
    // The second channel is stacked above the first and must not disturb its measurements.
    clickButton(childWithText<QCheckBox>(bench.scope->findChild<ChannelControl*>(), "Channel 2"));
    // The clock and divisor come before the capture, because the capture is measured with the rate
    // known when it arrives.
    bench.receive(replies);
    bench.capture(analogCapture({codes, constantCodes(1024, codes.size())}));

    QTEST(bench.labelText("Frequency:"), "frequency");
    QTEST(bench.labelText("Period:"), "period");
    QTEST(bench.labelText("Vpp:"), "peakToPeak");
    QTEST(bench.labelText("RMS:"), "rms");
}

// Both channels with the time axis of the plot, measured volts without the stacking offset.
void TestScopeWidget::storeAllChannels() {
    ScopeBench bench;
    clickButton(childWithText<QCheckBox>(bench.scope->findChild<ChannelControl*>(), "Channel 2"));
    bench.capture(analogCapture({{0, 4096, 0, 4096}, constantCodes(2048, 4)}));
    QTemporaryDir directory;
    // The name has no extension; the file read back below is this name with ".csv" added.
    const QString path = directory.filePath("capture");
    FileAnswers files;
    files.choose(path);

    const QStringList entries = chooseFromPlotMenu(bench.plot(), "Store all channels…");

    QCOMPARE(files.count(), 1);
    // The first eight entries are not of interest here. The empty text is the separator before the
    // two saving entries.
    QCOMPARE(entries.mid(8), (QStringList{QString(), "Save image…", "Store all channels…"}));
    QCOMPARE(files.caption(), QStringLiteral("Store all channels"));
    QCOMPARE(files.filters(), QStringList{"CSV (*.csv)"});
    // The first trace crosses 1.5 V at 1.5 / 3.3 = 0.4545 ms after its first sample, and the times
    // put this crossing at 0.5455 + 0.4545 = 1 ms. Channel 2 reads 1.65 V and not the 5.65 V at
    // which its trace is drawn. Lines end in CR and LF.
    QCOMPARE(contentOf(path + ".csv"),
             QByteArray("# sample rate 1000 Hz; trigger level 1.500 V; trigger channel CH1; "
                        "trigger position 15.0 %\r\n"
                        "time_ms,CH1_V,CH2_V\r\n"
                        "0.545,0.000000,1.650000\r\n"
                        "1.545,3.300000,1.650000\r\n"
                        "2.545,0.000000,1.650000\r\n"
                        "3.545,3.300000,1.650000\r\n"));
}

// Channels 1 and 3 captured, then channels 1 and 2 chosen with the trigger on 2 and other
// settings before saving: the file describes the capture on screen, not the next one.
void TestScopeWidget::storeAllChannelsDescribesTheCapture() {
    ScopeBench bench;
    auto* channels = bench.scope->findChild<ChannelControl*>();
    clickButton(childWithText<QCheckBox>(channels, "Channel 3"));
    // Taken with channels 1 and 3 on: this fixes the columns and the header that the file must
    // have later.
    bench.capture(analogCapture({{0, 4096}, constantCodes(2048, 2)}));
    clickButton(childWithText<QCheckBox>(channels, "Channel 3"));
    clickButton(childWithText<QCheckBox>(channels, "Channel 2"));
    clickButton(channels->findChildren<QRadioButton*>().at(1));
    QCOMPARE(channels->getTriggerChannel(), 1);
    // Return makes a field take its text at once, so the new values are in force before the file
    // is saved; the checks below confirm it.
    for (const auto& [name, text] :
         {std::pair<QString, QString>{"triggerSlider", "2.5"}, {"positionSlider", "80"}}) {
        QLineEdit* field = bench.slider(name)->findChild<QLineEdit*>();
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    QLineEdit* rate = bench.sampleRate()->findChild<QLineEdit*>();
    rate->setText("5000");
    QTest::keyClick(rate, Qt::Key_Return);
    QCOMPARE(bench.slider("triggerSlider")->getValue(), 2.5f);
    QCOMPARE(bench.slider("positionSlider")->getValue(), 80.0f);
    QCOMPARE(bench.sampleRate()->getValue(), 5000.0f);
    QTemporaryDir directory;
    // A name that already has the extension is used as it is.
    const QString path = directory.filePath("capture.csv");
    // The watcher has to be ready before the menu entry is chosen, as the dialog opens from within
    // that choice.
    const OpenWatcher dialog = answerFileDialog(path);

    chooseFromPlotMenu(bench.plot(), "Store all channels…");

    QTRY_VERIFY_WITH_TIMEOUT(dialog.acted(), 10000);
    // Rate, level, trigger channel and position are those of the capture, and the second column is
    // still CH3 although channel 2 is now on instead.
    QCOMPARE(contentOf(path),
             QByteArray("# sample rate 1000 Hz; trigger level 1.500 V; trigger channel CH1; "
                        "trigger position 15.0 %\r\n"
                        "time_ms,CH1_V,CH3_V\r\n"
                        "0.545,0.000000,1.650000\r\n"
                        "1.545,3.300000,1.650000\r\n"));
}

void TestScopeWidget::yCursorsReadTheChannelsOwnVolts_data() {
    QTest::addColumn<QStringList>("switchedOn");
    QTest::addColumn<double>("position");
    QTest::addColumn<QString>("stacked");
    QTest::addColumn<QString>("overlaid");

    const QStringList twoChannels{"Channel 2"};
    // Channel 2 is drawn 4 V up, so 7.289 on the plot is 7.289 − 4 = 3.289 V of its own.
    QTest::newRow("high level of channel 2") << twoChannels << 7.289 << "CH2: 3.289 V"
                                             << "7.289 V";
    QTest::newRow("in the band of channel 1") << twoChannels << 3.3 << "CH1: 3.300 V"
                                              << "3.300 V";
    // Below the lowest band the cursor still belongs to the first trace, and above the highest one
    // to the last: 9.0 − 4 = 5.0 V on channel 2.
    QTest::newRow("below every band") << twoChannels << -0.5 << "CH1: -0.500 V"
                                      << "-0.500 V";
    QTest::newRow("above every band") << twoChannels << 9.0 << "CH2: 5.000 V"
                                      << "9.000 V";
    // Channel 3 is the second trace, so its band starts at 4 V and the reading is 5.0 − 4 = 1.0 V.
    QTest::newRow("channels 1 and 3") << QStringList{"Channel 3"} << 5.0 << "CH3: 1.000 V"
                                      << "5.000 V";
    QTest::newRow("one channel") << QStringList{} << 1.65 << "CH1: 1.650 V"
                                 << "1.650 V";
}

// The traces are stacked 4 V apart: a Y cursor names the channel whose band it lies in and
// reads its volts; with the channels overlaid it reads the plot's volts.
void TestScopeWidget::yCursorsReadTheChannelsOwnVolts() {
    QFETCH(QStringList, switchedOn);
    QFETCH(double, position);
    ScopeBench bench;
    auto* channels = bench.scope->findChild<ChannelControl*>();
    for (const QString& channel : switchedOn)
        clickButton(childWithText<QCheckBox>(channels, channel));
    // One stream more than the boxes clicked, as channel 1 is on from the start.
    QVector<QVector<int>> codes(switchedOn.size() + 1, {0, 4096});
    bench.capture(analogCapture(codes));

    ExtendedPlot* plot = bench.plot();
    STEP(chooseFromPlotMenu(plot, "Add Y cursor"));
    // The cursor shares the item list with the trigger lines and is picked out by its type.
    QList<ExtendedPlot::Cursor*> cursors;
    for (int i = 0; i < plot->itemCount(); ++i) {
        if (auto* cursor = dynamic_cast<ExtendedPlot::Cursor*>(plot->item(i)))
            cursors.append(cursor);
    }
    QCOMPARE(cursors.size(), 1);
    cursors[0]->move(position, plot);
    QTEST(cursors[0]->label->text(), "stacked");

    // The cursor is not moved here: switching the stacking has to rewrite its label, and switching
    // back has to restore it.
    bench.offsetAction()->trigger();
    QTEST(cursors[0]->label->text(), "overlaid");
    bench.offsetAction()->trigger();
    QTEST(cursors[0]->label->text(), "stacked");
}

void TestScopeWidget::storeAllChannelsFailureIsReported() {
    ScopeBench bench;
    bench.capture(analogCapture({constantCodes(2048, 4)}));
    QTemporaryDir directory;
    // The directory in the path does not exist, so the file cannot be created.
    const QString path = directory.filePath("no-such-directory/capture.csv");
    FileAnswers files;
    files.choose(path);
    ShownWarning warning;
    // Armed before the menu choice, because the warning appears while that choice is still being
    // carried out.
    const OpenWatcher box = recordWarning(warning);

    chooseFromPlotMenu(bench.plot(), "Store all channels…");
    QVERIFY(box.acted());

    QCOMPARE(warning.icon, QMessageBox::Warning);
    QVERIFY2(warning.text.startsWith("The channels could not be saved to " +
                                     QDir::toNativeSeparators(path)),
             qPrintable(warning.text));
    QVERIFY2(warning.text.contains("No such file or directory"), qPrintable(warning.text));
}

// Leaves out the settings that "Start" sends along, so the shortcut tests see the run commands
// alone.
QList<quint32> runValuesSent(const ScopeBench& bench) {
    QList<quint32> values;
    for (const SentCommand& command : bench.sent()) {
        if (command.code == 'S') {
            values.append(command.value);
        }
    }
    return values;
}

void TestScopeWidget::keyboardShortcuts_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QList<quint32>>("runValues");
    QTest::addColumn<bool>("single");

    QTest::newRow("F5 starts") << QList<int>{ButtonShortcut::Start} << QList<quint32>{1} << false;
    QTest::newRow("Shift+F5 stops")
        << QList<int>{ButtonShortcut::Start, ButtonShortcut::Stop} << QList<quint32>{1, 0} << false;
    // Nothing may be sent here: the key does what a click on the box does while the scope is
    // stopped.
    QTest::newRow("F6 while stopped only checks Single")
        << QList<int>{ButtonShortcut::Single} << QList<quint32>{} << true;
    QTest::newRow("F6 while running switches to a single capture")
        << QList<int>{ButtonShortcut::Start, ButtonShortcut::Single} << QList<quint32>{1, 2}
        << true;
    QTest::newRow("F6 twice") << QList<int>{ButtonShortcut::Single, ButtonShortcut::Single}
                              << QList<quint32>{} << false;
}

// The keys act as the buttons do, and the buttons name their keys.
void TestScopeWidget::keyboardShortcuts() {
    QFETCH(QList<int>, keys);

    ScopeBench bench;
    // Shortcuts are delivered to the active window, so it has to be shown and active before keys
    // are pressed.
    QVERIFY(showActive(bench.scope.get()));
    for (int combination : keys) {
        pressKeys(bench.scope.get(), combination);
    }

    QTEST(runValuesSent(bench), "runValues");
    QTEST(bench.checkBox("Single")->isChecked(), "single");
    QCOMPARE(bench.button("Start")->toolTip(), QStringLiteral("Start (F5)"));
    QCOMPARE(bench.button("Stop")->toolTip(), QStringLiteral("Stop (Shift+F5)"));
    QCOMPARE(bench.checkBox("Single")->toolTip(), QStringLiteral("Single (F6)"));
    QCOMPARE(bench.button("Reset Zoom")->toolTip(), QStringLiteral("Reset Zoom (Ctrl+0)"));
}

void TestScopeWidget::resetZoomShortcut() {
    ScopeBench bench;
    QVERIFY(showActive(bench.scope.get()));
    bench.capture(analogCapture({constantCodes(2048, 100)}));
    // A zoomed view that differs from the home view; the key must bring back 0 to 100 ms, the span
    // of 100 samples at 1 kHz.
    bench.plot()->xAxis->setRange(10.0, 20.0);

    pressKeys(bench.scope.get(), ButtonShortcut::ResetZoom);

    QCOMPARE(bench.plot()->xAxis->range(), QCPRange(0.0, 100.0));
}

// While a value is being typed, the keys are the field's; once it is taken, they work again.
void TestScopeWidget::shortcutsWaitWhileAValueIsTyped() {
    ScopeBench bench;
    QVERIFY(showActive(bench.scope.get()));
    auto* field = bench.slider("triggerSlider")->findChild<QLineEdit*>();
    QVERIFY(focusOn(field));
    // The selection makes the typed 2 replace the old level instead of being added to it, and
    // leaves the field with an unfinished entry.
    field->selectAll();
    QTest::keyClicks(field, "2");

    pressKeys(bench.scope.get(), ButtonShortcut::Start);
    QCOMPARE(runValuesSent(bench), QList<quint32>{});

    // Return takes the value and ends the entry. The single run value below also shows that the
    // earlier key press was dropped and not merely postponed.
    QTest::keyClick(field, Qt::Key_Return);
    pressKeys(bench.scope.get(), ButtonShortcut::Start);
    QCOMPARE(runValuesSent(bench), QList<quint32>{1});
}

void TestScopeWidget::captureForAnotherFunctionChangesNothing() {
    ScopeBench bench;
    QSignalSpy averages(bench.scope.get(), &ScopeWidget::yieldAverageVoltage);
    // A well-formed capture that only the addressee sets apart from one the window would show.
    bench.capture(analogCapture({constantCodes(2048, 16)}), FunctionId::Voltmeter);

    QCOMPARE(lightText(bench.scope.get()), QStringLiteral("Stopped"));
    QCOMPARE(bench.labelText("Samples:"), QStringLiteral("Samples: ?"));
    QCOMPARE(bench.labelText("Average:"), QStringLiteral("Average: 0.0 V"));
    QVERIFY(!bench.levelLine()->visible());
    // The graph exists from the start; it is its data that must stay empty.
    QVERIFY(bench.plot()->graph(0)->data()->isEmpty());
    QCOMPARE(averages.size(), 0);
}

void TestScopeWidget::singleShotCaptureStopsTheLight() {
    ScopeBench bench;
    clickButton(bench.checkBox("Single"));
    press(bench.button("Start"));
    QCOMPARE(lightText(bench.scope.get()), QStringLiteral("Waiting"));
    bench.capture(analogCapture({constantCodes(2048, 16)}));
    // The one capture ends the run without a press on "Stop".
    QCOMPARE(lightText(bench.scope.get()), QStringLiteral("Stopped"));
    QCOMPARE(bench.labelText("Samples:"), QStringLiteral("Samples: 16"));

    // Stopped now: toggling "Single" sends nothing, and a stray capture pings the light.
    bench.device.clearWritten();
    clickButton(bench.checkBox("Single"));
    QCOMPARE(bench.sent().size(), 0);
    bench.capture(analogCapture({constantCodes(2048, 16)}));
    // A capture that arrives while stopped lights "Running" for a moment, and the light then falls
    // back by itself, which needs the event loop and therefore the wait.
    QCOMPARE(lightText(bench.scope.get()), QStringLiteral("Running"));
    QTRY_COMPARE_WITH_TIMEOUT(lightText(bench.scope.get()), QStringLiteral("Stopped"), 5000);
}

void TestScopeWidget::rejectedPayloadOnlyPingsTheLight_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("data not shared exactly") << rejectedCapture();
    QTest::newRow("more streams than channels") << tooManyStreamsCapture();
    // Its data is shared out exactly; the payload fails only by having five streams where four are
    // possible.
    QTest::newRow("one stream more than four")
        << analogCapture({constantCodes(1, 2), constantCodes(2, 2), constantCodes(3, 2),
                          constantCodes(4, 2), constantCodes(5, 2)});
}

void TestScopeWidget::rejectedPayloadOnlyPingsTheLight() {
    QFETCH(QByteArray, payload);
    ScopeBench bench;
    clickButton(childWithText<QCheckBox>(bench.scope->findChild<ChannelControl*>(), "Channel 2"));
    bench.capture(analogCapture({constantCodes(2048, 32), constantCodes(1024, 32)}));
    // The good capture has pinged the light as well. Waiting until it is out makes sure that the
    // "Running" seen below comes from the rejected payload.
    QTRY_COMPARE_WITH_TIMEOUT(lightText(bench.scope.get()), QStringLiteral("Stopped"), 5000);

    // What the good capture left on the screen is noted here and compared after the rejected one,
    // so that a payload applied in part would be noticed.
    const QString samples = bench.labelText("Samples:");
    const QString average = bench.labelText("Average:");
    const QCPRange yRange = bench.plot()->yAxis->range();
    const QPointF levelStart = bench.levelLine()->start->coords();
    const QPointF positionStart = bench.positionLine()->start->coords();
    const double firstValue = bench.plot()->graph(0)->data()->at(0)->value;
    QSignalSpy averages(bench.scope.get(), &ScopeWidget::yieldAverageVoltage);

    bench.capture(payload);

    // The ping proves that the payload reached the window; without it the unchanged values would
    // prove nothing.
    QCOMPARE(lightText(bench.scope.get()), QStringLiteral("Running"));
    QCOMPARE(averages.size(), 0);
    QCOMPARE(bench.labelText("Samples:"), samples);
    QCOMPARE(bench.labelText("Average:"), average);
    QCOMPARE(bench.plot()->yAxis->range(), yRange);
    QCOMPARE(bench.levelLine()->start->coords(), levelStart);
    QCOMPARE(bench.positionLine()->start->coords(), positionStart);
    QCOMPARE(bench.plot()->graphCount(), 2);
    QCOMPARE(bench.plot()->graph(0)->data()->at(0)->value, firstValue);
}

void TestScopeWidget::rejectedFirstPayloadOnlyPingsTheLight_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("data not shared exactly") << rejectedCapture();
    QTest::newRow("more streams than channels") << tooManyStreamsCapture();
}

void TestScopeWidget::rejectedFirstPayloadOnlyPingsTheLight() {
    QFETCH(QByteArray, payload);
    ScopeBench bench;
    QSignalSpy averages(bench.scope.get(), &ScopeWidget::yieldAverageVoltage);
    bench.capture(payload);
    QCOMPARE(lightText(bench.scope.get()), QStringLiteral("Running"));
    QCOMPARE(averages.size(), 0);
    // With no earlier capture the window must keep its initial look: the unknown sample count, one
    // graph and hidden trigger lines.
    QCOMPARE(bench.labelText("Samples:"), QStringLiteral("Samples: ?"));
    QCOMPARE(bench.plot()->graphCount(), 1);
    QVERIFY(!bench.levelLine()->visible());
    QVERIFY(!bench.positionLine()->visible());
}

void TestScopeWidget::capturesWithoutVoltagesSkipStatistics_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("samples");
    // One digital buffer of one channel, 1 byte per sample.
    QTest::newRow("digital first stream")
        << CapturePayload::bytes({0x01, 0x15, 0x01, 0x02, 0x04, 0x08}) << "Samples: 4";
    // A valid capture without samples: the count is shown as 0, but there is nothing to average.
    QTest::newRow("empty analog stream") << CapturePayload::bytes({0x01, 0x18}) << "Samples: 0";
}

void TestScopeWidget::capturesWithoutVoltagesSkipStatistics() {
    QFETCH(QByteArray, payload);
    QFETCH(QString, samples);

    ScopeBench bench;
    // A first, ordinary capture gives the labels real readings, so the test can see that the next
    // payload leaves them standing instead of clearing them.
    bench.capture(analogCapture({constantCodes(2048, 8)}));
    QSignalSpy averages(bench.scope.get(), &ScopeWidget::yieldAverageVoltage);
    bench.capture(payload);

    QCOMPARE(bench.labelText("Samples:"), samples);
    QCOMPARE(bench.labelText("Average:"), QStringLiteral("Average:  1.6500 V"));
    QCOMPARE(bench.labelText("RMS:"), QStringLiteral("RMS:  1.6500 V"));
    QCOMPARE(averages.size(), 0);
}

void TestScopeWidget::switchingOffsetsRestacksTraces() {
    ScopeBench bench;
    auto* channels = bench.scope->findChild<ChannelControl*>();
    clickButton(childWithText<QCheckBox>(channels, "Channel 2"));
    clickButton(channels->findChildren<QRadioButton*>()[1]);
    bench.capture(analogCapture({constantCodes(2048, 8), constantCodes(1024, 8)}));
    // The measured volts are float and the offset is added in double, so the expected value is
    // built the same way to compare equal.
    QCOMPARE(bench.plot()->graph(1)->data()->at(0)->value, double(0.825f) + 4.0);
    QCOMPARE(bench.plot()->yAxis->range().upper, 8.0);

    // No new capture follows: the data on screen has to be moved. The level line comes along, from
    // 5.5 down to 1.5 V and back.
    bench.offsetAction()->trigger();
    QCOMPARE(bench.plot()->graph(0)->data()->at(0)->value, double(1.65f));
    QCOMPARE(bench.plot()->graph(1)->data()->at(0)->value, double(0.825f));
    QCOMPARE(bench.plot()->yAxis->range().upper, 4.0);
    QCOMPARE(bench.levelLine()->start->coords().y(), double(1.5f));

    bench.offsetAction()->trigger();
    QCOMPARE(bench.plot()->graph(1)->data()->at(0)->value, double(0.825f) + 4.0);
    QCOMPARE(bench.plot()->yAxis->range().upper, 8.0);
    QCOMPARE(bench.levelLine()->start->coords().y(), double(1.5f) + 4.0);
    QCOMPARE(bench.sent().size(), 2); // only the channel and trigger choices went out
}

void TestScopeWidget::triggerPreviewFollowsSliderWithoutSending() {
    ScopeBench bench;
    auto* channels = bench.scope->findChild<ChannelControl*>();
    clickButton(childWithText<QCheckBox>(channels, "Channel 2"));
    clickButton(channels->findChildren<QRadioButton*>()[1]);
    bench.capture(analogCapture({constantCodes(2048, 100), constantCodes(1024, 100)}));
    bench.device.clearWritten();

    // The immediate signal moves the line on the plot; the command hangs on the delayed one, which
    // is not emitted here. The line ends at 99 ms, the last of 100 samples.
    emit bench.slider("triggerSlider")->valueChanged(2.0f);
    QCOMPARE(bench.levelLine()->start->coords(), QPointF(0.0, 2.0 + 4.0));
    QCOMPARE(bench.levelLine()->end->coords(), QPointF(99.0, 2.0 + 4.0));
    QCOMPARE(bench.sent().size(), 0);
}

void TestScopeWidget::averagingShowsBlockMeans() {
    ScopeBench bench;
    // Blocks of two captures. The signal is emitted directly, so the setting holds from the next
    // capture on.
    emit bench.slider("averagingSlider")->valueChanged(2.0f);
    auto firstValue = [&bench] { return bench.plot()->graph(0)->data()->at(0)->value; };

    bench.capture(analogCapture({constantCodes(0, 8)}));
    QCOMPARE(firstValue(), 0.0); // no block complete yet: shown as measured
    bench.capture(analogCapture({constantCodes(2048, 8)}));
    // The first block is complete: (0 + 1.65) / 2 = 0.825 V, which the label shows as well, so the
    // statistics work on the averaged trace.
    QCOMPARE(firstValue(), double(1.65f) / 2);
    QCOMPARE(bench.labelText("Average:"), QStringLiteral("Average:  0.8250 V"));
    bench.capture(analogCapture({constantCodes(4096, 8)}));
    QCOMPARE(firstValue(), double(1.65f) / 2); // the last complete block
    bench.capture(analogCapture({constantCodes(2048, 8)}));
    // The second block holds the captures of 3.3 and 1.65 V: its mean is 2.475 V. A sliding
    // average would already have moved with the third capture.
    QCOMPARE(firstValue(), (double(3.3f) + double(1.65f)) / 2);
    QCOMPARE(bench.labelText("Average:"), QStringLiteral("Average:  2.4750 V"));

    // Zero switches averaging off, and the next capture is shown as measured.
    emit bench.slider("averagingSlider")->valueChanged(0.0f);
    bench.capture(analogCapture({constantCodes(4095, 8)}));
    QCOMPARE(firstValue(), double(3.2991943f));

    // Back on: an old block must not be shown again; the next block starts afresh.
    emit bench.slider("averagingSlider")->valueChanged(2.0f);
    bench.capture(analogCapture({constantCodes(0, 8)}));
    // The previous block's mean was 2.475 V, so a 0 here shows that it was forgotten; the next 0
    // shows that no old sum went into the new block.
    QCOMPARE(firstValue(), 0.0);
    bench.capture(analogCapture({constantCodes(0, 8)}));
    QCOMPARE(firstValue(), 0.0);
}

void TestScopeWidget::averagingRestartsWhenChannelsChange() {
    ScopeBench bench;
    emit bench.slider("averagingSlider")->valueChanged(2.0f);
    auto value = [&bench](int graph) { return bench.plot()->graph(graph)->data()->at(0)->value; };

    bench.capture(analogCapture({constantCodes(0, 8)}));
    bench.capture(analogCapture({constantCodes(4096, 8)}));
    QCOMPARE(value(0), double(3.3f) / 2);

    // Same number of samples in all, but two channels of four: not the same traces.
    bench.capture(analogCapture({constantCodes(2048, 4), constantCodes(4096, 4)}));
    // The new arrangement starts its own block and is shown as measured at first. Judged by the
    // total of 8 samples alone, it would have been mixed with the old one.
    QCOMPARE(value(0), double(1.65f));
    QCOMPARE(value(1), double(3.3f) + 4.0);
    bench.capture(analogCapture({constantCodes(0, 4), constantCodes(2048, 4)}));
    // Both captures since the change make up the block: (1.65 + 0) / 2 on the first channel, (3.3
    // + 1.65) / 2 on the second, which is drawn 4 V up.
    QCOMPARE(value(0), double(1.65f) / 2);
    QCOMPARE(value(1), (double(3.3f) + double(1.65f)) / 2 + 4.0);
}

// A value field that loses the focus reports its value at once; the window that goes away must
// still be whole when that happens (the sanitizer builds see the difference).
void TestScopeWidget::closingWithFocusInAValueField() {
    ScopeBench bench;
    bench.scope->show();
    QVERIFY(QTest::qWaitForWindowActive(bench.scope.get()));
    auto* field = bench.slider("triggerSlider")->findChild<QLineEdit*>();
    field->setFocus();
    // Without the focus in the field, destroying the window would report nothing and the test
    // would not reach its subject.
    QTRY_VERIFY(field->hasFocus());
    QSignalSpy reported(bench.slider("triggerSlider"), &SliderControl::valueChanged);
    bench.scope.reset();
    // The spy keeps its record after the slider is gone; exactly one report came while the window
    // was being destroyed.
    QCOMPARE(reported.size(), 1);
}

// Captures with changing readings, sample counts and light pings redraw the plot and the labels
// that show them; the window is not laid out again and the controls are not repainted.
void TestScopeWidget::capturesRepaintOnlyWhatChanged() {
    ScopeBench bench;
    ScopeWidget* scope = bench.scope.get();
    scope->show();
    QVERIFY(QTest::qWaitForWindowExposed(scope));
    // The readings are on the second tab.
    childNamed<QDockWidget>(scope, "Measurement")->raise();
    // A running scope keeps its light on "Running" from capture to capture.
    press(bench.button("Start"));
    QSignalSpy drawn(bench.plot(), &QCustomPlot::afterReplot);
    bench.capture(analogCapture({squareCodes(0, 4096, 8, 64)}));
    QTRY_VERIFY_WITH_TIMEOUT(drawn.count() > 0, 10000);
    // The first capture may still change the layout, and that may take several turns. Counting
    // starts only after it has settled.
    QVERIFY(layoutSettled(scope));

    WindowEvents events(scope);
    // The sample counts are 4, 256, 1 and 1024, so the texts change their width, which is what
    // could ask for a new layout.
    const QVector<QVector<int>> captures{QVector<int>{0, 1024, 2048, 3072},
                                         squareCodes(100, 3900, 16, 256), constantCodes(4095, 1),
                                         squareCodes(0, 4096, 8, 1024)};
    for (const QVector<int>& codes : captures) {
        drawn.clear();
        bench.capture(analogCapture({codes}));
        QCOMPARE(bench.labelText("Samples:"), QStringLiteral("Samples: %1").arg(codes.size()));
        QTRY_VERIFY_WITH_TIMEOUT(drawn.count() > 0, 10000);
        // Lets paint events that are still waiting reach the watcher before the next capture.
        QCoreApplication::processEvents();
    }

    QCOMPARE(lightText(scope), QStringLiteral("Running"));
    QCOMPARE(events.layoutRequests, 0);
    QVERIFY(events.paints.value(bench.plot()) > 0);
    // Proves that the watcher sees paints at all, which gives the zeros below their weight. It
    // needs the "Measurement" tab in front, as a hidden label is not painted.
    QVERIFY(events.paints.value(labelStartingWith(scope, "Average:")) > 0);
    for (const char* text : {"Start", "Stop", "Reset Zoom", "Show recording", "Show spectrum"}) {
        QCOMPARE(events.paints.value(bench.button(text)), 0);
    }
    QCOMPARE(events.paints.value(bench.slider("averagingSlider")), 0);
}

void TestScopeWidget::logsTheMeasurementsOfEachCapture_data() {
    QTest::addColumn<QVector<int>>("codes");
    QTest::addColumn<QByteArray>("row");
    // The expected end of a row: channel, average, minimum, maximum and frequency. 8 samples at 1
    // kHz make 125 Hz.
    QTest::newRow("square") << squareCodes(0, 4096, 8, 32)
                            << QByteArray("1,1.650000,0.000000,3.300000,125.000000");
    // Without a frequency the last column stays empty, but its comma remains.
    QTest::newRow("flat, no frequency")
        << constantCodes(2048, 16) << QByteArray("1,1.650000,1.650000,1.650000,");
}

// Average, min, max and frequency of the measured channel; the
// second channel stacked above it changes nothing. Each capture is in the file once it is shown.
void TestScopeWidget::logsTheMeasurementsOfEachCapture() {
    QFETCH(QVector<int>, codes);
    QFETCH(QByteArray, row);
    QTemporaryDir folder;
    const QString fileName = folder.filePath("scope.csv");
    ScopeBench bench;
    clickButton(childWithText<QCheckBox>(bench.scope->findChild<ChannelControl*>(), "Channel 2"));
    FileAnswers answers;
    answers.choose(fileName);
    press(bench.button("Log to file…"));
    QCOMPARE(answers.count(), 1);
    // The same button carries both texts; finding it under the new one shows that logging has
    // begun.
    QVERIFY(bench.button("Stop logging"));

    constexpr int Captures = 2;
    for (int capture = 1; capture <= Captures; ++capture) {
        bench.capture(analogCapture({codes, constantCodes(3000, codes.size())}));
        // Read while the log is still open, so the row must have reached the file by the time the
        // capture has been handled.
        const QList<QByteArray> lines = contentOf(fileName).split('\n');
        // Splitting gives the header, one line per capture and an empty piece after the last line
        // feed: three after the first capture. The newest row is therefore the last but one.
        QCOMPARE(lines.size(), 2 + capture);
        QCOMPARE(lines.first(),
                 QByteArray("time,elapsed_s,channel,average_V,min_V,max_V,frequency_Hz\r"));
        const QByteArray& last = lines.at(lines.size() - 2);
        // The time and elapsed columns differ from run to run and are left out. The comma in front
        // makes sure that the channel is compared as a whole field.
        QVERIFY2(last.endsWith("," + row + "\r"), last.constData());
    }
}

void TestScopeWidget::logStops_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Stop logging") << "Stop logging";
    QTest::newRow("the oscilloscope's Stop") << "Stop";
    QTest::newRow("the board goes") << "board";
}

void TestScopeWidget::logStops() {
    QFETCH(QString, how);
    QTemporaryDir folder;
    const QString fileName = folder.filePath("scope.csv");
    ScopeBench bench;
    FileAnswers answers;
    answers.choose(fileName);
    press(bench.button("Log to file…"));
    bench.capture(analogCapture({constantCodes(2048, 16)}));
    if (how == "board") {
        // Taking the device away is how the protocol sees the board go.
        bench.protocol.setDevice(nullptr);
    } else {
        press(bench.button(how));
    }
    QVERIFY(bench.button("Log to file…"));
    // Set again in all the rows, so that the second capture reaches the window also where the
    // board had gone.
    bench.protocol.setDevice(&bench.device);
    bench.capture(analogCapture({constantCodes(2048, 16)}));
    // The header and the first capture make two lines; the capture after the end of the log must
    // not add a third.
    QCOMPARE(contentOf(fileName).count('\n'), 2);
}

// The user picks another channel while the log runs: the rows after it name the new channel and
// hold its own volts, without the offset that stacks its trace.
void TestScopeWidget::eachLoggedRowNamesItsChannel() {
    QTemporaryDir folder;
    const QString fileName = folder.filePath("scope.csv");
    ScopeBench bench;
    clickButton(childWithText<QCheckBox>(bench.scope->findChild<ChannelControl*>(), "Channel 2"));
    FileAnswers answers;
    answers.choose(fileName);
    press(bench.button("Log to file…"));
    // The same capture is fed twice, so the rows can differ only through the chosen channel: code
    // 0 is 0 V and code 1024 is 0.825 V.
    const QByteArray capture = analogCapture({constantCodes(0, 16), constantCodes(1024, 16)});
    bench.capture(capture);
    QComboBox* box = bench.scope->findChild<ChannelSelector*>("measurementChannel")->box();
    // The box lists "First channel on", then the channels from the first.
    QTest::keyClick(box, Qt::Key_Home);
    // From the first entry, one step leads to channel 1 and the second to channel 2.
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    // Counted from 0 here, while the log below writes the channel as 2.
    QCOMPARE(bench.scope->measuredChannel(), 1);
    bench.capture(capture);

    const QList<QByteArray> lines = contentOf(fileName).split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.at(1).endsWith(",1,0.000000,0.000000,0.000000,\r"), lines.at(1).constData());
    // 0.825 V and not 4.825 V, where the stacked trace lies. Constant signals have no frequency,
    // hence the empty last column.
    QVERIFY2(lines.at(2).endsWith(",2,0.825000,0.825000,0.825000,\r"), lines.at(2).constData());
}

QTEST_MAIN(TestScopeWidget)
#include "tst_scopewidget.moc"
